/*
 * Tests LibrarySyncService::syncAll against a real TolvaDatabase in a temporary home, using
 * FakeAdapter instances whose discovered installations and import batches each test chooses. Each
 * test runs one or more syncs through the fixture and then checks the returned LibrarySyncResult,
 * the adapter's recorded calls and the rows read back through database->read. The database
 * outlives every service in a test, so a later sync sees the cursors, installations and
 * conversations an earlier one stored. Together the tests pin the order a sync keeps:
 * installations are stored, imports read and may overlap, and results are written in discovery
 * order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Error.h"
#include "Platform/SQLiteConnection.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using ImportFunction =
    std::function<SourceImportBatch(const SourceInstallation&, const SourceImportContext&)>;

// An adapter whose discoveries and imports the test decides; it records what it was asked.
class FakeAdapter : public ConversationSourceAdapter {
public:
    // found is handed back unchanged on every discovery, so each sync through one adapter
    // rediscovers the same list; import decides each batch, including by throwing.
    FakeAdapter(SourceKind kind, std::vector<SourceInstallation> found, ImportFunction import)
        : kind_(kind), found_(std::move(found)), import_(std::move(import)) {}

    SourceKind kind() const override { return kind_; }
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot&,
                                                          const AppRuntimeEnvironment&) const override {
        // Settings and environment are ignored, so what is found depends only on the constructor's
        // list.
        return found_;
    }
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override {
        // Recorded before import_ runs, so an installation whose import throws is still listed as
        // imported; one test relies on this to show an import had started before the sync failed.
        imported.push_back(installation.id);
        cursorsSeen.push_back(context.existingCursor);
        return import_(installation, context);
    }

    // Mutable because importBatch is a const override; cursorsSeen gets one entry per import, at
    // the same index as the id here.
    mutable std::vector<std::string> imported;
    // nullopt here means the service passed no stored cursor, as on an installation's first
    // import.
    mutable std::vector<std::optional<ImportCursor>> cursorsSeen;

private:
    SourceKind kind_;
    std::vector<SourceInstallation> found_;
    ImportFunction import_;
};

// The display name prefixes failure lines: "Store codex:/broken" plus ": " plus the error text
// gives "Store codex:/broken: The store cannot be read.".
SourceInstallation makeInstallation(const std::string& id, SourceKind kind, bool enabled = true) {
    SourceInstallation installation;
    installation.id = id;
    installation.kind = kind;
    installation.displayName = "Store " + id;
    installation.rootPath = "/stores/" + id;
    installation.isEnabled = enabled;
    return installation;
}

// A batch with one conversation of one message and a cursor naming the import's number.
SourceImportBatch batchWithConversation(const SourceInstallation& installation,
                                        const std::string& conversation, const std::string& cursorPayload) {
    SourceImportBatch batch;
    batch.installation = installation;
    ConversationRecord record;
    // The stable ID depends only on the kind and the conversation name, so two imports of "c1"
    // from a codex store write the same conversation, which is why repeated syncs still count one.
    record.stableID = std::string(rawValue(installation.kind)) + ":" + conversation;
    record.installationID = installation.id;
    record.sourceKind = installation.kind;
    record.sourceConversationID = conversation;
    record.title = "Conversation " + conversation;
    record.createdAt = 1000;
    record.updatedAt = 2000;
    record.messageCount = 1;
    batch.conversations.push_back(record);
    MessageRecord message;
    // The message ID hangs off the conversation's, so it repeats along with the conversation on a
    // repeated import.
    message.stableID = record.stableID + ":message:0";
    message.conversationID = record.stableID;
    message.role = ConversationRole::user;
    message.text = "hello";
    message.createdAt = 1000;
    batch.messages.push_back(message);
    // The payload is what the next import of this installation should receive back as its existing
    // cursor.
    batch.cursor = ImportCursor{installation.id, "test-v1", cursorPayload, 2000};
    return batch;
}

// Members initialize in declaration order: the temporary home must exist before the environment
// rooted at it, and the environment before the database built from it.
class LibrarySyncServiceTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    // A shared pointer so a test can swap in a database with other options before its first sync.
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(environment);
    AppSettingsSnapshot settings;

    // A new service for each call, so nothing carries from one sync to the next except what the
    // database holds.
    LibrarySyncResult sync(const SourceAdapterList& adapters) {
        LibrarySyncService service(database, SourceAdapterRegistry(adapters));
        return service.syncAll(settings, environment);
    }
};

TEST_F(LibrarySyncServiceTest, EmptyRegistryStoresNothingAndReportsNothing) {
    auto result = sync({});
    EXPECT_TRUE(result.installations.empty());
    EXPECT_TRUE(result.refreshFailures.empty());
    // Nothing was discovered, so not even an installation row is written.
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.listInstallations(); }).empty());
}

// The first sync has no stored cursor; the second receives the cursor the first stored, and both
// write the same single conversation.
TEST_F(LibrarySyncServiceTest, ImportsEachEnabledInstallationWithItsStoredCursor) {
    auto store = makeInstallation("codex:/a", SourceKind::codex);
    int run = 0;
    auto adapter = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{store},
        [&](const SourceInstallation& installation, const SourceImportContext&) {
            // run counts imports: the first returns payload "run-1", the second "run-2", so the
            // second import seeing "run-1" proves it got the stored one.
            return batchWithConversation(installation, "c1", "run-" + std::to_string(++run));
        });

    sync({adapter});
    sync({adapter});

    ASSERT_EQ(adapter->cursorsSeen.size(), 2u);
    EXPECT_FALSE(adapter->cursorsSeen[0].has_value());
    ASSERT_TRUE(adapter->cursorsSeen[1].has_value());
    EXPECT_EQ(adapter->cursorsSeen[1]->payloadJSON, "run-1");
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.allConversations(true); }).size(), 1u);
}

// One installation's import throws; the other still imports, and the failure is reported and
// stored against the broken one only.
TEST_F(LibrarySyncServiceTest, FailedImportDegradesOnlyThatInstallationAndGoesOn) {
    auto broken = makeInstallation("codex:/broken", SourceKind::codex);
    auto healthy = makeInstallation("codex:/healthy", SourceKind::codex);
    auto adapter = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{broken, healthy},
        [](const SourceInstallation& installation, const SourceImportContext&) -> SourceImportBatch {
            if (installation.id == "codex:/broken") throw Error("The store cannot be read.");
            return batchWithConversation(installation, "ok", "{}");
        });

    auto result = sync({adapter});

    ASSERT_EQ(result.refreshFailures.size(), 1u);
    EXPECT_EQ(result.refreshFailures[0], "Store codex:/broken: The store cannot be read.");
    ASSERT_EQ(result.installations.size(), 2u);
    // The result keeps installations as discovered, healthy, even though the stored row for the
    // broken one was marked degraded.
    EXPECT_EQ(result.installations[0].healthStatus, SourceHealthStatus::healthy);  // as discovered
    auto stored = database->read([&](LibraryReader& r) { return r.installation("codex:/broken"); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(stored->healthMessage, "The store cannot be read.");
    // Only the healthy installation's conversation is in the library.
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.allConversations(true); }).size(), 1u);
}

// Throwing an int, which carries no message, yields the generic text after the display name.
TEST_F(LibrarySyncServiceTest, ErrorsWithoutADescriptionGetAGenericLine) {
    auto store = makeInstallation("goose:/g", SourceKind::goose);
    auto adapter = std::make_shared<FakeAdapter>(
        SourceKind::goose, std::vector{store},
        [](const SourceInstallation&, const SourceImportContext&) -> SourceImportBatch { throw 42; });

    auto result = sync({adapter});

    ASSERT_EQ(result.refreshFailures.size(), 1u);
    EXPECT_EQ(result.refreshFailures[0], "Store goose:/g: The operation couldn’t be completed.");
}

// The first sync stores a conversation and a cursor; the second discovers the same installation
// disabled and renamed.
TEST_F(LibrarySyncServiceTest, DisabledInstallationIsStoredButNotImportedAndKeepsItsData) {
    auto store = makeInstallation("codex:/a", SourceKind::codex);
    auto first =
        std::make_shared<FakeAdapter>(SourceKind::codex, std::vector{store},
                                      [](const SourceInstallation& installation, const SourceImportContext&) {
                                          return batchWithConversation(installation, "kept", "{}");
                                      });
    sync({first});

    auto disabled = store;
    disabled.isEnabled = false;
    // The new name shows the disabled installation's row is still rewritten from discovery even
    // though it is not imported.
    disabled.displayName = "Renamed";
    auto second = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{disabled},
        [](const SourceInstallation&, const SourceImportContext&) -> SourceImportBatch {
            // Had this run, it would add a refresh failure, so the empty failure list also shows
            // no import was tried.
            throw Error("unused");
        });
    auto result = sync({second});

    EXPECT_TRUE(second->imported.empty());
    EXPECT_TRUE(result.refreshFailures.empty());
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.installation("codex:/a"); })->displayName,
              "Renamed");
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.allConversations(true); }).size(), 1u);
    // Disabling keeps the cursor as well as the conversation, so a later import could resume from
    // it.
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.importCursor("codex:/a"); }).has_value());
}

// An installation found as stored is not written before its import, which alone dates it; one
// that is not imported is stored as discovered, without a date.
TEST_F(LibrarySyncServiceTest, ImportedInstallationKeepsItsLastSyncUntilItsImportStoresTheNext) {
    auto imported = makeInstallation("codex:/a", SourceKind::codex);
    auto skipped = makeInstallation("codex:/b", SourceKind::codex);
    std::vector<std::optional<Date>> seenDuringImport;
    // An import reads while the discovered installations are stored: in the first sync its row may
    // not be there yet, which counts as no date.
    const auto lastSync = [&](const std::string& id) -> std::optional<Date> {
        // nullopt covers both a missing row and a row without lastSyncAt.
        const auto row = database->read([&](LibraryReader& r) { return r.installation(id); });
        return row ? row->lastSyncAt : std::nullopt;
    };
    // Builds a fresh adapter for each sync over the given installations; each import first records
    // the stored last sync of its own row.
    const auto adapterFinding = [&](std::vector<SourceInstallation> found) {
        return std::make_shared<FakeAdapter>(
            SourceKind::codex, std::move(found),
            [&](const SourceInstallation& installation, const SourceImportContext&) {
                seenDuringImport.push_back(lastSync(installation.id));
                return batchWithConversation(installation, "c" + installation.id, "{}");
            });
    };

    // First sync: both installations are enabled and imported.
    sync({adapterFinding({imported, skipped})});
    // Neither import saw a date, since no earlier import had dated either row.
    ASSERT_EQ(seenDuringImport, (std::vector<std::optional<Date>>{std::nullopt, std::nullopt}));
    const std::optional<Date> first = lastSync("codex:/a");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(lastSync("codex:/b").has_value());

    // Second sync: b is disabled, so only a is imported and seenDuringImport should hold a single
    // entry.
    skipped.isEnabled = false;
    seenDuringImport.clear();
    sync({adapterFinding({imported, skipped})});
    // a's import still sees the date from the first sync, so its row was not rewritten as
    // discovered before the import ran.
    EXPECT_EQ(seenDuringImport, std::vector<std::optional<Date>>{first}) << "not cleared before the import";
    EXPECT_TRUE(lastSync("codex:/a").has_value());
    // b is rewritten from its discovered copy, which makeInstallation gives no lastSyncAt, so its
    // date is gone.
    EXPECT_FALSE(lastSync("codex:/b").has_value()) << "stored as discovered";
}

// A root override replaces the installations its source had: those the next sync no longer finds
// go with everything imported from them. An installation of another source that is not found
// keeps its row and its conversations (its folder may be back later).
TEST_F(LibrarySyncServiceTest, AnInstallationARootOverrideReplacedIsRemovedWithItsConversations) {
    // Using the root path as the conversation name gives each claude root its own conversation;
    // each import also adds one diagnostic tagged with its installation.
    auto importOne = [](const SourceInstallation& installation, const SourceImportContext&) {
        SourceImportBatch batch = batchWithConversation(installation, installation.rootPath, "{}");
        batch.diagnostics.push_back({"warning:" + installation.id, installation.id,
                                     DiagnosticSeverity::warning, "A line was skipped.", 2000});
        return batch;
    };
    const auto claudeAt = [](const std::string& root) {
        return makeInstallation("claude:" + root, SourceKind::claude);
    };
    auto codex = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{makeInstallation("codex:/a", SourceKind::codex)}, importOne);
    // First sync stores claude:/default and codex:/a; the second adds claude:/typed while the
    // default root's row stays, giving three.
    sync({std::make_shared<FakeAdapter>(SourceKind::claude, std::vector{claudeAt("/default")}, importOne),
          codex});
    sync({std::make_shared<FakeAdapter>(SourceKind::claude, std::vector{claudeAt("/typed")}, importOne),
          codex});
    ASSERT_EQ(database->read([&](LibraryReader& r) { return r.listInstallations(); }).size(), 3u);

    // The override changed again: the two earlier roots go, the codex store that is gone stays.
    auto now = std::make_shared<FakeAdapter>(SourceKind::claude, std::vector{claudeAt("/final")}, importOne);
    auto nothing =
        std::make_shared<FakeAdapter>(SourceKind::codex, std::vector<SourceInstallation>{}, importOne);
    // Only claude is passed as the third argument; codex finds nothing here, yet codex:/a and its
    // data must survive.
    LibrarySyncService(database, SourceAdapterRegistry({now, nothing}))
        .syncAll(settings, environment, {SourceKind::claude});

    std::vector<std::string> installations;
    for (const auto& i : database->read([&](LibraryReader& r) { return r.listInstallations(); }))
        installations.push_back(i.id);
    // Sorted because the listing order is not what is checked.
    std::sort(installations.begin(), installations.end());
    EXPECT_EQ(installations, (std::vector<std::string>{"claude:/final", "codex:/a"}));
    std::vector<std::string> conversations;
    for (const auto& c : database->read([&](LibraryReader& r) { return r.allConversations(true); }))
        conversations.push_back(c.installationID);
    std::sort(conversations.begin(), conversations.end());
    EXPECT_EQ(conversations, (std::vector<std::string>{"claude:/final", "codex:/a"}));
    // The replaced roots lose their cursors too, not just their rows and conversations.
    for (const char* gone : {"claude:/default", "claude:/typed"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(database->read([&](LibraryReader& r) { return r.importCursor(gone); }));
    }
    std::vector<std::string> diagnostics;
    for (const auto& d : database->read([&](LibraryReader& r) { return r.diagnostics(); }))
        diagnostics.push_back(d.installationID.value_or(""));
    std::sort(diagnostics.begin(), diagnostics.end());
    EXPECT_EQ(diagnostics, (std::vector<std::string>{"claude:/final", "codex:/a"}));
}

// Two claude adapters each discover one installation; the first adapter of the kind imports both
// and the second imports none.
TEST_F(LibrarySyncServiceTest, FirstAdapterOfAKindImportsEveryInstallationOfThatKind) {
    auto fromFirst = makeInstallation("claude:/one", SourceKind::claude);
    auto fromSecond = makeInstallation("claude:/two", SourceKind::claude);
    auto importOne = [](const SourceInstallation& installation, const SourceImportContext&) {
        return batchWithConversation(installation, installation.id, "{}");
    };
    auto first = std::make_shared<FakeAdapter>(SourceKind::claude, std::vector{fromFirst}, importOne);
    auto second = std::make_shared<FakeAdapter>(SourceKind::claude, std::vector{fromSecond}, importOne);
    // The only aider adapter, so its own installation is imported by it.
    auto orphan = makeInstallation("aider:/x", SourceKind::aider);
    auto discoverOnly = std::make_shared<FakeAdapter>(SourceKind::aider, std::vector{orphan}, importOne);

    // The aider installation is found by an adapter of its kind, so it is imported by it; the
    // claude ones all go to the first claude adapter.
    auto result = sync({first, second, discoverOnly});

    EXPECT_EQ(first->imported, (std::vector<std::string>{"claude:/one", "claude:/two"}));
    EXPECT_TRUE(second->imported.empty());
    ASSERT_EQ(result.installations.size(), 3u);
    // Result installations follow discovery order across adapters: first's, second's, then
    // aider's, so index 1 is claude:/two.
    EXPECT_EQ(result.installations[1].id, "claude:/two");
}

// The next installation's import reads while the one before it is still importing, but the library
// is written in discovery order: a conversation both give ends with the later one, and failures are
// reported in order.
TEST_F(LibrarySyncServiceTest, ImportsOverlapButWriteInDiscoveryOrder) {
    // Forces every ID to "shared" so the two installations, of different kinds, write the same
    // conversation and the later write decides its installation.
    const auto sharing = [](const SourceInstallation& installation) {
        SourceImportBatch batch = batchWithConversation(installation, "shared", "{}");
        batch.conversations[0].stableID = "shared";
        batch.messages[0].conversationID = "shared";
        batch.messages[0].stableID = "shared:message:0";
        return batch;
    };
    std::mutex mutex;
    std::condition_variable started;
    bool secondStarted = false;
    bool overlapped = false;
    // The first import blocks up to five seconds until the second import starts; overlapped stays
    // false if they ran one after the other, because the wait then times out.
    auto first = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{makeInstallation("codex:/first", SourceKind::codex)},
        [&](const SourceInstallation& installation, const SourceImportContext&) {
            std::unique_lock lock(mutex);
            overlapped = started.wait_for(lock, std::chrono::seconds(5), [&] { return secondStarted; });
            return sharing(installation);
        });
    auto second = std::make_shared<FakeAdapter>(
        SourceKind::claude, std::vector{makeInstallation("claude:/second", SourceKind::claude)},
        [&](const SourceInstallation& installation, const SourceImportContext&) {
            {
                // Set under the mutex before notifying so the waiting predicate cannot miss it.
                std::lock_guard lock(mutex);
                secondStarted = true;
            }
            started.notify_all();
            return sharing(installation);
        });
    auto failing = [](const SourceInstallation&, const SourceImportContext&) -> SourceImportBatch {
        throw Error("Unreadable.");
    };
    // Third and fourth both fail, to check failures come back in discovery order rather than
    // completion order.
    auto third = std::make_shared<FakeAdapter>(
        SourceKind::gemini, std::vector{makeInstallation("gemini:/third", SourceKind::gemini)}, failing);
    auto fourth = std::make_shared<FakeAdapter>(
        SourceKind::aider, std::vector{makeInstallation("aider:/fourth", SourceKind::aider)}, failing);

    auto result = sync({first, second, third, fourth});

    EXPECT_TRUE(overlapped) << "the second import reads while the first is still importing";
    const auto conversations = database->read([&](LibraryReader& r) { return r.allConversations(true); });
    ASSERT_EQ(conversations.size(), 1u);
    // Both batches wrote "shared"; the second installation's write came last, so it owns the
    // conversation.
    EXPECT_EQ(conversations[0].installationID, "claude:/second");
    EXPECT_EQ(result.refreshFailures, (std::vector<std::string>{"Store gemini:/third: Unreadable.",
                                                                "Store aider:/fourth: Unreadable."}));
    // A failed import also marks its stored row degraded.
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.installation("aider:/fourth"); })->healthStatus,
              SourceHealthStatus::degraded);
}

// The first imports read while the discovered installations are stored. When storing them fails
// (another process holds the library's write lock), the sync throws that failure and no import
// writes anything, even one that had finished reading.
TEST_F(LibrarySyncServiceTest, ImportsThatReadWhileInstallationsAreStoredWriteNothingWhenThatFails) {
    // A short busy timeout so storing installations fails quickly while another connection holds
    // the write lock, instead of waiting it out.
    TolvaDatabase::Options impatient;
    impatient.busyTimeout = std::chrono::milliseconds(50);
    // Replaced before any sync, so the fixture's default database is never used in this test.
    database = std::make_shared<TolvaDatabase>(environment, impatient);
    const auto importOne = [](const SourceInstallation& installation, const SourceImportContext&) {
        return batchWithConversation(installation, installation.id, "{}");
    };
    auto codex = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{makeInstallation("codex:/a", SourceKind::codex)}, importOne);
    auto claude = std::make_shared<FakeAdapter>(
        SourceKind::claude, std::vector{makeInstallation("claude:/b", SourceKind::claude)}, importOne);
    // A second connection to the same library file, outside the service.
    SQLiteConnection::Options writable;
    writable.busyTimeout = std::chrono::milliseconds(1000);
    SQLiteConnection other(environment.libraryFileURL().string(), writable);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until the rollback below, so
    // the service's writes hit the busy timeout.
    other.execute("BEGIN IMMEDIATE");

    // The failure to store installations escapes syncAll as an Error instead of appearing among
    // the refresh failures.
    EXPECT_THROW(sync({codex, claude}), Error);
    // Both imports had already read their batches; the checks after the rollback show none of it
    // was written.
    EXPECT_EQ(codex->imported, std::vector<std::string>{"codex:/a"}) << "read before the failure";
    EXPECT_EQ(claude->imported, std::vector<std::string>{"claude:/b"});
    // Released before reading, so the checks below and the retry are not blocked.
    other.execute("ROLLBACK");
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.listInstallations(); }).empty());
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.allConversations(true); }).empty());

    // With the lock gone, the same adapters sync fully and both conversations land.
    sync({codex, claude});
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.allConversations(true); }).size(), 2u);
}

// A codex adapter discovers a cursor installation; with no cursor adapter registered it is stored
// but never imported, and that is not a failure.
TEST_F(LibrarySyncServiceTest, InstallationWithoutAnAdapterOfItsKindIsStoredAndSkipped) {
    auto foreign = makeInstallation("cursor:/c", SourceKind::cursor);
    auto adapter = std::make_shared<FakeAdapter>(
        SourceKind::codex, std::vector{foreign},
        [](const SourceInstallation&, const SourceImportContext&) -> SourceImportBatch {
            throw Error("unused");
        });

    auto result = sync({adapter});

    // The codex adapter was not asked to import the foreign installation, so kinds are matched per
    // installation rather than per discovering adapter.
    EXPECT_TRUE(adapter->imported.empty());
    EXPECT_TRUE(result.refreshFailures.empty());
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.installation("cursor:/c"); }).has_value());
}

}  // namespace
}  // namespace tolva
