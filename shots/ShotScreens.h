#pragma once
// The screens `./dev shots` takes pictures of. Each view that changes what the window shows adds
// its screens to the table in ShotScreens.cpp, one line each.
#include <vector>

namespace tolva::shots {

// The model a screen is shown with.
enum class ShotLibrary {
    generatedHome,  // the library of the generated home, after a full sync, with a few
                    // conversations and a folder archived and a few paths set
    emptyHome,      // a home without any source: nothing found, nothing archived
    firstRun,       // the same at its first launch: the welcome not seen yet
    unopened,       // a library that could not be opened (the start-up error)
    // The generated home's model, and for views that show a transcript or a composer the fixture
    // conversation (TranscriptFixture) and its composer: continuing in its own tool, or with a
    // linked-thread preamble waiting for confirmation.
    transcriptFixture,
    seedPreflightFixture,
    // A home of its own with a realistic set of skills in several hosts (SkillsFixture), scanned,
    // after one failed removal.
    skillsHome,
};

struct ShotScreen {
    const char* name;     // the pictures are <name>-light.png and <name>-dark.png
    const char* view;     // a QML file of the bundled module; a window, or an item shown in one
    ShotLibrary library;  // which model the view gets as `model`
    const char* script;   // JavaScript run in the view's context before the picture, or ""
    // For a view that shows the analysis dashboard (a `dashboard` property): the report scenario
    // it is given (ShotReports.cpp).
    const char* report = "";
    int width = 1200;  // of the window an item is shown in
    int height = 760;
};

const std::vector<ShotScreen>& shotScreens();

}  // namespace tolva::shots
