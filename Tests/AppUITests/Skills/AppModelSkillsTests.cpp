// The skills manager's model: the superseding background scan, the selection of a skill named
// elsewhere, the search, and the changes of the hosts' skill folders with their error texts. The
// skill folders are real ones in the test's home; only the background work is the test's to run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AppCore/AppIdentity.h"
#include "AppUI/Skills/SkillBinding.h"
#include "AppUITests/AppModelFixture.h"
#include "SkillFolders.h"

namespace tolva {
namespace {

using ::testing::HasSubstr;
using testing::readText;
using testing::skillFile;
using testing::skillText;
using testing::writeSkill;

class AppModelSkillsTests : public testing::AppModelFixture {
protected:
    std::filesystem::path write(SkillHostKind host, const std::string& folder, const std::string& name,
                                const std::string& extra = "") {
        return writeSkill(home, host, folder, skillText(name, "About " + name + ".", extra));
    }
    // Scans and publishes.
    void scan() {
        model->skills().scanSkills();
        settle();
    }
    const SkillCrossToolStatus& status(const std::string& id) {
        for (const auto& s : model->skills().skillCrossToolStatuses())
            if (s.id == id) return s;
        throw std::runtime_error("no status " + id);
    }
    const SkillRecord& record(const std::string& id, SkillHostKind host) {
        return status(id).installations.at(host);
    }
    std::vector<std::string> statusIDs() {
        std::vector<std::string> ids;
        for (const auto& s : model->skills().skillCrossToolStatuses()) ids.push_back(s.id);
        return ids;
    }
    std::vector<std::string> filteredIDs() {
        std::vector<std::string> ids;
        for (const auto& s : model->skills().filteredSkillStatuses()) ids.push_back(s.id);
        return ids;
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(AppModelSkillsTests, OfTwoQuickScansOnlyTheSecondPublishesAndEndsTheScanning) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    testing::SignalCounter published(&model->skills(), &SkillsFeature::skillListsChanged);
    model->skills().scanSkills();
    model->skills().scanSkills();
    EXPECT_TRUE(model->skills().isScanningSkills());
    ASSERT_EQ(tasks->pendingCount(), 2u);

    tasks->runNext();  // the first scan's result: superseded, dropped
    EXPECT_EQ(published.count(), 0);
    EXPECT_TRUE(model->skills().isScanningSkills());
    EXPECT_TRUE(model->skills().skills().empty());

    tasks->runNext();
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(model->skills().isScanningSkills());
    EXPECT_EQ(statusIDs(), std::vector<std::string>{"deploy"});
    ASSERT_EQ(model->skills().skills().size(), 1u);
    EXPECT_EQ(model->skills().skills()[0].hostKind, SkillHostKind::claudeCode);
}

TEST_F(AppModelSkillsTests, OpeningTheManagerScansOnlyWhileNothingIsLoaded) {
    write(SkillHostKind::codex, "deploy", "Deploy");
    model->skills().showSkillsManager();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);
    EXPECT_EQ(tasks->pendingCount(), 1u);
    settle();
    model->skills().hideSkillsManager();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    model->skills().showSkillsManager();
    EXPECT_EQ(tasks->pendingCount(), 0u);
    EXPECT_EQ(model->skills().skills().size(), 1u);
}

TEST_F(AppModelSkillsTests, ASkillNamedElsewhereIsFoundByItsLookupKey) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    write(SkillHostKind::codex, "my-skill", "My Skill");
    write(SkillHostKind::cursor, "1.2.0", "tolva");  // a version folder named by its front matter
    scan();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  $Deploy ", "deploy"},        {"/deploy", "deploy"},
        {"plugin:Deploy", "deploy"},     {"gstack-deploy", "deploy"},
        {"claudeCode:deploy", "deploy"}, {"My Skill", "my-skill"},
        {"my_skill", "my-skill"},        {"$Tolva", "tolva"},
        {"cursor:1.2.0", "tolva"},
    };
    for (const auto& [name, id] : cases) {
        SCOPED_TRACE(name);
        model->skills().setSelectedSkillID(std::nullopt);
        model->skills().setSkillSearchText(std::string("left over"));
        model->skills().hideSkillsManager();
        model->skills().showSkill(name);
        EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);
        EXPECT_EQ(model->skills().selectedSkillID(), id);
        EXPECT_EQ(model->skills().skillSearchText(), "");
        EXPECT_EQ(tasks->pendingCount(), 0u);
    }
}

TEST_F(AppModelSkillsTests, ASkillNotFoundWaitsForTheNextScan) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    scan();
    model->skills().setSelectedSkillID(std::string("deploy"));
    model->skills().showSkill(std::string(" Notes "));
    EXPECT_FALSE(model->skills().selectedSkillID());
    EXPECT_EQ(model->skills().skillSearchText(), "Notes");
    EXPECT_EQ(tasks->pendingCount(), 0u);  // skills are loaded: no scan of its own

    write(SkillHostKind::goose, "notes", "Notes");
    scan();
    EXPECT_EQ(model->skills().selectedSkillID(), "notes");
    EXPECT_EQ(model->skills().skillSearchText(), "");

    // Found or not, the request is spent: a later scan changes nothing.
    model->skills().setSelectedSkillID(std::nullopt);
    scan();
    EXPECT_FALSE(model->skills().selectedSkillID());
}

TEST_F(AppModelSkillsTests, WithoutSkillsShowSkillScansOnceAndSelectsWhenTheScanEnds) {
    write(SkillHostKind::geminiCLI, "deploy", "Deploy");
    model->skills().showSkill(std::string("deploy"));
    EXPECT_EQ(model->skills().skillSearchText(), "deploy");
    EXPECT_EQ(tasks->pendingCount(), 1u);
    model->skills().showSkill(std::string("deploy"));  // a scan runs already: its end applies the request
    EXPECT_EQ(tasks->pendingCount(), 1u);
    settle();
    EXPECT_EQ(model->skills().selectedSkillID(), "deploy");
    EXPECT_EQ(model->skills().skillSearchText(), "");
}

TEST_F(AppModelSkillsTests, AScanThatStillDoesNotFindTheSkillShowsItsNameAsSearch) {
    model->skills().showSkill(std::string("$Ghost"));
    model->skills().setSkillSearchText(std::string("typed meanwhile"));
    settle();
    EXPECT_FALSE(model->skills().selectedSkillID());
    EXPECT_EQ(model->skills().skillSearchText(), "$Ghost");
}

TEST_F(AppModelSkillsTests, ABlankNameOnlyOpensTheManager) {
    write(SkillHostKind::codex, "deploy", "Deploy");
    model->skills().setSkillSearchText(std::string("kept"));
    model->skills().showSkill(std::string("   "));
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);
    EXPECT_EQ(model->skills().skillSearchText(), "kept");
    EXPECT_EQ(tasks->pendingCount(), 1u);  // nothing loaded yet
    settle();
    model->skills().showSkill(std::string(""));
    EXPECT_EQ(tasks->pendingCount(), 0u);
    EXPECT_FALSE(model->skills().selectedSkillID());
}

TEST_F(AppModelSkillsTests, TheSearchMatchesNameDescriptionOrIdIgnoringCaseButNotSpaces) {
    writeSkill(home, SkillHostKind::claudeCode, "deploy", skillText("deploy", "Ships the app."));
    writeSkill(home, SkillHostKind::claudeCode, "pdf", skillText("PDF Tools", "Reads ÄRGER-free forms."));
    write(SkillHostKind::claudeCode, "release-notes", "Release Notes");
    scan();
    EXPECT_EQ(filteredIDs().size(), 3u);
    model->skills().setSkillSearchText(std::string("DEP"));
    EXPECT_EQ(filteredIDs(), std::vector<std::string>{"deploy"});
    model->skills().setSkillSearchText(std::string(" deploy"));  // the space is part of the query
    EXPECT_TRUE(filteredIDs().empty());
    model->skills().setSkillSearchText(std::string("ärger"));  // the description, lower-cased
    EXPECT_EQ(filteredIDs(), std::vector<std::string>{"pdf"});
    model->skills().setSkillSearchText(std::string("release-"));  // only the id has the hyphen
    EXPECT_EQ(filteredIDs(), std::vector<std::string>{"release-notes"});
}

TEST_F(AppModelSkillsTests, InstallingCopiesTheSkillAndRescans) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    scan();
    model->skills().installSkill(record("deploy", SkillHostKind::claudeCode), SkillHostKind::codex);
    EXPECT_EQ(readText(skillFile(home, SkillHostKind::codex, "deploy")),
              skillText("Deploy", "About Deploy."));
    EXPECT_TRUE(model->skills().isScanningSkills());
    settle();
    EXPECT_EQ(status("deploy").installedHostKinds(),
              (std::vector<SkillHostKind>{SkillHostKind::claudeCode, SkillHostKind::codex}));
}

TEST_F(AppModelSkillsTests, AFailedInstallShowsTheFileSystemsMessageUntilAnActionSucceeds) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    home.write(".codex/skills", "a file where the folder belongs");
    scan();
    model->skills().installSkill(record("deploy", SkillHostKind::claudeCode), SkillHostKind::codex);
    ASSERT_TRUE(model->skills().skillSyncError());
    EXPECT_THAT(
        *model->skills().skillSyncError(),
        HasSubstr("Could not create the folder \"" + (home.path() / ".codex/skills").string() + "\""));
    EXPECT_FALSE(model->skills().isScanningSkills());  // no rescan: the lists stay as they were
    EXPECT_EQ(tasks->pendingCount(), 0u);
    EXPECT_EQ(status("deploy").installations.size(), 1u);

    model->skills().installSkill(record("deploy", SkillHostKind::claudeCode), SkillHostKind::cursor);
    EXPECT_FALSE(model->skills().skillSyncError());
}

TEST_F(AppModelSkillsTests, RemovingDeletesThatHostsCopyAndKeepsTheSelection) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    write(SkillHostKind::codex, "deploy", "Deploy");
    scan();
    model->skills().setSelectedSkillID(std::string("deploy"));
    model->skills().removeSkill(record("deploy", SkillHostKind::codex));
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::codex, "deploy").parent_path()));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::claudeCode, "deploy")));
    settle();
    EXPECT_EQ(model->skills().selectedSkillID(), "deploy");
    EXPECT_EQ(status("deploy").installedHostKinds(), std::vector<SkillHostKind>{SkillHostKind::claudeCode});
}

TEST_F(AppModelSkillsTests, RemovingACopyThatVanishedSaysWhereItWasLooked) {
    const auto file = write(SkillHostKind::cursor, "deploy", "Deploy");
    scan();
    std::filesystem::remove_all(file.parent_path());
    model->skills().removeSkill(record("deploy", SkillHostKind::cursor));
    EXPECT_EQ(model->skills().skillSyncError(), "Skill not found at " + file.string() + ".");
    EXPECT_EQ(tasks->pendingCount(), 0u);
}

TEST_F(AppModelSkillsTests, SyncInstallsIntoEveryHostThatLacksTheSkillOnly) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    // Codex holds its own copy of the skill under a version folder: it is left alone.
    const auto codexCopy = write(SkillHostKind::codex, "2.0.0", "deploy");
    scan();
    model->skills().syncSkillToAll(record("deploy", SkillHostKind::claudeCode));
    EXPECT_FALSE(model->skills().skillSyncError());
    EXPECT_TRUE(std::filesystem::exists(codexCopy));
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::codex, "deploy")));
    settle();
    EXPECT_TRUE(status("deploy").missingHostKinds().empty());
}

TEST_F(AppModelSkillsTests, AFailedSyncKeepsTheHostsDoneBeforeIt) {
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    home.write(".config/goose/skills", "a file where the folder belongs");
    scan();
    model->skills().syncSkillToAll(record("deploy", SkillHostKind::claudeCode));
    ASSERT_TRUE(model->skills().skillSyncError());
    EXPECT_THAT(*model->skills().skillSyncError(), HasSubstr(".config/goose/skills"));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::openCode, "deploy")));
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::geminiCLI, "deploy")));
    EXPECT_EQ(tasks->pendingCount(), 0u);
}

TEST_F(AppModelSkillsTests, RemoveAllGoesOnAfterFailuresAndCountsThem) {
    const auto deploy = write(SkillHostKind::codex, "deploy", "Deploy");
    const auto notes = write(SkillHostKind::cursor, "notes", "Notes");
    const auto kept = write(SkillHostKind::goose, "pdf", "PDF");
    scan();
    std::filesystem::remove_all(deploy.parent_path());
    std::filesystem::remove_all(notes.parent_path());
    model->skills().setSelectedSkillID(std::string("pdf"));
    model->skills().removeAllSkills();
    EXPECT_EQ(model->skills().skillSyncError(),
              "Failed to remove 2 skill(s): Deploy (Codex): Skill not found at " + deploy.string() +
                  ".; Notes (Cursor): Skill not found at " + notes.string() + ".");
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(model->skills().selectedSkillID());
    settle();
    EXPECT_TRUE(model->skills().skills().empty());
}

TEST_F(AppModelSkillsTests, RemoveAllWithoutSkillsClearsTheErrorAndTheSelectionAndRescans) {
    const auto file = write(SkillHostKind::cursor, "deploy", "Deploy");
    scan();
    std::filesystem::remove_all(file.parent_path());
    model->skills().removeSkill(record("deploy", SkillHostKind::cursor));
    ASSERT_TRUE(model->skills().skillSyncError());
    settle();
    scan();
    model->skills().setSelectedSkillID(std::string("gone"));
    model->skills().removeAllSkills();
    EXPECT_FALSE(model->skills().skillSyncError());
    EXPECT_FALSE(model->skills().selectedSkillID());
    EXPECT_EQ(tasks->pendingCount(), 1u);
}

TEST_F(AppModelSkillsTests, RevealAndLinksGoThroughTheWorkspaceOnlyWithTheSkillsOwnAddresses) {
    const auto file =
        write(SkillHostKind::claudeCode, "deploy", "Deploy", "repository: https://github.com/acme/deploy\n");
    write(SkillHostKind::claudeCode, "lure", "Lure", "repository: https://github.com.evil.example/x\n");
    scan();
    model->skills().revealSkillFile(record("deploy", SkillHostKind::claudeCode));
    EXPECT_EQ(workspace->revealed, std::vector<std::filesystem::path>{file});
    EXPECT_FALSE(model->status().writerError());
    workspace->revealFailure = "no file manager answered (no bus), and no application opens folders.";
    model->skills().revealSkillFile(record("deploy", SkillHostKind::claudeCode));
    EXPECT_EQ(model->status().writerError(), "Couldn’t show “" + file.string() +
                                                 "” in the file manager: no file manager answered (no bus), "
                                                 "and no application opens folders.");
    model->skills().openSkillGitHubPage(status("deploy"));
    model->skills().openSkillDirectoryPage(status("deploy"));
    model->skills().openSkillGitHubPage(status("lure"));
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{"https://github.com/acme/deploy",
                                                           "https://skills.sh/skills/deploy"}));
    // A link nothing could open says so in the status line.
    model->status().setWriterError(std::nullopt);
    workspace->openFailure = "xdg-open could not be started, and no web browser was found.";
    model->skills().openSkillDirectoryPage(status("deploy"));
    EXPECT_EQ(model->status().writerError(),
              "Couldn’t open “https://skills.sh/skills/deploy”: xdg-open could "
              "not be started, and no web browser was found.");
}

TEST_F(AppModelSkillsTests, TheBuiltInSkillsFlagIsSetOnlyOnceAnInstallationSucceeded) {
    skillInstaller.reset();
    auto realServices = services();
    realServices.bundledSkillInstaller = std::make_shared<TolvaBundledSkillInstaller>();
    for (const char* tool : {".chatgpt", ".cursor", ".gemini"})
        std::filesystem::create_directories(home.path() / tool);
    home.write(".codex/skills", "a file where the folder belongs");
    model = std::make_unique<AppModel>(nullptr, environment, realServices, defaults, 1800, std::nullopt);
    model->bootstrap();
    settle();
    ASSERT_TRUE(model->skills().skillSyncError());
    EXPECT_THAT(*model->skills().skillSyncError(), HasSubstr(".codex/skills"));
    EXPECT_FALSE(defaults.boolValue(AppIdentity::didInstallBundledSkillsDefaultsKey));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::chatgpt, "tolva")));  // before Codex
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::cursor, "tolva")));

    std::filesystem::remove(home.path() / ".codex/skills");
    model->bootstrap();
    settle();
    EXPECT_FALSE(model->skills().skillSyncError());
    EXPECT_TRUE(defaults.boolValue(AppIdentity::didInstallBundledSkillsDefaultsKey));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::geminiCLI, "tolva")));

    EXPECT_FALSE(std::filesystem::exists(home.path() / ".claude"));  // no Claude Code here

    // A copy the user removed stays removed; a tool installed since gets the skill.
    std::filesystem::remove_all(skillFile(home, SkillHostKind::geminiCLI, "tolva").parent_path());
    std::filesystem::create_directories(home.path() / ".claude");
    model->bootstrap();
    settle();
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::geminiCLI, "tolva")));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::claudeCode, "tolva")));
}

}  // namespace
}  // namespace tolva
