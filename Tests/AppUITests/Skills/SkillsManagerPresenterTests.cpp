// What the skills manager's views show: the sidebar's rows and the detail pane's overview and
// skill detail, over a model that scanned real skill folders in the test's home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AppUI/Skills/SkillStatusListModel.h"
#include "AppUI/Skills/SkillsManagerDisplay.h"
#include "AppUI/Skills/SkillsManagerPresenter.h"
#include "AppUITests/AppModelFixture.h"
#include "SkillFolders.h"

namespace tolva {
namespace {

using testing::skillFile;
using testing::skillText;
using testing::writeSkill;

// Listed in the order the host cards and sidebar dots are expected to use, so an index into this
// array is the card index checked below (0 Claude Code, 3 Codex, 4 Cursor, 7 Gemini CLI).
constexpr SkillHostKind kAllHosts[] = {
    SkillHostKind::claudeCode, SkillHostKind::claudeApp, SkillHostKind::chatgpt, SkillHostKind::codex,
    SkillHostKind::cursor,     SkillHostKind::openCode,  SkillHostKind::goose,   SkillHostKind::geminiCLI};

class SkillsManagerPresenterTests : public testing::AppModelFixture {
protected:
    // Gives every skill the description "About <name>." (the sidebar search test depends on the
    // "o" in "About") and leaves `extra` and `body` to each test.
    void write(SkillHostKind host, const std::string& folder, const std::string& name,
               const std::string& extra = "", const std::string& body = "Do the task well.") {
        writeSkill(home, host, folder, skillText(name, "About " + name + ".", extra, body));
    }
    // scanSkills() only starts the scan; settle() is called so that the checks after a scan see
    // the scan's result.
    void scan() {
        model->scanSkills();
        settle();
    }
    QVariantMap card(int index) { return presenter.hostCards().at(index).toMap(); }
    std::vector<std::string> rowIDs() {
        std::vector<std::string> ids;
        for (const auto& row : rows.rows()) ids.push_back(row.statusID);
        return ids;
    }

    // Each test gets a fresh model over the fixture's `home`, and the presenter and row model are
    // only bound to it when a test calls setAppModel.
    std::unique_ptr<AppModel> model = makeModel();
    SkillsManagerPresenter presenter;
    SkillStatusListModel rows;
};

// Three skills: "everywhere" in all 8 hosts, "pair" in Claude Code and Codex, and "solo" only in
// Codex.
TEST_F(SkillsManagerPresenterTests, TheOverviewCountsSkillsInstallsHostsAndCoverage) {
    for (SkillHostKind host : kAllHosts) write(host, "everywhere", "Everywhere");
    for (SkillHostKind host : {SkillHostKind::claudeCode, SkillHostKind::codex}) write(host, "pair", "Pair");
    write(SkillHostKind::codex, "solo", "Solo");
    // Binding before the scan shows that folders already on disk count for nothing until the model
    // has scanned them.
    presenter.setAppModel(model.get());
    EXPECT_FALSE(presenter.hasStatuses());
    EXPECT_FALSE(presenter.hasSkills());
    scan();
    EXPECT_FALSE(presenter.showsDetail());
    EXPECT_EQ(presenter.navigationTitle(), "Skills");
    // Each coverage bucket holds one skill: "everywhere" covers all tools, "pair" covers some, and
    // "solo" covers one.
    EXPECT_EQ(presenter.allToolsCount(), 1);
    EXPECT_EQ(presenter.someToolsCount(), 1);
    EXPECT_EQ(presenter.oneToolCount(), 1);
    // Traced: 3 unique skills; installs 8 + 2 + 1 = 11; Claude Code has everywhere and pair (2),
    // Codex has everywhere, pair and solo (3), and every other host has only everywhere (1).
    EXPECT_EQ(skillsdisplay::summaryMetrics(model->skillCrossToolStatuses(), model->skills()),
              (std::vector<skillsdisplay::SummaryMetric>{{"Unique Skills", "3"},
                                                         {"Total Installs", "11"},
                                                         {"Claude Code", "2"},
                                                         {"Claude", "1"},
                                                         {"ChatGPT", "1"},
                                                         {"Codex", "3"},
                                                         {"Cursor", "1"},
                                                         {"OpenCode", "1"},
                                                         {"Goose", "1"},
                                                         {"Gemini CLI", "1"}}));
    // The message takes its count from the same 11 installs as "Total Installs".
    EXPECT_EQ(presenter.uninstallAllMessage(),
              "This will remove all 11 skill installations across all tools. This cannot be undone.");
}

// A host with no installed skill is left out of the metrics rather than shown as "0", so only
// Goose follows the two totals.
TEST_F(SkillsManagerPresenterTests, HostsWithoutRecordsHaveNoFigure) {
    write(SkillHostKind::goose, "solo", "Solo");
    scan();
    EXPECT_EQ(skillsdisplay::summaryMetrics(model->skillCrossToolStatuses(), model->skills()),
              (std::vector<skillsdisplay::SummaryMetric>{
                  {"Unique Skills", "1"}, {"Total Installs", "1"}, {"Goose", "1"}}));
}

// "review" sits in Codex, Claude Code and Gemini CLI, so coverage is 3 of 8. Only Codex's copy has
// version, author and a body heading, which shows that the detail reads another host's record.
TEST_F(SkillsManagerPresenterTests, ASkillInThreeHostsOffersInstallOnTheOtherFiveCards) {
    write(SkillHostKind::codex, "review", "review", "argument-hint: [file]\nversion: v2.1\nauthor: acme\n",
          "# /review - Review a change");
    write(SkillHostKind::claudeCode, "review", "review", "argument-hint: [file]\n");
    write(SkillHostKind::geminiCLI, "review", "review", "argument-hint: [file]\n");
    scan();
    presenter.setAppModel(model.get());
    model->setSelectedSkillID(std::string("review"));
    ASSERT_TRUE(presenter.showsDetail());
    EXPECT_EQ(presenter.navigationTitle(), "review");
    EXPECT_FALSE(presenter.coversAllTools());
    // Three installed hosts out of the 8 in kAllHosts gives "3/8 tools".
    EXPECT_EQ(presenter.coverageText(), "3/8 tools");
    EXPECT_TRUE(presenter.showsInstallToAll());
    EXPECT_EQ(presenter.versionText(), "");  // the primary record (Claude Code's) has no version
    EXPECT_EQ(presenter.ownerText(), "");
    // Without a repository in the primary record's front matter there is no GitHub link, and the
    // directory link still names skills.sh.
    EXPECT_EQ(presenter.directoryLinkName(), "skills.sh");
    EXPECT_FALSE(presenter.showsGitHubLink());

    ASSERT_EQ(presenter.hostCards().size(), 8);
    std::vector<QString> names, actions, syntaxes;
    for (int i = 0; i < 8; ++i) {
        names.push_back(card(i)["name"].toString());
        actions.push_back(card(i)["action"].toString());
        syntaxes.push_back(card(i)["syntax"].toString());
    }
    EXPECT_EQ(names, (std::vector<QString>{"Claude Code", "Claude", "ChatGPT", "Codex", "Cursor", "OpenCode",
                                           "Goose", "Gemini CLI"}));
    // "remove" appears exactly at the installed hosts' indices 0 (Claude Code), 3 (Codex) and 7
    // (Gemini CLI), and every other card offers "install".
    EXPECT_EQ(actions, (std::vector<QString>{"remove", "install", "install", "remove", "install", "install",
                                             "install", "remove"}));
    // A host without the skill shows how the primary record would be invoked there.
    EXPECT_EQ(syntaxes,
              (std::vector<QString>{"/review [file]", "/review [file]", "/review [file]", "$review",
                                    "/review [file]", "/review [file]", "/review [file]", "/review [file]"}));
    EXPECT_EQ(card(1)["statusText"], "Not installed");
    EXPECT_EQ(card(3)["statusText"], "Installed");

    // "Remove" takes that host's own copy; "Install" copies the primary record into the host.
    presenter.remove("codex");
    // The removal is already on disk when remove() returns, and the other hosts' copies are
    // untouched.
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::codex, "review")));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::claudeCode, "review")));
    // settle() runs between the two actions so that the install starts from a model that has
    // finished handling the removal.
    settle();
    presenter.install("cursor");
    // The installed file is byte-for-byte the Claude Code copy, which is the primary record, and
    // not Codex's richer one.
    EXPECT_EQ(testing::readText(skillFile(home, SkillHostKind::cursor, "review")),
              testing::readText(skillFile(home, SkillHostKind::claudeCode, "review")));
    // An unknown host id and removing from a host without the skill are both quietly ignored, and
    // neither sets skillSyncError.
    presenter.install("noSuchHost");
    presenter.remove("goose");  // not installed there: nothing to do
    EXPECT_FALSE(model->skillSyncError());
}

// With all 8 hosts covered, every card offers only removal and the install-to-all control is
// hidden.
TEST_F(SkillsManagerPresenterTests, ASkillInEveryHostHasTheAllToolsChipAndOnlyRemoveButtons) {
    for (SkillHostKind host : kAllHosts) write(host, "everywhere", "Everywhere");
    scan();
    presenter.setAppModel(model.get());
    model->setSelectedSkillID(std::string("everywhere"));
    EXPECT_TRUE(presenter.coversAllTools());
    EXPECT_FALSE(presenter.showsInstallToAll());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(card(i)["action"], "remove");
    presenter.installToAll();  // nothing is missing: nothing happens
    // installToAll() queues no task when no host lacks the skill.
    EXPECT_EQ(tasks->pendingCount(), 0u);
}

// Only Claude Code holds "deploy", so it is the primary record. The body carries markup and a
// remote image so that body() can be checked to return the text unchanged, including inner spaces.
TEST_F(SkillsManagerPresenterTests, ChipsLinksMetadataAndTheBodyComeFromThePrimaryRecord) {
    const std::string body = "# Use <b>bold</b> <img src=\"https://example.com/x.png\">\n\n  indented   text";
    write(SkillHostKind::claudeCode, "deploy", "Deploy",
          "version: v1.0\nauthor: acme\nrepository: https://github.com/acme/deploy\n"
          "allowed-tools:\n  - Bash\n  - Read\npreamble-tier: 2\ntype: \"\"\n",
          body);
    scan();
    presenter.setAppModel(model.get());
    model->setSelectedSkillID(std::string("deploy"));
    EXPECT_EQ(presenter.versionText(), "vv1.0");  // the "v" is always added
    EXPECT_EQ(presenter.ownerText(), "acme");
    // The GitHub link is shown because the front matter gives a github.com repository.
    EXPECT_TRUE(presenter.showsGitHubLink());
    EXPECT_TRUE(presenter.showsBody());
    EXPECT_EQ(presenter.body().toStdString(), body);

    std::vector<std::pair<QString, QString>> rows;
    for (const QVariant& row : presenter.metadataRows())
        rows.emplace_back(row.toMap()["label"].toString(), row.toMap()["value"].toString());
    // version, author and repository feed the chips and links, not metadata rows. The 7 rows come
    // out in order as scope, directory, the two extra fields, path and the modification time.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], std::make_pair(QString("Scope"), QString("Global")));
    EXPECT_EQ(rows[1], std::make_pair(QString("Directory"), QString("deploy")));
    // The allowed-tools list is joined with ", ", and a field whose value is empty (type: "")
    // still gets a row.
    EXPECT_EQ(rows[2], std::make_pair(QString("Allowed Tools"), QString("Bash, Read")));
    EXPECT_EQ(rows[3], std::make_pair(QString("Preamble Tier"), QString("2")));
    EXPECT_EQ(rows[4], std::make_pair(QString("Type"), QString("")));
    EXPECT_EQ(rows[5].first, "Path");
    EXPECT_EQ(rows[5].second.toStdString(), skillFile(home, SkillHostKind::claudeCode, "deploy").string());
    EXPECT_TRUE(presenter.metadataRows()[5].toMap()["isPath"].toBool());
    // Only the label of the Modified row is checked, because its value depends on the file time
    // the test wrote.
    EXPECT_EQ(rows[6].first, "Modified");

    presenter.revealSkillFile();
    presenter.openGitHubPage();
    presenter.openDirectoryPage();
    EXPECT_EQ(workspace->revealed.size(), 1u);
    // The GitHub page opens first, then skills.sh/skills/ followed by the skill's directory name.
    // revealSkillFile() goes through the workspace's reveal list and not the opened URLs.
    EXPECT_EQ(workspace->opened, (std::vector<std::string>{"https://github.com/acme/deploy",
                                                           "https://skills.sh/skills/deploy"}));
}

// The record is built by hand with no files involved. An allowedTools list that is present but
// empty yields no Allowed Tools row.
TEST_F(SkillsManagerPresenterTests, MetadataRowsFollowWhatTheFrontMatterGives) {
    SkillRecord record;
    record.directoryName = "linter";
    record.sourcePath = "/plugins/linter/SKILL.md";
    record.scope = SkillScope::pluginInstalled;
    record.fileModifiedAt = 1736942400;  // 2025-01-15 12:00 UTC
    record.frontmatter.allowedTools = std::vector<std::string>{};
    const ZonedCalendar calendar("en_US", "America/New_York");
    // The scope is shown with only its first letter capitalised ("Plugininstalled"). 12:00 UTC is
    // 7:00 AM in New York in January (UTC−5), printed with a narrow no-break space before "AM".
    EXPECT_EQ(skillsdisplay::metadataRows(record, calendar),
              (std::vector<skillsdisplay::MetadataRow>{{"Scope", "Plugininstalled"},
                                                       {"Directory", "linter"},
                                                       {"Path", "/plugins/linter/SKILL.md", true},
                                                       {"Modified", "Jan 15, 2025, 7:00\u202FAM"}}));
}

// A skill whose body is empty still opens its detail, but without a body section.
TEST_F(SkillsManagerPresenterTests, ASelectionNoLongerListedShowsTheOverviewAndAnEmptyBodyNoSection) {
    write(SkillHostKind::codex, "empty", "Empty", "", "");
    scan();
    presenter.setAppModel(model.get());
    model->setSelectedSkillID(std::string("empty"));
    EXPECT_TRUE(presenter.showsDetail());
    EXPECT_FALSE(presenter.showsBody());
    // An ID that matches no skill falls back to the overview, yet the model keeps "gone" as its
    // selection.
    model->setSelectedSkillID(std::string("gone"));
    EXPECT_FALSE(presenter.showsDetail());
    EXPECT_EQ(model->selectedSkillID(), "gone");
}

// The counter starts after the selection, so it only sees later changes.
TEST_F(SkillsManagerPresenterTests, AKeystrokeInTheSearchLeavesThePaneAlone) {
    write(SkillHostKind::codex, "deploy", "Deploy");
    scan();
    presenter.setAppModel(model.get());
    model->setSelectedSkillID(std::string("deploy"));
    testing::SignalCounter changes(&presenter, &SkillsManagerPresenter::changed);
    // The search filters the sidebar only, so the presenter emits no change and the detail stays
    // open.
    model->setSkillSearchText(std::string("zzz"));  // hides the skill in the sidebar, not here
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(presenter.showsDetail());
    model->setShowUninstallAllConfirmation(true);
    EXPECT_EQ(changes.count(), 0);
    model->scanSkills();  // the scanning flag is shown
    // Counted right after scanSkills() with no settle(), so this single change comes from the scan
    // starting.
    EXPECT_EQ(changes.count(), 1);
}

// The skill's folder is deleted after the scan, so the model still lists a Cursor copy that is no
// longer on disk.
TEST_F(SkillsManagerPresenterTests, TheErrorOfTheLastActionIsShownUnderTheHosts) {
    const auto file = writeSkill(home, SkillHostKind::cursor, "deploy", skillText("Deploy", "d"));
    scan();
    presenter.setAppModel(model.get());
    model->setSelectedSkillID(std::string("deploy"));
    std::filesystem::remove_all(file.parent_path());
    presenter.remove("cursor");
    // The message names the exact SKILL.md path that the removal expected to find.
    EXPECT_EQ(presenter.errorText().toStdString(), "Skill not found at " + file.string() + ".");
}

// The row model is bound before the scan so that it fills from the scan's result.
TEST_F(SkillsManagerPresenterTests, SidebarRowsFollowTheSearchAndKeepTheirPlace) {
    for (SkillHostKind host : kAllHosts) write(host, "everywhere", "Everywhere");
    write(SkillHostKind::claudeCode, "deploy", "Deploy");
    write(SkillHostKind::codex, "deploy", "Deploy");
    write(SkillHostKind::codex, "notes", "Notes");
    rows.setAppModel(model.get());
    scan();
    // Expected order is everywhere (8 hosts), deploy (2 hosts), notes (1 host).
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"everywhere", "deploy", "notes"}));
    // Row 1 is "deploy". Its 8 dots follow kAllHosts order: dot 0 is Claude Code, dot 3 is Codex,
    // and dots 1 and 4 are uninstalled hosts.
    const auto dots = rows.data(rows.index(1), SkillStatusListModel::HostDotsRole).toList();
    ASSERT_EQ(dots.size(), 8);
    EXPECT_TRUE(dots[0].toMap()["installed"].toBool());
    EXPECT_FALSE(dots[1].toMap()["installed"].toBool());
    EXPECT_EQ(dots[3].toMap()["tooltip"], "Codex: installed");
    EXPECT_EQ(dots[4].toMap()["tooltip"], "Cursor: not installed");
    EXPECT_EQ(rows.data(rows.index(0), SkillStatusListModel::CountTextRole), "8/8");
    EXPECT_EQ(rows.data(rows.index(1), SkillStatusListModel::CountTextRole), "2/8");

    testing::SignalCounter resets(&rows, &QAbstractItemModel::modelReset);
    testing::SignalCounter removals(&rows, &QAbstractItemModel::rowsRemoved);
    // The search also matches descriptions, so all 3 rows stay.
    model->setSkillSearchText(std::string("o"));  // every description ("About …") holds one
    EXPECT_EQ(rowIDs().size(), 3u);
    // Narrowing to "notes" drops rows 0 and 1, which are next to each other, so exactly one
    // rowsRemoved signal is sent and the model is not reset. That keeps the remaining row's place
    // in the view.
    model->setSkillSearchText(std::string("note"));
    EXPECT_EQ(rowIDs(), std::vector<std::string>{"notes"});
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    model->setSkillSearchText(std::string(""));
    EXPECT_EQ(rowIDs().size(), 3u);
}

}  // namespace
}  // namespace tolva
