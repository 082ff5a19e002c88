// The install step, run on this build folder: `cmake --install` into a prefix of the test's own puts
// both programs in its bin folder, and the window's desktop entry and icon where a desktop's menu
// finds them. The prefix's name holds every character the entry's Exec must quote or escape.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AppUI/Desktop/DesktopEntry.h"
#include "AppUI/TolvaApplication.h"
#include "TestSupport/FakeTool.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and error, a line each
};

ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& folder = std::nullopt) {
    auto stream = ProcessCommandRunner().stream(executable, arguments, folder);
    ProgramRun result;
    for (const ProcessOutputEvent& event : testing::readAll(*stream)) {
        if (event.kind == ProcessOutputEvent::Case::terminated) {
            result.status = event.status;
        } else {
            result.output += event.text + "\n";
        }
    }
    return result;
}

// Installs this build folder into `prefix`.
void install(const fs::path& prefix) {
    const ProgramRun install =
        runProgram(TOLVA_CMAKE_COMMAND, {"--install", TOLVA_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.output;
}

// The desktop of a session whose only data folder is the prefix's.
DesktopEnvironment desktopOf(const fs::path& prefix) { return {{prefix / "share"}, {}, {}, {}}; }

// The installed entry as that desktop reads it.
std::optional<DesktopEntry> installedEntry(const fs::path& prefix) {
    const std::string id = std::string(TolvaApplication::desktopEntryName) + ".desktop";
    for (DesktopEntry& entry : scanDesktopEntries(desktopOf(prefix))) {
        if (entry.id == id) return entry;
    }
    return std::nullopt;
}

class InstallTests : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    // Characters the entry's Exec must quote or escape.
    const fs::path prefix = folder.path() / "Tolva's \"own\" $prefix (test)";
};

TEST_F(InstallTests, TheEntryStartsTheInstalledWindowAndNamesItsIcon) {
    ASSERT_NO_FATAL_FAILURE(install(prefix));
    const auto entry = installedEntry(prefix);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Tolva");
    EXPECT_EQ(desktopEntryProgram(*entry, desktopOf(prefix)), prefix / "bin/tolva-app");
    // The window's own desktop file name and its icon's name are the entry's.
    EXPECT_EQ(entry->icon, TolvaApplication::desktopEntryName);
    const fs::path icon = prefix / "share/icons/hicolor/scalable/apps" / (entry->icon + ".svg");
    EXPECT_FALSE(QImage(QString::fromStdString(icon.string())).isNull()) << icon;
}

// As an agent runs it: by its bare name, from a folder of its own, on a home with no library yet.
TEST_F(InstallTests, TheInstalledCommandRunsFromAnyFolder) {
    ASSERT_NO_FATAL_FAILURE(install(prefix));
    const fs::path home = folder.path() / "home";
    fs::create_directories(home / "work");
    const ProgramRun listing =
        runProgram("env",
                   {"-i", "HOME=" + home.string(), "PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin",
                    "tolva", "list", "conversations"},
                   (home / "work").string());
    EXPECT_EQ(listing.status, 0) << listing.output;
    const auto envelope = nlohmann::json::parse(listing.output, nullptr, false);
    EXPECT_TRUE(envelope.is_object() && envelope.value("ok", false)) << listing.output;
}

// Without a word of warning or hint, in a prefix whose "%" the Exec must double as well.
TEST_F(InstallTests, TheEntryPassesDesktopFileValidate) {
    const auto validator = findProgram("desktop-file-validate", DesktopEnvironment::current());
    if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed";
    const fs::path percentPrefix = prefix.string() + " at 100%";
    ASSERT_NO_FATAL_FAILURE(install(percentPrefix));
    const auto entry = installedEntry(percentPrefix);
    ASSERT_TRUE(entry);
    const ProgramRun validation = runProgram(validator->string(), {entry->file.string()});
    EXPECT_EQ(validation.status, 0) << validation.output;
    EXPECT_EQ(validation.output, "");
}

}  // namespace
}  // namespace tolva
