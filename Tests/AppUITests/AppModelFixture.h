#pragma once
// A model over fakes in a temporary home: background work runs when the test says (tasks), time
// moves when the test says (clock, timer, wall clock), the library is a real one the test fills
// (opener->database, a TestLibrary), and the watcher, connectors, analysis and desktop are the
// fakes'.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppUI/AppModel.h"
#include "AppUIFakes.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

// Counts the emissions of one signal of an object.
class SignalCounter {
public:
    template <class Object, class Signal>
    SignalCounter(Object* sender, Signal signal)
        : connection_(QObject::connect(sender, signal, [this] { ++count_; })) {}
    ~SignalCounter() { QObject::disconnect(connection_); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count() const { return count_; }

private:
    int count_ = 0;
    QMetaObject::Connection connection_;
};

class AppModelFixture : public ::testing::Test {
protected:
    AppModelServices services() {
        AppModelServices s;
        s.libraryOpener = opener;
        s.bundledSkillInstaller = skillInstaller;
        s.tasks = tasks;
        s.liveSyncClock = clock;
        s.timer = timer;
        s.wallClock = wallClock;
        s.folderWatching = watching;
        s.connectorRegistry = connectors;
        s.deepAnalysis = analysis;
        s.clipboard = clipboard;
        s.savePanel = savePanel;
        s.workspace = workspace;
        return s;
    }
    std::unique_ptr<AppModel> makeModel(
        std::shared_ptr<AppSettingsStore> store = nullptr, double cacheTTL = 1800,
        std::optional<std::chrono::milliseconds> backstop = std::chrono::seconds(5)) {
        return std::make_unique<AppModel>(std::move(store), environment, services(), defaults, cacheTTL,
                                          backstop);
    }
    // Delivers queued settings changes and runs all background work they start.
    void settle() { tasks->runAll(); }

    // The reads of one reload, in their order: one each.
    enum ReloadRead { installationsRead, conversationsRead, archivedRead, diagnosticsRead, readsPerReload };

    static ConversationRecord conversation(std::string id, Date updatedAt,
                                           std::string project = "/work/app") {
        ConversationRecord c;
        c.stableID = id;
        c.sourceConversationID = id;
        c.title = "Conversation " + id;
        c.projectPath = std::move(project);
        c.createdAt = updatedAt;
        c.updatedAt = updatedAt;
        return c;
    }
    static SourceInstallation installation(std::string id, SourceKind kind, bool writable,
                                           bool enabled = true) {
        SourceInstallation i;
        i.id = std::move(id);
        i.kind = kind;
        i.displayName = i.id;
        i.rootPath = "/roots/" + i.id;
        i.accessMode = writable ? SourceAccessMode::writable : SourceAccessMode::readOnly;
        i.isEnabled = enabled;
        return i;
    }
    static MessageRecord message(const std::string& conversationID, std::int64_t ordinal, std::string text,
                                 ConversationRole role = ConversationRole::user) {
        MessageRecord m;
        m.stableID = conversationID + ":message:" + std::to_string(ordinal);
        m.conversationID = conversationID;
        m.ordinal = ordinal;
        m.role = role;
        m.text = std::move(text);
        return m;
    }
    // The permission bits of a file or folder.
    static unsigned fileMode(const std::filesystem::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
    static std::vector<std::string> ids(const std::vector<ConversationRecord>& conversations) {
        std::vector<std::string> result;
        for (const auto& c : conversations) result.push_back(c.stableID);
        return result;
    }

    TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    UserDefaults defaults = environment.standardUserDefaults();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    std::shared_ptr<FakeSkillInstaller> skillInstaller = std::make_shared<FakeSkillInstaller>();
    std::shared_ptr<ManualTasks> tasks = std::make_shared<ManualTasks>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>(clock);
    std::shared_ptr<FixedClock> wallClock = std::make_shared<FixedClock>(1'750'000'000);
    std::shared_ptr<FakeFolderWatching> watching = std::make_shared<FakeFolderWatching>();
    std::shared_ptr<FakeConnectorRegistry> connectors = std::make_shared<FakeConnectorRegistry>();
    std::shared_ptr<FakeDeepAnalysis> analysis = std::make_shared<FakeDeepAnalysis>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSavePanel> savePanel = std::make_shared<FakeSavePanel>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
};

}  // namespace tolva::testing
