// The settings window's presenter over a model of fakes: what each page shows, and how each
// control writes (one settings update per edit, or one model action).
#include <QObject>
#include <QStringList>

// The model's settings actions as the bridge reaches them: by name. (Declared before the fixture's
// headers, whose nested namespaces moc does not follow.)
class SettingsActionsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList archivedProjectPaths MEMBER archivedPaths CONSTANT)
public:
    Q_INVOKABLE QString projectFolderDisplayName(const QString& path) const { return "Label of " + path; }
    Q_INVOKABLE void unarchiveProjectFolder(const QString& path) { calls << "folder " + path; }
    Q_INVOKABLE void unarchiveConversation(const QString& id) { calls << "conversation " + id; }
    Q_INVOKABLE void importCursorMarkdownFiles(const QStringList& files) {
        calls << "import " + files.join('|');
    }

    QStringList archivedPaths{"/work/b", "/work/a"};
    QStringList calls;
};

#include <gtest/gtest.h>

#include <QTest>

#include "AppUI/Settings/SettingsModelBridge.h"
#include "AppUI/Settings/SettingsPresenter.h"
#include "AppUITests/AppModelFixture.h"
#include "AppUITests/QmlViewFixture.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

class FakeSettingsActions final : public SettingsActions {
public:
    std::vector<std::string> archivedProjectPaths() override { return folders; }
    std::string projectFolderDisplayName(const std::string& path) override { return "Name of " + path; }
    void unarchiveProjectFolder(const std::string& path) override { calls.push_back("folder " + path); }
    void unarchiveConversation(const std::string& id) override { calls.push_back("conversation " + id); }
    void importCursorMarkdownFiles(const std::vector<fs::path>& files) override { imports.push_back(files); }

    std::vector<std::string> folders;
    std::vector<std::string> calls;
    std::vector<std::vector<fs::path>> imports;
};

class FakeOpenPanel final : public OpenPanel {
public:
    void present(const OpenPanelRequest& request,
                 std::function<void(std::optional<std::vector<fs::path>>)> done) override {
        requests.push_back(request);
        if (onPresent) onPresent();
        done(result);
    }
    std::vector<OpenPanelRequest> requests;
    std::optional<std::vector<fs::path>> result;
    std::function<void()> onPresent;
};

class SettingsPresenterTests : public testing::AppModelFixture {
protected:
    SettingsPresenterTests() {
        presenter.setModel(model.get());
        presenter.setActive(true);
        model->settingsStore().subscribe([this](const AppSettingsSnapshot&) { ++updates; });
        updates = 0;
    }

    // The rows of a page as "kind:key" texts of the given kinds, or all.
    static std::vector<SettingsRow> rowsOf(SettingsRowModel* page, std::optional<SettingsRowKind> kind = {}) {
        std::vector<SettingsRow> rows;
        for (const SettingsRow& row : page->rows()) {
            if (!kind || row.kind == *kind) rows.push_back(row);
        }
        return rows;
    }
    static std::vector<std::string> titles(const std::vector<SettingsRow>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows) result.push_back(row.title);
        return result;
    }
    static const SettingsRow* rowKeyed(SettingsRowModel* page, const std::string& key) {
        for (const SettingsRow& row : page->rows()) {
            if (row.key == key) return &row;
        }
        return nullptr;
    }
    const AppSettingsSnapshot& settings() const { return model->settingsStore().snapshot(); }

    std::unique_ptr<AppModel> model = makeModel();
    std::shared_ptr<FakeSettingsActions> actions = std::make_shared<FakeSettingsActions>();
    std::shared_ptr<FakeOpenPanel> openPanel = std::make_shared<FakeOpenPanel>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(1'000'000);
    SettingsPresenter presenter{{actions, openPanel, clock}};
    int updates = 0;
};

TEST_F(SettingsPresenterTests, PagesAreBuiltWhileTheWindowIsShown) {
    SettingsPresenter hidden({actions, openPanel, clock});
    hidden.setModel(model.get());
    EXPECT_TRUE(hidden.libraryRows()->rows().empty());
    hidden.setActive(true);
    EXPECT_EQ(titles(rowsOf(hidden.healthRows(), SettingsRowKind::header)),
              std::vector<std::string>{"Health"});
    EXPECT_EQ(titles(rowsOf(presenter.pathsRows(), SettingsRowKind::groupLabel)),
              (std::vector<std::string>{"CLI Binaries", "Workspace Tools", "Desktop & Web Apps"}));
}

TEST_F(SettingsPresenterTests, TheLibraryPageShowsArchiveGroupsOnlyWhenTheyHaveRows) {
    EXPECT_EQ(titles(rowsOf(presenter.libraryRows(), SettingsRowKind::groupLabel)),
              (std::vector<std::string>{"Visible Sources", "Conversation Layout"}));

    ConversationRecord withProject = conversation("claude:1", 1'000'000 - 3 * 86400, "/work/app");
    withProject.sourceKind = SourceKind::claude;
    ConversationRecord withoutProject = conversation("codex:2", 1'000'000 - 60, "");
    withoutProject.projectPath.reset();
    opener->database->conversations = {withProject, withoutProject};
    opener->database->store();
    actions->folders = {"/work/old"};
    model->settingsStore().update([](AppSettingsSnapshot& s) {
        s.archivedConversationIDs = {"claude:1", "codex:2"};
    });
    settle();

    EXPECT_EQ(titles(rowsOf(presenter.libraryRows(), SettingsRowKind::groupLabel)),
              (std::vector<std::string>{"Visible Sources", "Conversation Layout", "Archived Project Folders",
                                        "Archived Conversations"}));
    const auto folders = rowsOf(presenter.libraryRows(), SettingsRowKind::archivedFolder);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].title, "Name of /work/old");
    EXPECT_EQ(folders[0].detail, "/work/old");
    const auto archived = rowsOf(presenter.libraryRows(), SettingsRowKind::archivedConversation);
    ASSERT_EQ(archived.size(), 2u);
    EXPECT_EQ(archived[0].subtitle, "Codex • 1m");  // most recently updated first
    EXPECT_EQ(archived[0].detail, "");              // no project: two lines only
    EXPECT_EQ(archived[1].subtitle, "Claude Code • 3d");
    EXPECT_EQ(archived[1].detail, "/work/app");

    presenter.unarchive("folder:/work/old");
    presenter.unarchive(QString::fromStdString(archived[1].key));
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"folder /work/old", "conversation claude:1"}));
}

// Without actions of its own the presenter reaches the model's library for them.
TEST_F(SettingsPresenterTests, WithoutActionsTheArchivedFoldersAreTheModelsOwn) {
    SettingsPresenter own({nullptr, openPanel, clock});
    own.setModel(model.get());
    own.setActive(true);
    model->library().setProjectFolderLabel("Old", std::string("/work/old"));
    model->library().archiveProjectFolder(std::string("/work/old"));
    settle();
    const auto folders = rowsOf(own.libraryRows(), SettingsRowKind::archivedFolder);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].title, "Old");
    own.unarchive("folder:/work/old");
    EXPECT_TRUE(settings().archivedProjectPaths.empty());
}

TEST_F(SettingsPresenterTests, SourceCardsChangeTheSidebarsFilterNotTheSettings) {
    ConversationRecord claude = conversation("claude:1", 100);
    claude.sourceKind = SourceKind::claude;
    opener->database->conversations = {conversation("codex:1", 200), claude};
    opener->database->store();
    presenter.setSourceSelected("codex", false);
    EXPECT_FALSE(model->library().selectedKinds().contains(SourceKind::codex));
    EXPECT_EQ(model->library().selectedKinds().size(), 13u);
    EXPECT_FALSE(rowsOf(presenter.libraryRows(), SettingsRowKind::sourceGrid)[0].sources[0].isOn);
    settle();
    EXPECT_EQ(ids(model->library().conversations()), std::vector<std::string>{"claude:1"});
    EXPECT_EQ(updates, 0);

    // Turning off the only source left turns every one on again.
    model->library().setSelectedKinds({SourceKind::aider});
    presenter.setSourceSelected("aider", false);
    EXPECT_EQ(model->library().selectedKinds().size(), 14u);
}

TEST_F(SettingsPresenterTests, EachEditIsOneSettingsUpdateOfExactlyWhatWasTyped) {
    presenter.setToggle("toggle:showHiddenConversations", true);
    EXPECT_TRUE(settings().showHiddenConversations);
    presenter.setToggle("toggle:enableClaudeDesktopBeta", false);
    EXPECT_FALSE(settings().enableClaudeDesktopBeta);
    presenter.setText("text:claudeBinaryPath", " /opt/claude ");
    EXPECT_EQ(settings().claudeBinaryPath, " /opt/claude ");
    presenter.setText("text:opencodeBinaryPath", "");
    EXPECT_EQ(settings().opencodeBinaryPath, "");
    // A root is applied when its editing ends, as typed (a folder whose name ends in a space).
    const std::string exports = home.write("exports/cursor /notes.md", "").parent_path().string();
    presenter.setText("root:cursor", QString::fromStdString(exports));
    EXPECT_EQ(updates, 4);
    presenter.finishText("root:cursor", QString::fromStdString(exports));
    EXPECT_EQ(settings().rootOverride(SourceKind::cursor), exports);
    presenter.finishText("root:cursor", "  ");
    EXPECT_FALSE(settings().rootOverride(SourceKind::cursor));
    EXPECT_EQ(updates, 6);

    // Keys of no control write nothing.
    presenter.setToggle("toggle:enableConversationReplies", true);
    presenter.setText("text:anthropicAPIKey", "sk-ant");
    presenter.finishText("root:nowhere", "/x");
    presenter.finishText("text:codexBinaryPath", "/x");
    EXPECT_EQ(updates, 6);
    EXPECT_FALSE(settings().enableConversationReplies);

    // The fields show the new values once the model hears of them; the emptied one shows its
    // placeholder.
    settle();
    const SettingsRow* opencode = rowKeyed(presenter.pathsRows(), "text:opencodeBinaryPath");
    ASSERT_NE(opencode, nullptr);
    EXPECT_EQ(opencode->text, "");
    EXPECT_EQ(opencode->prompt, "opencode");
    EXPECT_EQ(opencode->title, "OpenCode");
    EXPECT_TRUE(rowKeyed(presenter.libraryRows(), "toggle:showHiddenConversations")->isOn);
}

// A root field applies its text when its editing ends, and only a place that exists: the text of
// a field being typed or refused stays in the field through a rebuild of the page, and a refused
// one says why beside it.
TEST_F(SettingsPresenterTests, ARootIsAppliedWhenItsEditingEndsAndOnlyWhereAFolderExists) {
    const auto field = [&] { return *rowKeyed(presenter.pathsRows(), "root:claude"); };
    const std::string folder = (home.path() / ".claude-elsewhere").string();
    std::filesystem::create_directories(folder);

    presenter.setText("root:claude", "/h");
    model->settingsStore().update(
        [](AppSettingsSnapshot& s) { s.sidebarWidth = 400; });  // a rebuild while typing
    settle();
    EXPECT_EQ(field().text, "/h");
    EXPECT_EQ(field().subtitle, "");
    EXPECT_FALSE(settings().rootOverride(SourceKind::claude));
    updates = 0;

    struct Refused {
        std::string text;
        std::string problem;
    };
    for (const Refused& refused :
         {Refused{folder + "/missing", "No folder at this path: this override is not used."},
          Refused{"relative/.claude", "Not an absolute path: this override is not used."}}) {
        SCOPED_TRACE(refused.text);
        presenter.finishText("root:claude", QString::fromStdString(refused.text));
        settle();
        EXPECT_EQ(updates, 0);
        EXPECT_FALSE(settings().rootOverride(SourceKind::claude));
        EXPECT_EQ(field().text, refused.text);
        EXPECT_EQ(field().subtitle, refused.problem);
        EXPECT_EQ(field().tone, SettingsTone::red);
    }

    presenter.finishText("root:claude", QString::fromStdString(folder));
    EXPECT_EQ(settings().rootOverride(SourceKind::claude), folder);
    EXPECT_EQ(updates, 1);
    settle();
    EXPECT_EQ(field().text, folder);
    EXPECT_EQ(field().subtitle, "");
    // Leaving the field again as it is applies nothing more.
    presenter.finishText("root:claude", QString::fromStdString(folder));
    EXPECT_EQ(updates, 1);
    // "~/" is the home folder.
    presenter.finishText("root:claude", "~/.claude-elsewhere");
    EXPECT_EQ(settings().rootOverride(SourceKind::claude), "~/.claude-elsewhere");

    // A refused text is not kept once the window is hidden.
    presenter.finishText("root:claude", "/no/such/folder");
    presenter.setActive(false);
    presenter.setActive(true);
    EXPECT_EQ(field().text, "~/.claude-elsewhere");
    EXPECT_EQ(field().subtitle, "");
}

TEST_F(SettingsPresenterTests, TheBudgetStepperStaysWithinItsBounds) {
    const SettingsRow* budget = rowKeyed(presenter.adaptersRows(), "budget");
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(budget->text, "12,000");

    presenter.stepBudget(1);
    EXPECT_EQ(settings().seedContextCharacterBudget, 13000);
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.seedContextCharacterBudget = 30000; });
    updates = 0;
    presenter.stepBudget(1);
    EXPECT_EQ(updates, 0);
    presenter.stepBudget(-1);
    EXPECT_EQ(settings().seedContextCharacterBudget, 29000);
    settle();
    budget = rowKeyed(presenter.adaptersRows(), "budget");
    EXPECT_EQ(budget->text, "29,000");
    EXPECT_TRUE(budget->canIncrement);
    EXPECT_TRUE(budget->canDecrement);
}

TEST_F(SettingsPresenterTests, ImportFilesHandsEveryChosenFileToTheModelInOneCall) {
    openPanel->result = std::vector<fs::path>{"/exports/b.md", "/exports/a.md", "/exports/c.txt"};
    openPanel->onPresent = [this] { EXPECT_TRUE(presenter.showCursorImporter()); };
    presenter.runAction(kImportFilesAction);
    ASSERT_EQ(openPanel->requests.size(), 1u);
    EXPECT_TRUE(openPanel->requests[0].allowsMultipleSelection);
    EXPECT_FALSE(presenter.showCursorImporter());
    ASSERT_EQ(actions->imports.size(), 1u);
    EXPECT_EQ(actions->imports[0],
              (std::vector<fs::path>{"/exports/b.md", "/exports/a.md", "/exports/c.txt"}));

    // A cancelled dialog imports nothing.
    openPanel->result.reset();
    presenter.runAction(kImportFilesAction);
    EXPECT_EQ(actions->imports.size(), 1u);
    // The folder they are copied into is shown before any import.
    const SettingsRow* folder = rowKeyed(presenter.adaptersRows(), "importFolder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text, environment.cursorImportDirectory.string());
}

TEST_F(SettingsPresenterTests, RefreshSourcesTwiceRunsOneRefreshAndQueuesOneMore) {
    presenter.runAction(kRefreshSourcesAction);
    presenter.runAction(kRefreshSourcesAction);
    EXPECT_TRUE(model->library().isRefreshing());
    EXPECT_TRUE(model->library().hasQueuedRefresh());
    settle();
    EXPECT_EQ(opener->sync->syncedSettings.size(), 2u);
}

TEST_F(SettingsPresenterTests, TheHealthPageShowsEmptyCardsThenInstallationsAndDiagnostics) {
    EXPECT_EQ(titles(rowsOf(presenter.healthRows(), SettingsRowKind::emptyState)),
              (std::vector<std::string>{"No installations detected yet", "No diagnostics"}));

    SourceInstallation codex;
    codex.id = "codex:/home/.codex";
    codex.displayName = "Codex";
    codex.rootPath = "/home/.codex";
    codex.accessMode = SourceAccessMode::writable;
    SourceInstallation goose = codex;
    goose.id = "goose:/home/goose";
    goose.displayName = "Goose";
    goose.accessMode = SourceAccessMode::readOnly;
    goose.isBeta = true;
    goose.healthStatus = SourceHealthStatus::degraded;
    goose.healthMessage = "Goose: the session database is locked";
    goose.lastSyncAt = 1'000'000 - 7200;
    opener->database->installations = {codex, goose};
    opener->database->diagnosticRecords = {
        {"goose-x", goose.id, DiagnosticSeverity::warning, "Unreadable row", 0}};
    opener->database->store();
    model->library().reloadFromDatabase();
    settle();

    const auto cards = rowsOf(presenter.healthRows(), SettingsRowKind::installation);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].text, "Healthy");
    EXPECT_EQ(cards[0].tone, SettingsTone::success);
    EXPECT_EQ(cards[0].subtitle, "");  // never synced: no line
    EXPECT_EQ(cards[1].text, "Goose: the session database is locked");
    EXPECT_EQ(cards[1].tone, SettingsTone::orange);
    EXPECT_EQ(cards[1].subtitle, "Last synced 2h");
    EXPECT_EQ(cards[1].badges.size(), 2u);
    const auto diagnostics = rowsOf(presenter.healthRows(), SettingsRowKind::diagnostic);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].title, "Unreadable row");
    EXPECT_EQ(diagnostics[0].badges[0].text, "Warning");
    EXPECT_TRUE(rowsOf(presenter.healthRows(), SettingsRowKind::emptyState).empty());
}

// Each source's root field notes the folders its installations are read from, as the Health page
// lists them.
TEST_F(SettingsPresenterTests, ThePathsPageNotesTheFoldersInUse) {
    const auto noteOf = [&](const char* key) { return rowKeyed(presenter.pathsRows(), key)->detail; };
    EXPECT_EQ(noteOf("root:cline"), "");

    SourceInstallation code;
    code.id = "cline:/home/.config/Code/User/globalStorage/saoudrizwan.claude-dev";
    code.kind = SourceKind::cline;
    code.displayName = "Cline (Code)";
    code.rootPath = "/home/.config/Code/User/globalStorage/saoudrizwan.claude-dev";
    SourceInstallation server = code;
    server.id = "cline:/home/.vscode-server/data/User/globalStorage/saoudrizwan.claude-dev";
    server.rootPath = "/home/.vscode-server/data/User/globalStorage/saoudrizwan.claude-dev";
    server.displayName = "Cline (Server)";
    opener->database->installations = {code, server};
    opener->database->store();
    model->library().reloadFromDatabase();
    settle();

    EXPECT_EQ(noteOf("root:cline"),
              "In use: /home/.config/Code/User/globalStorage/saoudrizwan.claude-dev, "
              "/home/.vscode-server/data/User/globalStorage/saoudrizwan.claude-dev");
    EXPECT_EQ(noteOf("root:rooCode"), "");
}

TEST_F(SettingsPresenterTests, TheRepliesCardOnlyReportsTheSetting) {
    const auto card = [&] { return rowsOf(presenter.adaptersRows(), SettingsRowKind::statusCard).at(0); };
    EXPECT_EQ(card().title, "Replies are currently disabled");
    EXPECT_EQ(card().symbol, "lock.fill");
    EXPECT_EQ(card().tone, SettingsTone::secondary);

    // Set in the settings file, not in the window: the card follows at once.
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.enableConversationReplies = true; });
    settle();
    EXPECT_EQ(card().title, "Replies are enabled");
    EXPECT_EQ(card().symbol, "bubble.left.and.bubble.right.fill");
    EXPECT_EQ(card().tone, SettingsTone::success);
    for (SettingsRowModel* page :
         {presenter.libraryRows(), presenter.pathsRows(), presenter.adaptersRows(), presenter.healthRows()}) {
        EXPECT_EQ(rowKeyed(page, "toggle:enableConversationReplies"), nullptr);
    }
}

// The key is never shown: the Adapters page says whether one is stored and where, and removes it.
TEST_F(SettingsPresenterTests, TheAdaptersPageSaysWhereTheKeyIsStoredAndRemovesIt) {
    EXPECT_EQ(rowKeyed(presenter.adaptersRows(), "apiKey")->title, "No Anthropic API key is stored");
    EXPECT_EQ(rowKeyed(presenter.adaptersRows(), kRemoveAPIKeyAction), nullptr);
    EXPECT_EQ(rowKeyed(presenter.adaptersRows(), "settingsFile")->text,
              model->environment().settingsFileURL.string());

    model->settings().setAnthropicAPIKey("sk-ant-secret");
    settle();
    const SettingsRow* card = rowKeyed(presenter.adaptersRows(), kRemoveAPIKeyAction);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->buttonTitle, "Remove Key");
    for (const SettingsRow& row : presenter.adaptersRows()->rows()) {
        for (const std::string* text : {&row.title, &row.detail, &row.text})
            EXPECT_EQ(text->find("sk-ant"), std::string::npos) << row.key;
    }

    presenter.runAction(kRemoveAPIKeyAction);
    EXPECT_EQ(settings().anthropicAPIKey, "");
    settle();
    EXPECT_EQ(rowKeyed(presenter.adaptersRows(), kRemoveAPIKeyAction), nullptr);
    EXPECT_NE(rowKeyed(presenter.adaptersRows(), "apiKey"), nullptr);
}

TEST(SettingsModelBridgeTests, TheModelsActionsAreReachedByTheirNames) {
    SettingsActionsModel model;
    SettingsModelBridge bridge(&model);
    EXPECT_EQ(bridge.archivedProjectPaths(), (std::vector<std::string>{"/work/b", "/work/a"}));
    EXPECT_EQ(bridge.projectFolderDisplayName("/work/a"), "Label of /work/a");
    bridge.unarchiveProjectFolder("/work/a");
    bridge.unarchiveConversation("claude:1");
    bridge.importCursorMarkdownFiles({"/x/one.md", "/x/two.md"});
    EXPECT_EQ(model.calls,
              (QStringList{"folder /work/a", "conversation claude:1", "import /x/one.md|/x/two.md"}));

    // A model without them answers nothing.
    QObject bare;
    SettingsModelBridge none(&bare);
    EXPECT_TRUE(none.archivedProjectPaths().empty());
    EXPECT_EQ(none.projectFolderDisplayName("/work/a"), "");
}

class SettingsWindowTests : public testing::QmlViewFixture {
protected:
    QQuickWindow* window = qobject_cast<QQuickWindow*>(load(TolvaApplication::viewURL("SettingsWindow.qml")));
};

TEST_F(SettingsWindowTests, TypingInAFieldSavesOnEveryKeystroke) {
    ASSERT_NE(window, nullptr);
    int updates = 0;
    model->settingsStore().subscribe([&](const AppSettingsSnapshot&) { ++updates; });
    updates = 0;
    evaluate(window, "presenter.selectedTab = 1");
    settle();
    const QList<QQuickItem*> fields = findAll(window->contentItem(), "settingsField");
    ASSERT_FALSE(fields.isEmpty());
    QQuickItem* codex = fields[0];
    EXPECT_EQ(codex->property("text").toString(), "codex");
    codex->forceActiveFocus();
    codex->setProperty("cursorPosition", 5);
    for (char key : {'-', '1'}) QTest::keyClick(window, key);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(model->settingsStore().snapshot().codexBinaryPath, "codex-1");
    settle();
    EXPECT_EQ(codex->property("text").toString(), "codex-1");
}

TEST_F(SettingsWindowTests, TheStepperIsDisabledAtItsBound) {
    ASSERT_NE(window, nullptr);
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.seedContextCharacterBudget = 2000; });
    evaluate(window, "presenter.selectedTab = 2");
    settle();
    const QList<QQuickItem*> decrement = findAll(window->contentItem(), "decrementButton");
    const QList<QQuickItem*> value = findAll(window->contentItem(), "budgetValue");
    ASSERT_EQ(decrement.size(), 1);
    ASSERT_EQ(value.size(), 1);
    EXPECT_FALSE(decrement[0]->isEnabled());
    EXPECT_EQ(value[0]->property("text").toString(), "2,000");
    QMetaObject::invokeMethod(findAll(window->contentItem(), "incrementButton")[0], "clicked");
    settle();
    EXPECT_EQ(model->settingsStore().snapshot().seedContextCharacterBudget, 3000);
    EXPECT_TRUE(decrement[0]->isEnabled());
}

}  // namespace
}  // namespace tolva

#include "SettingsPresenterTests.moc"
