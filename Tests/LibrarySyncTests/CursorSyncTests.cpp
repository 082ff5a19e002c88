// The Cursor source run through the sync service into a real library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "LibrarySync/ImportPipeline.h"
#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Error.h"
#include "SourceAdapters/Cursor/CursorAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// The Cursor adapter with hooks on the conversations it gives in pieces: before one is read again
// for its pieces, and after each piece it gives.
class HookedCursorAdapter final : public ConversationSourceAdapter {
public:
    // Both hooks are empty by default and checked before each call, so an unhooked wrapper only
    // forwards.
    std::function<void()> beforePieces;
    std::function<void()> afterPiece;

    SourceKind kind() const override { return cursor_.kind(); }
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot& settings,
                                                          const AppRuntimeEnvironment& at) const override {
        return cursor_.discoverInstallations(settings, at);
    }
    std::vector<fs::path> searchedLocations(const AppSettingsSnapshot& settings,
                                            const AppRuntimeEnvironment& at) const override {
        return cursor_.searchedLocations(settings, at);
    }
    std::vector<fs::path> watchedLocations(const SourceInstallation& installation,
                                           const AppRuntimeEnvironment& at) const override {
        return cursor_.watchedLocations(installation, at);
    }
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override {
        return cursor_.importBatch(installation, context);
    }
    // Only streaming is hooked, so hooks never fire for a whole batch taken through importBatch.
    void streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                     ImportBatchSink& sink) const override {
        // The wrapper holds a reference to this adapter, so hooks set after construction are seen.
        Sink hooked(sink, *this);
        cursor_.streamBatch(installation, context, hooked);
    }

private:
    // afterPiece runs once the inner sink has taken the piece, so a hook that throws stands for a
    // failure after pieces were stored.
    struct Pieces final : ImportBatchSink::MessagePieces {
        Pieces(MessagePieces& inner, const HookedCursorAdapter& hooks) : inner(inner), hooks(hooks) {}
        void messages(std::vector<MessageRecord> piece) override {
            inner.messages(std::move(piece));
            if (hooks.afterPiece) hooks.afterPiece();
        }
        void observedMessages(std::vector<MessageRecord> piece, std::size_t firstIndex,
                              FactObservations observed) override {
            inner.observedMessages(std::move(piece), firstIndex, std::move(observed));
            if (hooks.afterPiece) hooks.afterPiece();
        }
        MessagePieces& inner;
        const HookedCursorAdapter& hooks;
    };
    // Whole conversations, the whole batch and the end are passed straight through; only
    // conversations given in pieces are hooked.
    struct Sink final : ImportBatchSink {
        Sink(ImportBatchSink& inner, const HookedCursorAdapter& hooks) : inner(inner), hooks(hooks) {}
        void conversation(ImportedConversation conversation) override {
            inner.conversation(std::move(conversation));
        }
        void finish(ImportBatchEnd end) override { inner.finish(std::move(end)); }
        void wholeBatch(SourceImportBatch batch) override { inner.wholeBatch(std::move(batch)); }
        void conversationInPieces(const std::string& id, const PieceReader& read) override {
            // beforePieces runs before the inner sink starts the re-reading, letting a test change
            // the file between the first reading and the second.
            if (hooks.beforePieces) hooks.beforePieces();
            // The inner sink gets a reader that wraps whatever pieces target it supplies, and
            // read's result is returned unchanged.
            inner.conversationInPieces(id, [&](MessagePieces& pieces) {
                Pieces hooked(pieces, hooks);
                return read(hooked);
            });
        }
        ImportBatchSink& inner;
        const HookedCursorAdapter& hooks;
    };

    // This adapter does all the real work; the wrapper only adds the hooks.
    CursorAdapter cursor_;
};

// Megabytes of snapshot: a difference is shown where it begins.
::testing::AssertionResult sameSnapshot(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // mismatch with both ends stops at the shorter length, so at never exceeds either size and
    // both substr calls start within range.
    const auto differs = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(differs.first - actual.begin());
    // A 600-byte window starts up to 300 bytes before the difference: at 1000 it shows bytes 700
    // to 1299 of each side, and at 100 it starts from 0.
    const std::size_t from = at > 300 ? at - 300 : 0;
    return ::testing::AssertionFailure()
           << "from byte " << at << ": " << actual.substr(from, 600) << "\n-- expected --\n"
           << expected.substr(from, 600);
}

// Rewrites the file with `size` bytes of `byte`, keeping the size and time its fingerprint is made of.
void overwriteKeepingFingerprint(const fs::path& file, char byte, const std::string& text = "") {
    // The size and times are read before truncation, because the fill length and the restored
    // times both come from them.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0) << file;
    // Empty text fills the file with st_size copies of byte; given text is written as is and must
    // have the old size for the size to be kept.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << (text.empty() ? std::string(static_cast<std::size_t>(before.st_size), byte) : text);
    // Access and modification times are set back to their values before the write; an ASSERT
    // failure here ends only this helper, not the test.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

class CursorSyncTest : public ::testing::Test {
protected:
    // Project p1 holds t1 and t2, while t3 belongs to none. All three transcripts share time 4000,
    // and one exported Markdown chat sits in the import directory.
    void SetUp() override {
        setState(R"([{"id":"p1","name":"Alpha","lastUpdatedAt":1700000000}])", R"({"t1":"p1","t2":"p1"})");
        t1 = transcript("t1", {"Fix the build", "Fixed"}, 4000);
        t2 = transcript("t2", {"Also the docs"}, 4000);
        t3 = transcript("t3", {"Unrelated question"}, 4000);
        const fs::path exports = environment.cursorImportDirectory;
        fs::create_directories(exports);
        // home.write takes a path relative to the home, so the import directory is made relative
        // first.
        home.write(fs::relative(exports / "chat.md", home.path()).string(),
                   "# Exported chat\n\n## User\nHi there");
    }

    fs::path stateDatabase() const {
        return home.path() / "Library/Application Support/Cursor/User/globalStorage/state.vscdb";
    }
    // Both JSON strings are spliced into single-quoted SQL literals, so they must contain no
    // single quote; the UNIQUE ON CONFLICT REPLACE key lets a later call overwrite both keys.
    void setState(const std::string& projects, const std::string& membership) const {
        testing::executeSQL(
            stateDatabase(),
            "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
            "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', '" +
                projects +
                "');"
                "INSERT INTO ItemTable VALUES ('glass.localAgentProjectMembership.v1', '" +
                membership + "');");
    }
    // Each text becomes one user line of the transcript, and the file's time is set after writing
    // so a test controls it.
    fs::path transcript(const std::string& id, const std::vector<std::string>& texts, double modified) const {
        std::vector<Json> lines;
        for (const auto& text : texts) lines.push_back(Json{{"role", "user"}, {"content", text}});
        const fs::path file =
            home.write(".cursor/projects/Users-me-app/agent-transcripts/" + id + "/" + id + ".jsonl",
                       testing::jsonLines(lines));
        testing::setModificationTime(file, modified);
        return file;
    }

    static LibrarySyncResult syncInto(const std::shared_ptr<TolvaDatabase>& library,
                                      const AppRuntimeEnvironment& at,
                                      std::shared_ptr<ConversationSourceAdapter> adapter = nullptr) {
        // The registry holds one adapter, the one given or a plain one, so only this source is
        // synced.
        LibrarySyncService service(
            library,
            SourceAdapterRegistry({adapter ? std::move(adapter) : std::make_shared<CursorAdapter>()}));
        return service.syncAll(AppSettingsSnapshot{}, at);
    }
    LibrarySyncResult sync(std::shared_ptr<ConversationSourceAdapter> adapter = nullptr) {
        return syncInto(database, environment, std::move(adapter));
    }
    // A transcript past the size read whole: a line of `items` items between two short lines.
    fs::path longTranscript(const std::string& id, std::size_t items, const std::string& lastWords) const {
        Json content = Json::array();
        // Every seventh item, from index 3, is a tool use, and the rest carry 240 filler bytes;
        // with 5000 items this passes the 1 MiB checked below.
        const std::string filler(240, 'x');  // few records past the size, in two pieces
        for (std::size_t i = 0; i < items; ++i) {
            content.push_back(
                i % 7 == 3 ? Json{{"type", "tool_use"}, {"name", "grep"}, {"input", {{"pattern", "x"}}}}
                           : Json{{"type", "text"}, {"text", "item " + std::to_string(i) + " " + filler}});
        }
        const fs::path file = home.write(
            ".cursor/projects/Users-me-app/agent-transcripts/" + id + "/" + id + ".jsonl",
            testing::jsonLines(
                {Json{{"role", "user"}, {"content", "<user_query>Build the parser</user_query>"}},
                 Json{{"id", "a1"},
                      {"message", {{"role", "assistant"}, {"model", "gpt-5"}, {"content", content}}}},
                 Json{{"role", "user"}, {"content", lastWords}}}));
        // Dated 4200, later than the other transcripts' 4000.
        testing::setModificationTime(file, 4200.0);
        return file;
    }
    std::string snapshot() {
        return withoutImportTimes(testing::librarySnapshot(*database, {"build", "docs", "there"}));
    }
    // The project list is dated by the import that read it, which no two imports share.
    static std::string withoutImportTimes(const std::string& snapshot) {
        Json parsed = *parseJsonDocument(snapshot);
        for (auto& [id, conversation] : parsed["conversations"].items()) {
            for (Json& blob : conversation["blobs"]) {
                if (blob["blobType"] == "json") blob.erase("createdAt");
            }
        }
        return parsed.dump(1);
    }
    // A new library is built from an environment on the same home but another temporary directory,
    // with the import directory copied over so the exported chat is found where it was.
    std::string snapshotOfAFullSync() const {
        testing::TemporaryDirectory elsewhere;
        AppRuntimeEnvironment fresh(home.path(), elsewhere.path());
        fresh.cursorImportDirectory = environment.cursorImportDirectory;
        auto library = std::make_shared<TolvaDatabase>(fresh);
        syncInto(library, fresh);
        return withoutImportTimes(testing::librarySnapshot(*library, {"build", "docs", "there"}));
    }
    std::set<std::string> storedIDs() {
        std::set<std::string> ids;
        for (const auto& conversation :
             database->read([&](LibraryReader& r) { return r.allConversations(true); }))
            ids.insert(conversation.stableID);
        return ids;
    }

    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(environment);
    fs::path t1, t2, t3;
};

TEST_F(CursorSyncTest, IncrementalSyncsEndWithTheLibraryOfAFullOne) {
    ASSERT_TRUE(sync().refreshFailures.empty());
    const std::string exportID = "cursor:" + (environment.cursorImportDirectory / "chat.md").string();
    // t1 has no id of its own, t2 does, and t3, in no project, keeps its own.
    EXPECT_EQ(storedIDs(), (std::set<std::string>{"cursor:p1", "cursor:t2", "cursor:t3", exportID}));
    const std::string first = snapshot();
    EXPECT_EQ(first, snapshotOfAFullSync());

    // Nothing changed: nothing is read, nothing changes.
    for (const fs::path& file : {t1, t2, t3, stateDatabase()}) testing::overwriteKeepingFingerprint(file);
    ASSERT_TRUE(sync().refreshFailures.empty());
    EXPECT_EQ(snapshot(), first);

    // The second transcript overtakes the first, a third leaves, the project is renamed.
    transcript("t1", {"Fix the build", "Fixed"}, 4000);
    transcript("t2", {"Also the docs", "Done", "Checked"}, 4100);
    fs::remove_all(t3.parent_path());
    // The state database was overwritten too, so it is removed and built again with the renamed
    // project.
    fs::remove(stateDatabase());
    setState(R"([{"id":"p1","name":"Beta","lastUpdatedAt":1700000000}])", R"({"t1":"p1","t2":"p1"})");
    ASSERT_TRUE(sync().refreshFailures.empty());
    // Now t1 has its own id and t2 has none, t3 is gone, and p1 is titled Beta.
    EXPECT_EQ(storedIDs(), (std::set<std::string>{"cursor:p1", "cursor:t1", exportID}));
    EXPECT_EQ(snapshot(), snapshotOfAFullSync());
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.conversationDetail("cursor:p1"); })
                  ->conversation.title,
              "Beta");
}

TEST_F(CursorSyncTest, AFailingStateDatabaseKeepsThePreviousLibrary) {
    ASSERT_TRUE(sync().refreshFailures.empty());
    const std::string before = snapshot();
    // 12345 bytes of 'x' replace the state database, which can then no longer be read as one.
    home.write(fs::relative(stateDatabase(), home.path()).string(), std::string(12345, 'x'));

    const auto result = sync();
    // Exactly one failure, and it comes from this source.
    ASSERT_EQ(result.refreshFailures.size(), 1u);
    EXPECT_TRUE(result.refreshFailures[0].starts_with("Cursor: SQLite error 26"))
        << result.refreshFailures[0];
    // The installation is found by the source prefix and the path of the application-support
    // folder.
    const auto installation = database->read([&](LibraryReader& r) {
        return r.installation("cursor:" + (home.path() / "Library/Application Support/Cursor").string());
    });
    ASSERT_TRUE(installation);
    EXPECT_EQ(installation->healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(snapshot(), before);  // pins, archives and links keep their targets
}

// A transcript past the size read whole is stored while it is read, in pieces, as the whole batch
// of the same files stores it.
TEST_F(CursorSyncTest, ALongTranscriptStoredInPiecesIsStoredAsTheWholeBatchStoresIt) {
    const fs::path file = longTranscript("t4", 5000, "Thanks");
    ASSERT_GT(fs::file_size(file), std::uintmax_t{1} << 20);
    auto pieces = std::make_shared<HookedCursorAdapter>();
    std::size_t given = 0;
    pieces->afterPiece = [&] { ++given; };
    ASSERT_TRUE(sync(pieces).refreshFailures.empty());
    // More than one piece means the transcript went through the piece path rather than as a whole.
    EXPECT_GT(given, 1u);
    EXPECT_TRUE(storedIDs().contains("cursor:t4"));

    // The whole batch, into a library of its own.
    testing::TemporaryDirectory elsewhere;
    AppRuntimeEnvironment fresh(home.path(), elsewhere.path());
    fresh.cursorImportDirectory = environment.cursorImportDirectory;
    auto whole = std::make_shared<TolvaDatabase>(fresh);
    const CursorAdapter adapter;
    // The whole batch of each installation replaces its share of the second library, which the
    // pieces must match.
    for (const SourceInstallation& installation :
         adapter.discoverInstallations(AppSettingsSnapshot{}, fresh)) {
        ImportPipeline::replaceImportBatch(
            *whole, adapter.importBatch(installation,
                                        SourceImportContext{AppSettingsSnapshot{}, fresh, std::nullopt}));
    }
    EXPECT_TRUE(sameSnapshot(
        snapshot(), withoutImportTimes(testing::librarySnapshot(*whole, {"build", "docs", "there"}))));
}

// A long transcript that does not read again as it read at first (it turned into other text, or
// into bytes that are not UTF-8, between the two readings), or whose storing fails after pieces were
// stored, keeps the copy the library had; the next sync reads it again, though its fingerprint is
// the one seen.
TEST_F(CursorSyncTest, ALongTranscriptThatFailsWhileStoredInPiecesKeepsItsStoredCopy) {
    const fs::path file = longTranscript("t4", 5000, "Thanks");
    // The first, ordinary sync stores t4 so the failures below can leave it in place.
    ASSERT_TRUE(sync().refreshFailures.empty());
    const auto storedMessages = [&] {
        return database->read([](LibraryReader& r) { return r.conversationDetail("cursor:t4"); })
            ->messages.size();
    };
    // Each round adds one item, so every rewrite differs in size from the stored copy.
    std::size_t items = 5000;
    // '\x01' and '\xff' change the file between its two readings, the second into bytes that are
    // not UTF-8; '\0' instead stands for a storing failure after a piece.
    for (const char byte : {'\x01', '\xff', '\0'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
        // Only the conversations are kept for comparison, since diagnostics may gain an entry.
        const std::string before = (*parseJsonDocument(snapshot()))["conversations"].dump(1);
        longTranscript("t4", ++items, "Thanks, and one more");
        // The rewritten bytes are kept so they can be put back after the failed sync.
        std::string changed;
        {
            std::ifstream in(file, std::ios::binary);
            changed.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto hooked = std::make_shared<HookedCursorAdapter>();
        if (byte == '\0') {
            // Throwing after the first piece was handed on makes the store fail midway.
            hooked->afterPiece = [] { throw Error("The disk went away."); };
        } else {
            // The file is filled with the byte just before its re-reading, at the size and time
            // the first reading saw.
            hooked->beforePieces = [&] { overwriteKeepingFingerprint(file, byte); };
        }
        const auto result = sync(hooked);
        // Only the thrown error is reported as a refresh failure; the two files changed midway
        // give none.
        EXPECT_EQ(result.refreshFailures.empty(), byte != '\0');
        const Json now = *parseJsonDocument(snapshot());
        // In every case the stored conversations are those from before the round.
        EXPECT_TRUE(sameSnapshot(now["conversations"].dump(1), before));
        // Text that is not UTF-8 is said to be kept.
        EXPECT_EQ(now["diagnostics"].contains("cursor-file-kept-" + file.string()), byte == '\xff');

        // The rewritten text goes back under the fingerprint the failed sync saw, yet the next
        // sync must still read it.
        overwriteKeepingFingerprint(file, 0, changed);
        ASSERT_TRUE(sync().refreshFailures.empty());
        // items + 2 (5003 for 5001 items) counts the grown transcript, so the new text was stored.
        EXPECT_EQ(storedMessages(), items + 2);
    }
    // After all three rounds the library equals a fresh full sync.
    EXPECT_TRUE(sameSnapshot(snapshot(), snapshotOfAFullSync()));
}

}  // namespace
}  // namespace tolva
