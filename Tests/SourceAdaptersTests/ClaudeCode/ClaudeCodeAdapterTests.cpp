/*
 * Exercises ClaudeCodeAdapter against a temporary home: finding its data folder, importing a
 * fixture store, importing again from the cursor a previous import returned, streaming through a
 * sink, and reading damaged files. Helpers build JSONL lines (userLine, assistantLine,
 * currentLine) that transcript() writes under .claude/projects with a fixed modification time, so
 * each cursor entry can be predicted with entryOf. Most tests import once, pass the returned
 * cursor to the next import, and compare which conversations were read again, which were retained
 * and what the cursor payload holds. Streaming tests gather the parts in a sink and compare them
 * with the batch the same import returns whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/ImagePayloads.h"
#include "Platform/Numbers.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"
#include "SourceAdapters/Support/JSONLineReader.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "TestSupport/CollectingSink.h"

namespace tolva {
namespace {

using testing::activityKind;
using testing::conversationIDs;
using testing::findConversation;
using testing::jsonLines;
using testing::messagesOf;
using testing::textsOf;
namespace fs = std::filesystem;

// Session ids of the fixture store's two main transcripts; each conversation id is "claude:"
// followed by one of them.
constexpr std::string_view kDemoSession = "5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01";
constexpr std::string_view kNotesSession = "8c41f0d2-7b3e-4a9d-b1c6-2e5f9a0d3c44";
// Its text form from numbers::shortestText(..., true) opens each cursor entry; the test at the
// cursor-time check expects it to read "1800000000.0".
constexpr double kClaudeCodeFileTime = 1800000000;  // later than every line of the fixtures

// Builds a user line whose message content is a plain string. The timestamp is Json so callers can
// pass ISO text, seconds, milliseconds, numeric text, unreadable text or zero, and the date tests
// rely on all of these.
Json userLine(std::string_view session, std::string_view uuid, std::string_view text, Json timestamp) {
    return Json{{"type", "user"},
                {"sessionId", session},
                {"uuid", uuid},
                {"timestamp", std::move(timestamp)},
                {"message", {{"role", "user"}, {"content", text}}}};
}

// Builds an assistant line whose content is an array holding one text block, so imports see array
// content as well as the plain string content userLine gives.
Json assistantLine(std::string_view session, std::string_view uuid, std::string_view text, Json timestamp) {
    return Json{
        {"type", "assistant"},
        {"sessionId", session},
        {"uuid", uuid},
        {"timestamp", std::move(timestamp)},
        {"message", {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", text}}})}}}};
}

// Adds store-building helpers to testing::AdapterTest, whose home, adapter, installation() and
// import() the tests below use.
class ClaudeCodeAdapterTest : public testing::AdapterTest<ClaudeCodeAdapter> {
protected:
    // Copies Tests/Fixtures/claude into the home's ".claude", every file dated kClaudeCodeFileTime.
    void copyFixtureStore() const {
        // The recursive copy brings the projects folder and its subfolders into the home's data
        // folder.
        const fs::path fixture = fs::path(TOLVA_FIXTURES_DIR) / "claude";
        fs::copy(fixture, home.path(".claude"), fs::copy_options::recursive);
        // Every copied file gets the same time afterwards, so the cursor entries match entryOf's
        // default whatever time the copy left on them.
        for (const auto& entry : fs::recursive_directory_iterator(home.path(".claude"))) {
            if (entry.is_regular_file()) testing::setModificationTime(entry.path(), kClaudeCodeFileTime);
        }
    }

    // The returned full path is the key the cursor payload uses for this transcript, so tests
    // index the payload with it.
    fs::path transcript(std::string_view relative, const std::vector<Json>& lines,
                        double modified = kClaudeCodeFileTime) const {
        return home.write(".claude/projects/" + std::string(relative), jsonLines(lines), modified);
    }

    // The payload is a JSON object keyed by file path; the caller has to know the batch carries a
    // cursor, since it is dereferenced here.
    static Json cursorPayload(const SourceImportBatch& batch) {
        return Json::parse(batch.cursor->payloadJSON);
    }

    // A transcript's cursor entry as an import writes it: its time, its size and its session's
    // metadata digest ("-" for a session without index or desktop entries).
    static std::string entryOf(const fs::path& file, double modified = kClaudeCodeFileTime) {
        // For a 120-byte file at kClaudeCodeFileTime this gives "1800000000.0 120 -". When a
        // transcript's first line names a session other than its file name, tests append " " and
        // that session, as in entryOf(a) + " S1".
        return numbers::shortestText(modified, true) + " " + std::to_string(fs::file_size(file)) + " -";
    }
};

TEST_F(ClaudeCodeAdapterTest, DiscoversTheDataFolderOrItsOverride) {
    // With no data folder in the home, discovery returns no installation.
    EXPECT_TRUE(adapter.discoverInstallations(home.settings, home.environment).empty()) << "no ~/.claude";

    // Creating the folder is enough for it to be found; none of its files need to exist.
    fs::create_directories(home.path(".claude"));
    const SourceInstallation found = installation();
    const std::string root = home.path(".claude").string();
    // The installation id is "claude:" followed by the data folder's path, and later blob and
    // diagnostic ids are built from it.
    EXPECT_EQ(found.id, "claude:" + root);
    EXPECT_EQ(found.kind, SourceKind::claude);
    EXPECT_EQ(found.displayName, "Claude");
    EXPECT_EQ(found.rootPath, root);
    EXPECT_EQ(found.accessMode, SourceAccessMode::writable);
    EXPECT_FALSE(found.isBeta);
    EXPECT_TRUE(found.isEnabled);
    EXPECT_EQ(found.healthStatus, SourceHealthStatus::healthy);
    // The desktop application's folder: the one that exists, the Linux one when none does.
    EXPECT_EQ(found.metadataJSON,
              writeJsonCompact(Json{{"desktopRoot", home.path(".config/Claude").string()}}));
    // Once the application-support folder exists it is preferred, so the metadata switches to it.
    fs::create_directories(home.path("Library/Application Support/Claude"));
    EXPECT_EQ(
        installation().metadataJSON,
        writeJsonCompact(Json{{"desktopRoot", home.path("Library/Application Support/Claude").string()}}));

    // The override's "~" is expanded against the home.
    fs::create_directories(home.path("alt"));
    home.settings.customRoots["claude"] = "~/alt";
    EXPECT_EQ(installation().rootPath, home.path("alt").string());
    // A leading blank makes the override name a path that does not exist.
    home.settings.customRoots["claude"] = " ~/alt";
    EXPECT_TRUE(adapter.discoverInstallations(home.settings, home.environment).empty())
        << "an override is used as stored, and naming nothing it finds nothing";
}

TEST_F(ClaudeCodeAdapterTest, ImportsARealisticStore) {
    // Imports a full realistic store from scratch: no cursor is passed, so every transcript counts
    // as changed.
    copyFixtureStore();
    const SourceImportBatch batch = import();
    const std::string demoID = "claude:" + std::string(kDemoSession);
    const std::string notesID = "claude:" + std::string(kNotesSession);
    // The comparison is on a vector, so the order in which the batch lists the four conversations
    // matters too.
    EXPECT_EQ(conversationIDs(batch),
              std::vector<std::string>({demoID, "claude:agent-a1b2c3d", notesID, "claude:agent-9f8e7d6c"}));
    // A first import has nothing to retain, and a store with transcripts raises no empty-store
    // warning.
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    EXPECT_TRUE(batch.diagnostics.empty());

    const ConversationRecord& demo = *findConversation(batch, demoID);
    EXPECT_EQ(demo.title, "Why does the build fail on CI?");
    EXPECT_EQ(demo.subtitle, "Why does the build fail on CI?");
    EXPECT_EQ(demo.projectPath, "/work/demo");
    EXPECT_FALSE(demo.isHidden) << "side-chain lines inside a main transcript do not hide it";
    EXPECT_TRUE(demo.isWritable);
    // Seven messages, matching the seven roles checked below.
    EXPECT_EQ(demo.messageCount, 7);
    EXPECT_EQ(demo.lastMessagePreview,
              "The header foo.h is not installed on the CI image; add libfoo-dev to the setup step.");
    const auto demoMessages = messagesOf(batch, demoID);
    std::vector<ConversationRole> roles;
    for (const auto& message : demoMessages) roles.push_back(message.role);
    EXPECT_EQ(roles, std::vector<ConversationRole>({ConversationRole::user, ConversationRole::assistant,
                                                    ConversationRole::assistant, ConversationRole::tool,
                                                    ConversationRole::tool, ConversationRole::user,
                                                    ConversationRole::assistant}));
    // Ordinals run from 0 with no gaps across the whole conversation.
    for (std::size_t i = 0; i < demoMessages.size(); ++i)
        EXPECT_EQ(demoMessages[i].ordinal, static_cast<int>(i));
    EXPECT_EQ(demoMessages[0].createdAt, 1768035600.0) << "2026-01-10T09:00:00Z";
    // Fractional seconds from the line's timestamp survive as 1768035605.25.
    EXPECT_EQ(demoMessages[1].createdAt, 1768035605.25);
    EXPECT_EQ(demoMessages[4].text, "error: foo.h: No such file or directory");
    EXPECT_EQ(demo.createdAt, 1768035600.0);
    EXPECT_DOUBLE_EQ(demo.updatedAt, 1768035610.5) << "its last message's date, not its file's";
    // The raw metadata keeps one section per source (history, index, desktop); sessions absent
    // from a source still get an empty object there.
    const Json metadata = Json::parse(*demo.rawMetadataJSON);
    EXPECT_EQ(metadata["history"]["project"], "/work/demo");
    EXPECT_EQ(metadata["index"], Json::object());
    EXPECT_EQ(metadata["desktop"], Json::object());

    const ConversationRecord& agent = *findConversation(batch, "claude:agent-a1b2c3d");
    EXPECT_TRUE(agent.isHidden);
    // The source conversation id is the file name without the "claude:" prefix; a side-chain file
    // is named by its own file rather than by the session its lines carry.
    EXPECT_EQ(agent.sourceConversationID, "agent-a1b2c3d");
    EXPECT_EQ(agent.title, "Find where foo.h is included.");
    EXPECT_EQ(agent.messageCount, 2);
    EXPECT_EQ(findConversation(batch, notesID)->title, "Summarise notes.md in three bullets.")
        << "a first line without a session id: named by the file, which is the session's name";
    EXPECT_TRUE(findConversation(batch, "claude:agent-9f8e7d6c")->isHidden);

    // Five blobs: one per transcript and, last, the prompt history, which belongs to no
    // conversation.
    ASSERT_EQ(batch.rawBlobs.size(), 5u);
    EXPECT_EQ(batch.rawBlobs[0].id, demoID + ":project-jsonl");
    EXPECT_EQ(batch.rawBlobs[0].blobType, "jsonl");
    // A transcript blob is dated by its conversation's last message, not by the import or the
    // file.
    EXPECT_EQ(batch.rawBlobs[0].createdAt, demo.updatedAt);
    // The blob carries the whole file, byte for byte.
    EXPECT_EQ(batch.rawBlobs[0].content.size(), fs::file_size(*demo.sourceFilePath));
    EXPECT_EQ(batch.rawBlobs[4].id, installation().id + ":history");
    EXPECT_EQ(batch.rawBlobs[4].blobType, "history-jsonl");
    EXPECT_EQ(batch.rawBlobs[4].conversationID, std::nullopt);

    ASSERT_TRUE(batch.cursor);
    // A cursor with any other key is ignored; the unreadable-cursor test below relies on this.
    EXPECT_EQ(batch.cursor->cursorKey, "claude-project-jsonl-v3");
    const Json payload = cursorPayload(batch);
    EXPECT_EQ(payload.size(), 6u) << "the four transcripts, the history and the metadata files' list";
    EXPECT_EQ(payload[*demo.sourceFilePath], entryOf(*demo.sourceFilePath));
}

TEST_F(ClaudeCodeAdapterTest, RereadsOnlyChangedTranscriptsAndDropsVanishedOnes) {
    // Three single-line transcripts whose session ids differ from their file names only in case,
    // so each cursor entry gets a session suffix.
    const auto a = transcript("p/a.jsonl", {userLine("A", "1", "first a", "2026-01-01T00:00:00Z")});
    const auto b = transcript("p/b.jsonl", {userLine("B", "1", "first b", "2026-01-01T00:00:00Z")});
    const auto c = transcript("p/c.jsonl", {userLine("C", "1", "first c", "2026-01-01T00:00:00Z")});
    const SourceImportBatch first = import();
    EXPECT_EQ(first.conversations.size(), 3u);

    // Feeding the first cursor back changes nothing on disk, so nothing is read.
    const SourceImportBatch unchanged = import(first.cursor);
    EXPECT_TRUE(unchanged.conversations.empty());
    EXPECT_TRUE(unchanged.messages.empty());
    EXPECT_TRUE(unchanged.diagnostics.empty()) << "retained sessions are no empty store";
    // Sessions that were not read are reported as retained, so the library keeps what it already
    // has.
    EXPECT_EQ(unchanged.retainedConversationIDs, std::set<std::string>({"claude:A", "claude:B", "claude:C"}));
    // An unchanged store gives back the same payload.
    EXPECT_EQ(cursorPayload(unchanged), cursorPayload(first));

    // b gains a line and a later time, so its entry no longer matches.
    transcript("p/b.jsonl",
               {userLine("B", "1", "first b", "2026-01-01T00:00:00Z"),
                assistantLine("B", "2", "reply b", "2026-01-01T00:01:00Z")},
               kClaudeCodeFileTime + 60);
    // c vanishes from disk, so neither it nor its session may survive the next import.
    fs::remove(c);
    const SourceImportBatch next = import(unchanged.cursor);
    EXPECT_EQ(conversationIDs(next), std::vector<std::string>({"claude:B"}));
    EXPECT_EQ(textsOf(next.messages), std::vector<std::string>({"first b", "reply b"}));
    // B was read again and C is gone, so only A is retained.
    EXPECT_EQ(next.retainedConversationIDs, std::set<std::string>({"claude:A"}));
    const Json payload = cursorPayload(next);
    EXPECT_EQ(payload.size(), 3u) << "the vanished transcript leaves the cursor";
    // The entry's time and size are the new ones; " B" follows because the first line names B
    // while the file is b.
    EXPECT_EQ(payload[b.string()], entryOf(b, kClaudeCodeFileTime + 60) + " B");
    EXPECT_TRUE(payload.contains(a.string()));
}

// The batch as JSON without the moments of the import itself (the cursor's and the history blob's
// time): two imports a moment apart agree on everything else.
Json withoutImportTimes(SourceImportBatch batch) {
    // Only blobs without a conversation, which here is the history, are dated by the import
    // itself; transcript blobs keep the date of their last message.
    for (auto& blob : batch.rawBlobs) {
        if (!blob.conversationID) blob.createdAt = 0;
    }
    if (batch.cursor) batch.cursor->updatedAt = 0;
    // Packing every part into one object lets the streaming test compare the parts by name and
    // report which one differs.
    return Json{{"conversations", batch.conversations},
                {"messages", batch.messages},
                {"blobs", batch.rawBlobs},
                {"cursor", batch.cursor ? Json(*batch.cursor) : Json()},
                {"diagnostics", batch.diagnostics},
                {"retained", batch.retainedConversationIDs}};
}

// Streamed, each changed session is handed over on its own, and the parts make exactly the batch
// importBatch returns: with more sessions than are read ahead at once, large sessions among them
// (read before their turn, one at a time), a session of two transcripts, side chains and the
// history, and again with a cursor that leaves some unchanged.
TEST_F(ClaudeCodeAdapterTest, StreamingGivesTheBatchImportBatchReturns) {
    copyFixtureStore();  // three sessions and a side chain, with the history
    // Eight more sessions than the adapter reads ahead, so reading ahead has to wrap around at
    // least once.
    const int many = static_cast<int>(ClaudeCodeAdapter::kReadAheadSessions) + 8;
    // Each generated session has one two-line transcript under a single project folder; the time
    // argument lets later steps mark some of them as changed.
    const auto session = [&](int i, double modified) {
        const std::string id = "M" + std::to_string(i);
        transcript("-work-many/" + id + ".jsonl",
                   {userLine(id, "1", "question " + id, "2026-01-01T00:00:00Z"),
                    assistantLine(id, "2", "answer " + id, "2026-01-01T00:00:09Z")},
                   modified);
    };
    for (int i = 0; i < many; ++i) session(i, kClaudeCodeFileTime);
    // A second transcript for M0 makes M0 a session spread over two files.
    transcript("-work-many/M0-continued.jsonl", {userLine("M0", "3", "more of M0", "2026-01-02T00:00:00Z")});
    // Two sessions big enough that each takes a third of the read-ahead byte budget, so they are
    // read ahead one at a time.
    for (const std::string id : {"M1-large", "M3-large"}) {
        std::vector<Json> lines;
        const std::string text(4096, 'x');
        // Only the text bytes are counted, so the file ends up somewhat larger than a third of
        // kReadAheadBytes once the JSON framing is added.
        for (std::size_t bytes = 0; bytes < ClaudeCodeAdapter::kReadAheadBytes / 3; bytes += text.size())
            lines.push_back(userLine(id, std::to_string(lines.size()), text + id, "2026-01-03T00:00:00Z"));
        transcript("-work-many/" + id + ".jsonl", lines);
    }

    // Imports whole and streams with the same cursor, then checks that the sink got one call per
    // changed session, exactly one finish and no whole batch.
    const auto expectSameBatch = [&](const std::optional<ImportCursor>& cursor, int changedSessions) {
        const SourceImportBatch whole = import(cursor);
        testing::CollectingSink sink(installation());
        adapter.streamBatch(installation(), home.context(cursor), sink);
        EXPECT_EQ(sink.conversationCalls, changedSessions);
        EXPECT_EQ(sink.finishCalls, 1);
        EXPECT_EQ(sink.wholeBatchCalls, 0);
        // A blob given with its reader instead of its content reads as the whole import gives it.
        for (RawSourceBlob& blob : sink.batch.rawBlobs) {
            if (const auto loader = sink.blobContentLoaders.find(blob.id);
                loader != sink.blobContentLoaders.end())
                blob.content = loader->second();
        }
        const Json streamed = withoutImportTimes(sink.batch), expected = withoutImportTimes(whole);
        // Only parts present in the whole batch are compared, and each mismatch is reported under
        // its part's name.
        for (const auto& [part, value] : expected.items()) EXPECT_EQ(streamed[part], value) << part;
        return whole;
    };
    // many generated sessions (M0 counted once despite its two files), two large ones and the
    // fixture's four conversations: many + 6 changed sessions.
    const SourceImportBatch first = expectSameBatch(std::nullopt, many + 6);

    // Rewrites every second generated session with a later time; the others keep their cursor
    // entries.
    for (int i = 0; i < many; i += 2) session(i, kClaudeCodeFileTime + 60);
    const SourceImportBatch next = expectSameBatch(first.cursor, many / 2);
    // Everything not rewritten is retained: the other generated sessions, both large ones and the
    // fixture's four.
    EXPECT_EQ(next.retainedConversationIDs.size(), static_cast<std::size_t>(many / 2 + 6));
    EXPECT_EQ(messagesOf(next, "claude:M0").size(), 3u) << "the session's unchanged transcript comes along";
}

TEST_F(ClaudeCodeAdapterTest, UnreadableCursorsMakeEveryTranscriptChanged) {
    // Two plain transcripts, each with a numeric timestamp of 1, that every spoiled cursor below
    // should bring back.
    const auto a = transcript("p/a.jsonl", {userLine("A", "1", "a", 1)});
    const auto b = transcript("p/b.jsonl", {userLine("B", "1", "b", 1)});
    const SourceInstallation found = installation();
    const std::string aTime = numbers::shortestText(kClaudeCodeFileTime, true);

    // Builds a cursor by hand for the found installation and returns the ids of the conversations
    // the import read.
    const auto changedWith = [&](const std::string& key, const std::string& payload) {
        return conversationIDs(import(ImportCursor{found.id, key, payload, 0}));
    };
    const std::vector<std::string> both = {"claude:A", "claude:B"};
    // The payload would match, but under another key it is not used.
    EXPECT_EQ(changedWith("other-key", writeJsonCompact(Json{{a.string(), aTime}, {b.string(), aTime}})),
              both);
    // A payload that is not JSON is dropped whole, so both transcripts are read.
    EXPECT_EQ(changedWith("claude-project-jsonl-v3", "not json"), both);
    EXPECT_EQ(
        changedWith("claude-project-jsonl-v3", writeJsonCompact(Json{{a.string(), aTime}, {b.string(), 5}})),
        both)
        << "a value that is not text spoils the payload";
    EXPECT_EQ(changedWith("claude-project-jsonl-v3",
                          writeJsonCompact(Json{{a.string(), aTime + ":120"}, {b.string(), " " + aTime}})),
              both)
        << "values with a size or a blank are no times";
    EXPECT_EQ(changedWith("claude-project-jsonl-v3", writeJsonCompact(Json{{a.string(), aTime}})), both)
        << "an entry without its session's metadata digest";
    // Only an entry with time, size and digest lets a transcript be skipped; b, with no entry, is
    // still read.
    EXPECT_EQ(changedWith("claude-project-jsonl-v3", writeJsonCompact(Json{{a.string(), entryOf(a)}})),
              std::vector<std::string>({"claude:B"}));
}

// The cursor holds each transcript's time and size, and the session its first line names when that
// is not its file name: a transcript whose time and size are unchanged is not opened again, while
// one whose size changed has its first line read again, and one that vanished leaves the cursor.
TEST_F(ClaudeCodeAdapterTest, UnchangedTranscriptsAreKnownFromTheCursor) {
    // a's first line names S1, so its entry carries " S1"; b's names b, its own file name, so its
    // entry ends at the digest.
    const auto a = transcript("p/a.jsonl", {userLine("S1", "1", "hello", 1)});
    const auto b = transcript("p/b.jsonl", {userLine("b", "1", "named by its file", 1)});
    const auto c = transcript("p/c.jsonl", {userLine("C", "1", "soon gone", 1)});
    const SourceImportBatch first = import();
    EXPECT_EQ(cursorPayload(first)[a.string()], entryOf(a) + " S1");
    EXPECT_EQ(cursorPayload(first)[b.string()], entryOf(b));

    // The same bytes count, the same time: the session still comes from the cursor.
    transcript("p/a.jsonl", {userLine("S2", "1", "hello", 1)});
    // The S1-to-S2 edit keeps the byte count and the time, so the transcript is not opened and the
    // session still comes from the cursor as S1.
    const SourceImportBatch unchanged = import(first.cursor);
    EXPECT_EQ(unchanged.retainedConversationIDs,
              std::set<std::string>({"claude:C", "claude:S1", "claude:b"}));
    EXPECT_EQ(unchanged.cursor->payloadJSON, first.cursor->payloadJSON);

    // S22 is one byte longer than S1, so the size differs and the first line is read again.
    transcript("p/a.jsonl", {userLine("S22", "1", "hello", 1)});
    fs::remove(c);
    const SourceImportBatch next = import(unchanged.cursor);
    // C is gone, and a is retained under its new session name.
    EXPECT_EQ(next.retainedConversationIDs, std::set<std::string>({"claude:S22", "claude:b"}));
    EXPECT_EQ(cursorPayload(next)[a.string()], entryOf(a) + " S22");
    EXPECT_EQ(cursorPayload(next)[b.string()], entryOf(b));
    EXPECT_FALSE(cursorPayload(next).contains(c.string()));
}

// The cursor holds each transcript's time as observed before it was read: a line that arrives after
// the observation (here, before the read; in life, while the import runs) leaves the transcript
// newer than its cursor entry, so the next import reads it again and nothing is marked seen unread.
TEST_F(ClaudeCodeAdapterTest, CursorKeepsTheTimeObservedBeforeTheRead) {
    const auto file = transcript("p/a.jsonl", {userLine("A", "1", "hello", "2026-01-01T00:00:00Z")});
    const SourceInstallation found = installation();
    // Records each transcript's time and size without reading it; importObserved then reads the
    // files using this snapshot.
    const auto observed = ClaudeCodeAdapter::observeTranscripts(found, home.context());
    ASSERT_EQ(observed.transcripts.size(), 1u);

    // The transcript grows and gets a later time after it was observed but before it is read.
    transcript("p/a.jsonl",
               {userLine("A", "1", "hello", "2026-01-01T00:00:00Z"),
                assistantLine("A", "2", "late reply", "2026-01-01T00:00:09Z")},
               kClaudeCodeFileTime + 9);
    const SourceImportBatch batch = adapter.importObserved(found, observed);
    // The first 13 characters are the observed time and a space: "1800000000.0 ", not the later
    // time the file now has.
    EXPECT_EQ(cursorPayload(batch)[file.string()].get<std::string>().substr(0, 13), "1800000000.0 ");

    // The file's time is now newer than its entry, so the next import reads it again with both
    // messages.
    const SourceImportBatch next = import(batch.cursor);
    EXPECT_EQ(conversationIDs(next), std::vector<std::string>({"claude:A"}));
    EXPECT_EQ(textsOf(next.messages), std::vector<std::string>({"hello", "late reply"}));
    EXPECT_EQ(cursorPayload(next)[file.string()], entryOf(file, kClaudeCodeFileTime + 9) + " A");
}

TEST_F(ClaudeCodeAdapterTest, AFileThatVanishesBeforeItIsReadIsLeftOut) {
    const auto a = transcript("p/a.jsonl", {userLine("A", "1", "a", 1)});
    transcript("p/b.jsonl", {userLine("B", "1", "b", 1)});
    const SourceInstallation found = installation();
    // Observed while both files exist; a is then removed before the read.
    const auto observed = ClaudeCodeAdapter::observeTranscripts(found, home.context());
    fs::remove(a);
    const SourceImportBatch batch = adapter.importObserved(found, observed);
    // The vanished file gives no conversation and no cursor entry, and the rest of the import goes
    // on.
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>({"claude:B"}));
    EXPECT_FALSE(cursorPayload(batch).contains(a.string()));
}

// Sub-agent transcripts carry their parent's session id and number their messages from 0 again:
// each is a conversation of its own, named by its file, hidden, and retained under that name.
TEST_F(ClaudeCodeAdapterTest, SideChainTranscriptsAreConversationsOfTheirOwn) {
    // Side-chain lines carry the parent's session id S, so only the file can tell each agent
    // transcript apart.
    const auto sideLine = [](std::string_view uuid, std::string_view text) {
        Json line = userLine("S", uuid, text, "2026-01-01T00:00:00Z");
        line["isSidechain"] = true;
        return line;
    };
    transcript("p/S.jsonl", {userLine("S", "1", "parent question", "2026-01-01T00:00:00Z"),
                             assistantLine("S", "2", "parent answer", "2026-01-01T00:00:02Z")});
    // An agent transcript in the parent's subagents folder.
    transcript("p/S/subagents/agent-x1.jsonl",
               {sideLine("x1", "agent task"), sideLine("x2", "agent detail")});
    // An agent transcript at the project level, beside the parent.
    transcript("p/agent-y2.jsonl", {sideLine("y1", "warmup")});

    const SourceImportBatch batch = import();
    EXPECT_EQ(conversationIDs(batch),
              std::vector<std::string>({"claude:S", "claude:agent-x1", "claude:agent-y2"}));
    EXPECT_FALSE(findConversation(batch, "claude:S")->isHidden);
    EXPECT_TRUE(findConversation(batch, "claude:agent-x1")->isHidden);
    EXPECT_TRUE(findConversation(batch, "claude:agent-y2")->isHidden);
    EXPECT_EQ(textsOf(messagesOf(batch, "claude:S")),
              std::vector<std::string>({"parent question", "parent answer"}));
    EXPECT_EQ(textsOf(messagesOf(batch, "claude:agent-x1")),
              std::vector<std::string>({"agent task", "agent detail"}));
    std::set<std::string> messageIDs;
    for (const auto& message : batch.messages) messageIDs.insert(message.stableID);
    // Agent messages restart their numbering, so their stable ids must still differ from the
    // parent's.
    EXPECT_EQ(messageIDs.size(), batch.messages.size()) << "no two messages share an id";

    // The agent conversations are retained under their file names, not under the session S their
    // lines name.
    EXPECT_EQ(import(batch.cursor).retainedConversationIDs,
              std::set<std::string>({"claude:S", "claude:agent-x1", "claude:agent-y2"}));
}

// Two main transcripts of one session are one conversation: read together whenever either changes,
// their messages numbered on across the files, a line copied from the earlier file read once.
TEST_F(ClaudeCodeAdapterTest, TranscriptsSharingASessionAreReadAsOneGroup) {
    // The same line appears in both files, as when a session is resumed into a new transcript.
    const Json fromA = userLine("S", "1", "from a", "2026-01-01T00:00:00Z");
    transcript("p/a.jsonl", {fromA});
    const auto b = transcript("p/b.jsonl", {fromA, userLine("S", "2", "from b", "2026-01-02T00:00:00Z")});
    transcript("p/c.jsonl", {userLine("T", "1", "other session", "2026-01-01T00:00:00Z")});

    const SourceImportBatch first = import();
    EXPECT_EQ(conversationIDs(first), std::vector<std::string>({"claude:S", "claude:T"}));
    const auto groupMessages = messagesOf(first, "claude:S");
    EXPECT_EQ(textsOf(groupMessages), std::vector<std::string>({"from a", "from b"}));
    EXPECT_EQ(groupMessages[1].ordinal, 1);
    EXPECT_EQ(findConversation(first, "claude:S")->messageCount, 2);
    // The group's first transcript gives the bare blob id; each later transcript adds ":" and its
    // path, so the ids stay distinct.
    EXPECT_EQ(first.rawBlobs[0].id, "claude:S:project-jsonl");
    EXPECT_EQ(first.rawBlobs[1].id, "claude:S:project-jsonl:" + b.string());

    // Only b changes, yet the whole group is read again.
    transcript("p/b.jsonl",
               {fromA, userLine("S", "2", "from b", "2026-01-02T00:00:00Z"),
                assistantLine("S", "3", "b again", "2026-01-02T00:00:05Z")},
               kClaudeCodeFileTime + 5);
    const SourceImportBatch next = import(first.cursor);
    EXPECT_EQ(conversationIDs(next), std::vector<std::string>({"claude:S"}));
    EXPECT_EQ(textsOf(next.messages), std::vector<std::string>({"from a", "from b", "b again"}))
        << "the unchanged file's messages come along";
    // T, in a third file, is not touched and stays retained.
    EXPECT_EQ(next.retainedConversationIDs, std::set<std::string>({"claude:T"}));
}

TEST_F(ClaudeCodeAdapterTest, LineDatesAndConversationDates) {
    // A summary line with no date, then one line for each kind of timestamp the adapter reads or
    // rejects.
    transcript("p/a.jsonl",
               {
                   Json{{"type", "summary"}, {"summary", "no date"}, {"sessionId", "A"}},
                   userLine("A", "1", "iso", "2026-01-01T10:00:00.500Z"),
                   assistantLine("A", "2", "milliseconds", 1767261600000.0),
                   userLine("A", "3", "numeric text", "1767261700"),
                   assistantLine("A", "4", "unreadable date", "yesterday"),
                   userLine("A", "5", "zero", 0),
               },
               kClaudeCodeFileTime);
    const SourceImportBatch batch = import();
    const auto messages = messagesOf(batch, "claude:A");
    ASSERT_EQ(messages.size(), 5u);
    // ISO text with milliseconds: .500 becomes 1767261600.5.
    EXPECT_EQ(messages[0].createdAt, 1767261600.5);
    // A large number is taken as milliseconds: 1767261600000 / 1000 = 1767261600.
    EXPECT_EQ(messages[1].createdAt, 1767261600.0);
    // Numeric text is read as seconds.
    EXPECT_EQ(messages[2].createdAt, 1767261700.0);
    EXPECT_EQ(messages[3].createdAt, 1767261700.0) << "a line without a date follows the latest before it";
    // Zero counts as no date, so it takes the latest earlier date, 1767261700.
    EXPECT_EQ(messages[4].createdAt, 1767261700.0);
    // createdAt is the earliest line date, 1767261600.0, not the first message's 1767261600.5.
    EXPECT_EQ(batch.conversations[0].createdAt, 1767261600.0);
    EXPECT_EQ(batch.conversations[0].updatedAt, 1767261700.0) << "the lines' dates, not the file's";

    // Lines without any date: the file's time dates them all.
    transcript("p/b.jsonl", {userLine("B", "1", "undated", "soon"), assistantLine("B", "2", "also", 0)},
               kClaudeCodeFileTime);
    const SourceImportBatch undated = import();
    EXPECT_EQ(findConversation(undated, "claude:B")->createdAt, kClaudeCodeFileTime);
    EXPECT_EQ(findConversation(undated, "claude:B")->updatedAt, kClaudeCodeFileTime);
    for (const MessageRecord& message : messagesOf(undated, "claude:B"))
        EXPECT_EQ(message.createdAt, kClaudeCodeFileTime);

    // No message, but a dated line: that line dates it.
    transcript("p/c.jsonl", {Json{{"type", "system"},
                                  {"subtype", "away_summary"},
                                  {"content", "We were adding a layout."},
                                  {"sessionId", "C"},
                                  {"timestamp", "2026-04-16T11:52:02.108Z"}}});
    const SourceImportBatch withAway = import();
    const ConversationRecord& away = *findConversation(withAway, "claude:C");
    EXPECT_DOUBLE_EQ(away.createdAt, 1776340322.108);
    EXPECT_DOUBLE_EQ(away.updatedAt, 1776340322.108);
}

TEST_F(ClaudeCodeAdapterTest, SessionsAreNamedByTheirFileWhenTheFirstLineCannotTellOrIsTooLong) {
    // A 5000-character first line counts as too long for its session id to be taken from it.
    const Json longFirst = userLine("LONG", "1", std::string(5000, 'x'), 1);
    // The first line is a summary without a session id, so the file name wins and the later line's
    // IGNORED is not used.
    transcript("p/named-by-file.jsonl", {Json{{"type", "summary"}}, userLine("IGNORED", "1", "hi", 1)});
    transcript("p/long-first-line.jsonl", {longFirst});
    const SourceImportBatch batch = import();
    EXPECT_EQ(conversationIDs(batch),
              std::vector<std::string>({"claude:long-first-line", "claude:named-by-file"}));
    // The next import retains both under the file names chosen above.
    EXPECT_EQ(import(batch.cursor).retainedConversationIDs,
              std::set<std::string>({"claude:long-first-line", "claude:named-by-file"}));
}

TEST_F(ClaudeCodeAdapterTest, AnEmptyStoreWarnsAndKeepsTheHistory) {
    // A history line but no transcripts at all.
    home.write(".claude/history.jsonl", "{\"display\":\"hi\",\"sessionId\":\"s\"}\n");
    const SourceImportBatch batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    const std::string id = installation().id;
    // The diagnostic's id includes the installation id, so each installation gets its own warning.
    EXPECT_EQ(batch.diagnostics[0].id, "claude-empty-" + id);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
    EXPECT_EQ(batch.diagnostics[0].message, "No Claude project transcripts were found under " +
                                                home.path(".claude/projects").string() + ".");
    // The history is still kept as the only blob, byte for byte.
    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].content, "{\"display\":\"hi\",\"sessionId\":\"s\"}\n");
    EXPECT_EQ(cursorPayload(batch).size(), 2u) << "no transcript: the history and the metadata files' list";
    EXPECT_TRUE(cursorPayload(batch).contains(home.path(".claude/history.jsonl").string()));
}

TEST_F(ClaudeCodeAdapterTest, TitlesProjectsAndHiddenMarksFromSessionMetadata) {
    // s1 has only a summary line, so its title, project and hidden mark can come only from the
    // index.
    transcript("p/s1.jsonl", {Json{{"type", "summary"}, {"sessionId", "s1"}}});
    transcript("p/s2.jsonl", {userLine("s2", "1", "first words", 1)});
    transcript("p/s3.jsonl", {userLine("s3", "1", "   ", 1)});
    // The index gives s1 a 150-character summary, a project and an archived mark; s2's entry has
    // only blank candidates.
    home.write(
        ".claude/projects/p/sessions-index.json",
        writeJsonCompact(Json{{"entries", Json::array({
                                              {{"sessionId", "s1"},
                                               {"summary", std::string(150, 's')},
                                               {"projectPath", "/index/project"},
                                               {"isArchived", true}},
                                              {{"sessionId", "s2"}, {"summary", "  "}, {"firstPrompt", "  "}},
                                          })}}));
    const std::string desktop = "Library/Application Support/Claude/claude-code-sessions/";
    // Two desktop entries point at s2, one through cliSessionId and one through sessionId; the
    // expectations below take the first one's title and folder.
    home.write(desktop + "a.json",
               R"({"sessionId":"local-1","cliSessionId":"s2","title":"Desktop title","cwd":"/d1"})");
    home.write(desktop + "b.json", R"({"sessionId":"s2","title":"Later title","cwd":"/d2"})");

    const SourceImportBatch batch = import();
    const ConversationRecord& s1 = *findConversation(batch, "claude:s1");
    // The 150-character summary is cut to 100 characters.
    EXPECT_EQ(s1.title, std::string(100, 's'));
    EXPECT_EQ(s1.projectPath, "/index/project");
    // An archived index entry hides the conversation.
    EXPECT_TRUE(s1.isHidden);
    EXPECT_EQ(s1.messageCount, 0);
    EXPECT_EQ(s1.lastMessagePreview, std::nullopt);
    // With no dated line, the file's time dates s1.
    EXPECT_EQ(s1.createdAt, kClaudeCodeFileTime);
    const ConversationRecord& s2 = *findConversation(batch, "claude:s2");
    EXPECT_EQ(s2.title, "Desktop title");
    EXPECT_EQ(s2.projectPath, "/d1");
    EXPECT_FALSE(s2.isHidden);
    // s2's blank index fields are passed over for the desktop title; s3's first words are only
    // blanks.
    EXPECT_EQ(findConversation(batch, "claude:s3")->title, "s3") << "all candidates blank: the file name";
}

// Lines as Claude Code writes them around a local command: a meta caveat, the command and its
// output, each carrying the folder it ran in.
TEST_F(ClaudeCodeAdapterTest, ProjectFromTheLinesAndTitleFromWhatWasWritten) {
    // Adds a working folder to a line and, when asked, the meta mark.
    const auto in = [](Json line, std::string_view cwd, bool meta = false) {
        line["cwd"] = cwd;
        if (meta) line["isMeta"] = true;
        return line;
    };
    const std::string caveat =
        "<local-command-caveat>Caveat: The messages below were generated by the user while running "
        "local commands.</local-command-caveat>";
    // A summary, a meta caveat, a command, its empty output, then the first words typed in another
    // folder, then an answer.
    transcript(
        "-home-dev-app/s1.jsonl",
        {Json{{"type", "summary"}, {"summary", ""}, {"leafUuid", "x"}},
         in(userLine("s1", "1", caveat, 1), "/home/dev/app", true),
         in(userLine("s1", "2",
                     "<command-message>clear</command-message>\n<command-name>/clear</command-name>", 2),
            "/home/dev/app"),
         in(userLine("s1", "3", "<local-command-stdout></local-command-stdout>", 3), "/home/dev/app"),
         in(userLine("s1", "4", "Fix the flaky test", 4), "/elsewhere"),
         in(assistantLine("s1", "5", "Looking.", 5), "/home/dev/app")});
    // The only user line is meta, so the title falls to the assistant's text while the project
    // still comes from that line's folder.
    transcript("p/s2.jsonl", {in(userLine("s2", "1", "Caveat: older meta text", 1), "/old", true),
                              assistantLine("s2", "2", "Hello from the assistant", 2)});
    transcript("p/s3.jsonl", {in(userLine("s3", "1", "<command-name>/cost</command-name>", 1), "")});
    // The line names one folder and the history another for the same session.
    transcript("p/s4.jsonl", {in(userLine("s4", "1", "from the history's folder", 1), "/from/lines")});
    home.write(".claude/history.jsonl", jsonLines({Json{{"sessionId", "s4"}, {"project", "/from/history"}}}));
    // The teammate wrapper carries attributes and line breaks around the text.
    transcript(
        "p/s5.jsonl",
        {userLine("s5", "1",
                  "<teammate-message teammate_id=\"team-lead\" summary=\"spawn\">\nYou are bob: add the "
                  "server tests.\n</teammate-message>",
                  1)});

    const SourceImportBatch batch = import();
    const ConversationRecord& s1 = *findConversation(batch, "claude:s1");
    // The project comes from the first line with a folder; /elsewhere on the titled line does not
    // change it.
    EXPECT_EQ(s1.projectPath, "/home/dev/app") << "the first line with a folder";
    EXPECT_EQ(s1.title, "Fix the flaky test");
    // Wrapper lines are skipped for the title but still count as messages.
    EXPECT_EQ(s1.messageCount, 5) << "the dialogue itself is unchanged";
    EXPECT_EQ(findConversation(batch, "claude:s2")->title, "Hello from the assistant");
    EXPECT_EQ(findConversation(batch, "claude:s2")->projectPath, "/old");
    EXPECT_EQ(findConversation(batch, "claude:s3")->title, "s3") << "only wrappers: the file name";
    EXPECT_EQ(findConversation(batch, "claude:s3")->projectPath, std::nullopt) << "an empty folder is none";
    EXPECT_EQ(findConversation(batch, "claude:s4")->projectPath, "/from/history")
        << "the history's folder comes first";
    EXPECT_EQ(findConversation(batch, "claude:s5")->title, "You are bob: add the server tests.")
        << "what a team lead wrote to a teammate, without its wrapper";
}

// The files beside the transcripts change a conversation's fields too: an import rereads the
// sessions whose entries in them changed, and only those.
TEST_F(ClaudeCodeAdapterTest, SessionsWhoseMetadataChangedAreReadAgain) {
    for (std::string_view id : {"A", "B", "C"}) {
        transcript("p/" + std::string(id) + ".jsonl",
                   {userLine(id, "1", "first words of " + std::string(id), 1)});
    }
    // Lines of the prompt history; the last line for a session supplies its title and subtitle.
    const auto historyLine = [](std::string_view session, std::string_view display) {
        return Json{{"display", display}, {"project", "/work/p"}, {"sessionId", session}};
    };
    const fs::path history =
        home.write(".claude/history.jsonl",
                   jsonLines({historyLine("A", "prompt of A"), historyLine("B", "prompt of B")}));
    // Each rewrite is dated by the summary's length, so "Summary of C" gets +12 and "New summary
    // of C" gets +16, and the two writes never share a time.
    const auto writeIndex = [&](std::string_view summaryOfC) {
        home.write(
            ".claude/projects/p/sessions-index.json",
            writeJsonCompact(Json{{"entries", Json::array({{{"sessionId", "C"}, {"summary", summaryOfC}}})}}),
            kClaudeCodeFileTime + summaryOfC.size());
    };
    writeIndex("Summary of C");
    const SourceInstallation found = installation();
    // The desktop folder is taken from the installation's metadata, so the test writes where the
    // adapter looks.
    const fs::path desktop =
        fs::path(Json::parse(*found.metadataJSON)["desktopRoot"].get<std::string>()) / "claude-code-sessions";

    // Maps stable id to title for the conversations an import read again.
    const auto titles = [&](const SourceImportBatch& batch) {
        std::map<std::string, std::string> found;
        for (const auto& conversation : batch.conversations)
            found[conversation.stableID] = conversation.title;
        return found;
    };
    using Titles = std::map<std::string, std::string>;
    SourceImportBatch batch = import();
    EXPECT_EQ(
        titles(batch),
        (Titles{{"claude:A", "prompt of A"}, {"claude:B", "prompt of B"}, {"claude:C", "Summary of C"}}));
    batch = import(batch.cursor);
    // Transcripts and metadata files are all as they were.
    EXPECT_TRUE(batch.conversations.empty()) << "nothing changed";

    // Appends to the history without touching the transcripts; only B's entry in it changes.
    std::ofstream(history, std::ios::app) << historyLine("B", "later prompt of B").dump() << "\n";
    batch = import(batch.cursor);
    EXPECT_EQ(titles(batch), (Titles{{"claude:B", "later prompt of B"}})) << "a line appended to the history";
    EXPECT_EQ(batch.conversations[0].subtitle, "later prompt of B");

    writeIndex("New summary of C");
    batch = import(batch.cursor);
    EXPECT_EQ(titles(batch), (Titles{{"claude:C", "New summary of C"}})) << "the index rewritten";

    // home.write takes a path relative to the home, so the home's prefix is cut from the full
    // desktop path.
    home.write(
        (desktop / "local_1.json").string().substr(home.path("").string().size()),
        R"({"sessionId":"local_1","cliSessionId":"A","title":"Desktop title of A","cwd":"/desktop/a"})");
    batch = import(batch.cursor);
    EXPECT_EQ(titles(batch), (Titles{{"claude:A", "Desktop title of A"}})) << "a desktop entry added";
    EXPECT_EQ(batch.conversations[0].projectPath, "/desktop/a");

    // Removing the entry changes A's metadata again, so A is read again and falls back to the
    // history.
    fs::remove(desktop / "local_1.json");
    batch = import(batch.cursor);
    EXPECT_EQ(titles(batch), (Titles{{"claude:A", "prompt of A"}})) << "the desktop entry gone";

    // The history is rewritten shorter, so it cannot be read as an appended file and every session
    // is read again; B now has no history line and falls back to its first words.
    home.write(".claude/history.jsonl", jsonLines({historyLine("A", "prompt of A")}));
    batch = import(batch.cursor);
    EXPECT_EQ(titles(batch), (Titles{{"claude:A", "prompt of A"},
                                     {"claude:B", "first words of B"},
                                     {"claude:C", "New summary of C"}}))
        << "a history rewritten: every session is read again";
    batch = import(batch.cursor);
    EXPECT_TRUE(batch.conversations.empty()) << "nothing changed since";

    // With the index and desktop files as they were, a session read again whose cursor entries say
    // it had no entries there is not looked up in them; one whose transcript now names another
    // session is.
    home.write(
        ".claude/projects/p/sessions-index.json",
        writeJsonCompact(Json{{"entries", Json::array({{{"sessionId", "C"}, {"summary", "New summary of C"}},
                                                       {{"sessionId", "E"}, {"summary", "Summary of E"}}})}}),
        kClaudeCodeFileTime + 100);
    transcript("p/X.jsonl", {userLine("X", "1", "words of X", 1)});
    // Two imports in a row, so the index rewrite and the new X transcript are absorbed before the
    // checks below.
    batch = import(import(batch.cursor).cursor);
    EXPECT_TRUE(batch.conversations.empty()) << "settled";
    transcript("p/A.jsonl", {userLine("A", "1", "first words of A", 1), userLine("A", "2", "more", 2)},
               kClaudeCodeFileTime + 110);
    transcript("p/C.jsonl", {userLine("C", "1", "first words of C", 1), userLine("C", "2", "more", 2)},
               kClaudeCodeFileTime + 110);
    // X's transcript now names session E, so its conversation becomes claude:E and takes E's index
    // summary.
    transcript("p/X.jsonl", {userLine("E", "1", "words of X", 1)}, kClaudeCodeFileTime + 110);
    batch = import(batch.cursor);
    EXPECT_EQ(
        titles(batch),
        (Titles{{"claude:A", "prompt of A"}, {"claude:C", "New summary of C"}, {"claude:E", "Summary of E"}}))
        << "transcripts grown, and one that names another session";
}

// The prompt history's blob is named as before (the library then only dates it) while the file is
// the one the previous cursor describes: its size, last bytes and time. A history touched or grown,
// or described by a cursor of the earlier form without the file's time, is not, and the cursor then
// records it anew.
TEST_F(ClaudeCodeAdapterTest, TheHistoryBlobIsNamedAsBeforeOnlyWhileItsFileIsUnchanged) {
    transcript("p/A.jsonl", {userLine("A", "1", "words of A", 1)});
    const std::string line = "{\"display\":\"hi\",\"sessionId\":\"A\"}\n";
    const fs::path history = home.write(".claude/history.jsonl", line);
    // The id the history blob keeps when the sink is told it is unchanged.
    const std::set<std::string> asBefore = {installation().id + ":history"};
    // Streams into a fresh sink and returns it, so a test can read blobsAsBefore and
    // cursorAsBefore.
    const auto stream = [&](const std::optional<ImportCursor>& cursor) {
        testing::CollectingSink sink(installation());
        adapter.streamBatch(installation(), home.context(cursor), sink);
        return sink;
    };
    const auto first = stream(std::nullopt);
    // Without a cursor there is nothing to be as before.
    EXPECT_TRUE(first.blobsAsBefore.empty());
    EXPECT_FALSE(first.cursorAsBefore);
    const auto same = stream(first.batch.cursor);
    EXPECT_EQ(same.blobsAsBefore, asBefore);
    EXPECT_EQ(same.batch.cursor->payloadJSON, first.batch.cursor->payloadJSON);
    EXPECT_TRUE(same.cursorAsBefore) << "the library may leave the stored cursor as it is";

    // Same bytes, later time: the file counts as touched.
    home.write(".claude/history.jsonl", line, kClaudeCodeFileTime + 5);
    const auto touched = stream(same.batch.cursor);
    EXPECT_TRUE(touched.blobsAsBefore.empty());
    EXPECT_FALSE(touched.cursorAsBefore);
    EXPECT_TRUE(touched.batch.conversations.empty()) << "its lines are as they were";
    EXPECT_NE(touched.batch.cursor->payloadJSON, same.batch.cursor->payloadJSON);
    // Once the new time is recorded, the next import finds the history as before again.
    EXPECT_EQ(stream(touched.batch.cursor).blobsAsBefore, asBefore);

    // Makes a cursor of the earlier form from the touched one by dropping the trailing field of
    // the history's entry.
    ImportCursor earlierForm = *touched.batch.cursor;
    Json payload = Json::parse(earlierForm.payloadJSON);
    std::string& entry = payload[history.string()].get_ref<std::string&>();
    entry.resize(entry.rfind(' '));  // "<size> <digest>"
    earlierForm.payloadJSON = payload.dump();
    const auto fromEarlierForm = stream(earlierForm);
    EXPECT_TRUE(fromEarlierForm.blobsAsBefore.empty());
    EXPECT_TRUE(fromEarlierForm.batch.conversations.empty());
    // From the earlier form the cursor is written anew, equal to the one that names the time.
    EXPECT_EQ(fromEarlierForm.batch.cursor->payloadJSON, touched.batch.cursor->payloadJSON);

    // The history grows by one line with the same time, so only its size differs.
    home.write(".claude/history.jsonl", line + line, kClaudeCodeFileTime + 5);
    EXPECT_TRUE(stream(touched.batch.cursor).blobsAsBefore.empty()) << "a line appended";

    // Records the grown history; only the transcript changes after this point.
    const auto grown = stream(touched.batch.cursor);
    transcript("p/A.jsonl", {userLine("A", "1", "words of A", 1), userLine("A", "2", "more", 2)},
               kClaudeCodeFileTime + 10);
    EXPECT_FALSE(stream(grown.batch.cursor).cursorAsBefore) << "a transcript grown";
}

// A history whose time and size are those the previous cursor names is not read whole: its blob
// comes without content, to be read only if the library lost it, and a session read again finds its
// fields in the file line by line. A history touched, grown or rewritten shorter is read whole.
TEST_F(ClaudeCodeAdapterTest, TheHistoryIsReadWholeOnlyWhenItsFileChanged) {
    transcript("p/A.jsonl", {userLine("A", "1", "words of A", 1)});
    transcript("p/B.jsonl", {userLine("B", "1", "words of B", 1)});
    // Returns a dumped history line with its newline, so file contents can be built by joining
    // lines.
    const auto historyLine = [](std::string_view session, std::string_view display) {
        return Json{{"display", display}, {"sessionId", session}}.dump() + "\n";
    };
    const std::string lineA = historyLine("A", "prompt of A"), lineB = historyLine("B", "prompt of B");
    home.write(".claude/history.jsonl", lineA + lineB, kClaudeCodeFileTime);
    const std::string blobID = installation().id + ":history";
    // Pairs the sink with the history's content when it came with the blob rather than through a
    // loader.
    struct Streamed {
        testing::CollectingSink sink;
        std::optional<std::string> historyRead;  // the blob's content, when the history was read
    };
    const auto stream = [&](const std::optional<ImportCursor>& cursor) {
        Streamed streamed{testing::CollectingSink(installation()), std::nullopt};
        adapter.streamBatch(installation(), home.context(cursor), streamed.sink);
        for (const RawSourceBlob& blob : streamed.sink.batch.rawBlobs) {
            if (blob.id != blobID) continue;
            // Exactly one of the two holds for the history blob: a loader or non-empty content.
            EXPECT_NE(streamed.sink.blobContentLoaders.count(blobID) > 0, !blob.content.empty())
                << "a blob comes with its content or with its reader";
            if (!streamed.sink.blobContentLoaders.count(blobID)) streamed.historyRead = blob.content;
        }
        return streamed;
    };
    const auto sessionsRead = [](const Streamed& streamed) { return conversationIDs(streamed.sink.batch); };

    auto last = stream(std::nullopt);
    // The first import has no cursor, so the history is read whole.
    EXPECT_EQ(last.historyRead, lineA + lineB);
    auto same = stream(last.sink.batch.cursor);
    EXPECT_EQ(same.historyRead, std::nullopt) << "nothing changed: not read";
    EXPECT_EQ(same.sink.blobsAsBefore, std::set<std::string>{blobID});
    // Calling the loader reads the file as it is now.
    EXPECT_EQ(same.sink.blobContentLoaders.at(blobID)(), lineA + lineB) << "read on demand";
    EXPECT_EQ(same.sink.batch.cursor->payloadJSON, last.sink.batch.cursor->payloadJSON);

    // Rewritten in place with the same size and time: taken for the text read before, as a
    // transcript of the same time and size is.
    std::string sameSize = lineA + lineB;
    // Replaces one character with another so the size stays the same.
    sameSize[sameSize.find("prompt of B")] = 'P';
    home.write(".claude/history.jsonl", sameSize, kClaudeCodeFileTime);
    // Same time and size, so the in-place rewrite is not noticed and the history is not read.
    EXPECT_EQ(stream(same.sink.batch.cursor).historyRead, std::nullopt);

    struct Case {
        const char* change;
        std::string text;
        double time;
        std::vector<std::string> sessionsRead;
    };
    // touched: read whole, but no session's lines changed; a line appended: only A's last line
    // changed; rewritten shorter: both sessions are read again.
    const std::vector<Case> cases = {
        {"touched", lineA + lineB, kClaudeCodeFileTime + 5, {}},
        {"a line appended", lineA + lineB + lineA, kClaudeCodeFileTime + 5, {"claude:A"}},
        {"rewritten shorter", lineB, kClaudeCodeFileTime + 10, {"claude:A", "claude:B"}},
    };
    for (const Case& change : cases) {
        home.write(".claude/history.jsonl", change.text, change.time);
        // Each case starts from the cursor of the previous case's settled import, since same is
        // reassigned below.
        last = stream(same.sink.batch.cursor);
        EXPECT_EQ(last.historyRead, change.text) << change.change;
        EXPECT_EQ(sessionsRead(last), change.sessionsRead) << change.change;
        same = stream(last.sink.batch.cursor);
        EXPECT_EQ(same.historyRead, std::nullopt) << change.change << ", then nothing";
        EXPECT_TRUE(same.sink.batch.conversations.empty()) << change.change << ", then nothing";
    }

    // Only B's transcript grows; the history stays as the last case wrote it.
    transcript("p/B.jsonl", {userLine("B", "1", "words of B", 1), userLine("B", "2", "more", 2)},
               kClaudeCodeFileTime + 20);
    const auto grown = stream(same.sink.batch.cursor);
    EXPECT_EQ(grown.historyRead, std::nullopt) << "the session read again looks its fields up in the file";
    EXPECT_EQ(grown.sink.batch.conversations.at(0).subtitle, "prompt of B");
    EXPECT_EQ(grown.sink.blobsAsBefore, std::set<std::string>{blobID}) << "the file is as before";
    // The last case left the history as lineB alone, so the loader returns that.
    EXPECT_EQ(grown.sink.blobContentLoaders.at(blobID)(), lineB);
    EXPECT_EQ(stream(grown.sink.batch.cursor).sink.batch.cursor->payloadJSON,
              grown.sink.batch.cursor->payloadJSON)
        << "the cursor names the history as before";
}

// After a few changes the cursor is the previous one with those entries written again: the same
// text as a cursor written whole, which the same import makes from a previous cursor in another
// form ("/" not escaped: it reads the same). Entries added or removed have it written whole.
TEST_F(ClaudeCodeAdapterTest, ACursorEditedForAFewChangesIsTheCursorWrittenWhole) {
    copyFixtureStore();
    // Dumps an index with one entry for the notes session, so a rewrite changes only that
    // session's summary.
    const auto indexEntries = [](std::string_view summary) {
        return Json{{"entries", Json::array({{{"sessionId", kNotesSession}, {"summary", summary}}})}}.dump();
    };
    home.write(".claude/projects/-work-notes/sessions-index.json", indexEntries("notes"),
               kClaudeCodeFileTime);
    std::optional<ImportCursor> cursor = import().cursor;
    const fs::path demo = home.path(".claude/projects/-work-demo/" + std::string(kDemoSession) + ".jsonl");
    // Appends one line and sets the file's time, so the cursor sees both a new size and a new
    // time.
    const auto append = [](const fs::path& file, const Json& line, double time) {
        std::ofstream(file, std::ios::app) << line.dump() << "\n";
        testing::setModificationTime(file, time);
    };
    // Three in-place changes, then one transcript added and one removed; each step runs against
    // the cursor the previous step left.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a line appended to a transcript",
         [&] { append(demo, userLine(kDemoSession, "new-1", "more", 1), kClaudeCodeFileTime + 10); }},
        {"a line appended to the history",
         [&] {
             append(home.path(".claude/history.jsonl"),
                    Json{{"display", "again"}, {"sessionId", kNotesSession}}, kClaudeCodeFileTime + 20);
         }},
        {"an index entry changed",
         [&] {
             home.write(".claude/projects/-work-notes/sessions-index.json", indexEntries("renamed"),
                        kClaudeCodeFileTime + 30);
         }},
        {"a transcript added", [&] { transcript("-work-new/n.jsonl", {userLine("n", "1", "new", 1)}); }},
        {"a transcript removed", [&] { fs::remove(demo); }},
    };
    for (const auto& [change, make] : changes) {
        make();
        // Re-serializes the payload so its text differs from the stored one while reading the
        // same.
        ImportCursor otherForm = *cursor;
        otherForm.payloadJSON = Json::parse(cursor->payloadJSON).dump();
        // Imports from the stored cursor and from the re-serialized one against the same files.
        const SourceImportBatch edited = import(cursor), whole = import(otherForm);
        ASSERT_TRUE(edited.cursor && whole.cursor) << change;
        // Every change has to reach the cursor.
        EXPECT_NE(edited.cursor->payloadJSON, cursor->payloadJSON) << change;
        EXPECT_EQ(edited.cursor->payloadJSON, whole.cursor->payloadJSON) << change;
        // The next change builds on the edited cursor, so the edits add up.
        cursor = edited.cursor;
    }
}

// A cursor read from the library while the store is scanned counts as one given up front.
TEST_F(ClaudeCodeAdapterTest, ACursorReadWhileScanningCountsAsOneGiven) {
    transcript("p/A.jsonl", {userLine("A", "1", "words of A", 1)});
    // Guards the premise: this adapter reads its cursor while scanning.
    ASSERT_TRUE(adapter.readsCursorWhileScanning());
    testing::CollectingSink first(installation());
    // An import with no cursor records A.
    adapter.streamBatch(installation(), home.context(), first);
    int reads = 0;
    SourceImportContext late = home.context();
    // Counts the reads and hands back the cursor the first import wrote.
    late.readCursor = [&] {
        ++reads;
        return first.batch.cursor;
    };
    testing::CollectingSink again(installation());
    adapter.streamBatch(installation(), late, again);
    // The cursor is read exactly once during the scan.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(again.batch.conversations.empty());
    EXPECT_EQ(again.batch.retainedConversationIDs, std::set<std::string>{"claude:A"});
    // The cursor read late still lets the sink be told the cursor is as before.
    EXPECT_TRUE(again.cursorAsBefore);
}

// A line as a current Claude Code (2.1) writes it: dated in ISO form, with its session, folder,
// version and branch.
Json currentLine(std::string_view type, std::string_view session, std::string_view uuid, Json content,
                 std::string_view timestamp) {
    // Carries the fields a current line has besides its message: folder, session, version, branch
    // and side-chain mark.
    return Json{{"parentUuid", nullptr},  {"isSidechain", false},
                {"userType", "external"}, {"entrypoint", "cli"},
                {"cwd", "/home/dev/app"}, {"sessionId", session},
                {"version", "2.1.114"},   {"gitBranch", "main"},
                {"type", type},           {"message", {{"role", type}, {"content", std::move(content)}}},
                {"uuid", uuid},           {"timestamp", timestamp}};
}

// An assistant line whose content is an array holding one text block.
Json currentAnswer(std::string_view session, std::string_view uuid, std::string_view text,
                   std::string_view timestamp) {
    return currentLine("assistant", session, uuid, Json::array({{{"type", "text"}, {"text", text}}}),
                       timestamp);
}

// One prompt history line in the shape rows use, with a fixed project and an empty pasted-contents
// object.
Json historyLine(std::string_view display, double timestamp, std::string_view session) {
    return Json{{"display", display},
                {"pastedContents", Json::object()},
                {"timestamp", timestamp},
                {"project", "/home/dev/app"},
                {"sessionId", session}};
}

// A two-pixel PNG as Claude Code keeps a pasted picture: base64 in an image block.
constexpr std::string_view kPastedPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";

// Real files as they are, row by row: each row writes a session shaped like the files a current
// Claude Code leaves, and says what a person recognises in it.
TEST_F(ClaudeCodeAdapterTest, RealFilesReadAsTheyAre) {
    // A row's check receives the whole batch and its conversation's id.
    struct Row {
        std::string name;
        std::string session;
        std::vector<Json> lines;
        std::function<void(const SourceImportBatch&, const std::string& id)> check;
    };
    // An image block as the transcript stores it, with the PNG's base64 text as its data.
    const Json imageBlock{
        {"type", "image"},
        {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", kPastedPNG}}}};
    // Rows share one history file, written after them; T and X depend on its lines.
    const std::vector<Row> rows = {
        {"a session's last typed lines are slash commands: the title is the last line typed before",
         "T",
         {currentLine("user", "T", "t1", "fix the parser", "2026-04-18T15:00:00.000Z"),
          currentAnswer("T", "t2", "Done.", "2026-04-18T15:00:05.000Z")},
         [](const SourceImportBatch& batch, const std::string& id) {
             // The history's last lines for T are slash commands, so the title comes from the last
             // line typed before them.
             EXPECT_EQ(findConversation(batch, id)->title, "fix the parser");
             EXPECT_EQ(findConversation(batch, id)->subtitle, "/model deepseek-chat")
                 << "the subtitle is the last line, whatever it is";
         }},
        {"a session whose typed lines are all slash commands takes its title from its transcript",
         "X",
         {currentLine("user", "X", "x1", "hello there", "2026-04-18T16:00:00.000Z")},
         [](const SourceImportBatch& batch, const std::string& id) {
             // X's only history line is /exit, so its title comes from the transcript's first
             // words.
             EXPECT_EQ(findConversation(batch, id)->title, "hello there");
         }},
        {"dates come from the lines, not from the file's time",
         "D",
         {currentLine("user", "D", "d1", "first", "2026-04-18T15:00:00.000Z"),
          currentAnswer("D", "d2", "last", "2026-04-18T15:09:30.093Z")},
         [](const SourceImportBatch& batch, const std::string& id) {
             const ConversationRecord& conversation = *findConversation(batch, id);
             // createdAt is the first line's time, 1776524400.0, not the file's.
             EXPECT_EQ(conversation.createdAt, 1776524400.0);
             EXPECT_DOUBLE_EQ(conversation.updatedAt, 1776524970.093) << "the last message's date";
         }},
        {"the lines Claude Code writes around a local command are activity, not the person's words",
         "L",
         {currentLine("user", "L", "l1", "please build", "2026-04-18T15:00:00.000Z"),
          [] {
              // A meta caveat line built inline so isMeta can be set.
              Json caveat = currentLine("user", "L", "l2",
                                        "<local-command-caveat>Caveat: The messages below were generated by "
                                        "the user while running local commands.</local-command-caveat>",
                                        "2026-04-18T15:09:30.093Z");
              caveat["isMeta"] = true;
              return caveat;
          }(),
          currentLine(
              "user", "L", "l3",
              "<command-name>/exit</command-name>\n            <command-message>exit</command-message>\n"
              "            <command-args></command-args>",
              "2026-04-18T15:09:30.093Z"),
          currentLine("user", "L", "l4", "<local-command-stdout>See ya!</local-command-stdout>",
                      "2026-04-18T15:09:30.093Z")},
         [](const SourceImportBatch& batch, const std::string& id) {
             std::vector<std::optional<std::string>> kinds;
             for (const MessageRecord& message : messagesOf(batch, id))
                 kinds.push_back(activityKind(message));
             // The typed request is dialogue; the caveat, the command and its output are marked as
             // setup activity.
             EXPECT_EQ(kinds,
                       (std::vector<std::optional<std::string>>{std::nullopt, "setup", "setup", "setup"}));
             EXPECT_EQ(findConversation(batch, id)->title, "please build");
         }},
        {"a pasted picture is no text: its message says it is an image and keeps the picture in its JSON",
         "I",
         {currentLine("user", "I", "i1",
                      Json::array({imageBlock, {{"type", "text"}, {"text", "what is in this picture?"}}}),
                      "2026-04-18T15:00:00.000Z"),
          currentAnswer("I", "i2", "A green pixel.", "2026-04-18T15:00:05.000Z"),
          currentLine("user", "I", "i3", Json::array({imageBlock}), "2026-04-18T15:01:00.000Z")},
         [](const SourceImportBatch& batch, const std::string& id) {
             const auto messages = messagesOf(batch, id);
             // An image block becomes its own "[Image]" message, before the text block of the same
             // line.
             EXPECT_EQ(textsOf(messages), (std::vector<std::string>{"[Image]", "what is in this picture?",
                                                                    "A green pixel.", "[Image]"}));
             ASSERT_FALSE(messages.empty());
             // The first message's raw JSON still carries the image's base64 text.
             EXPECT_EQ(ImagePayloads::payloadTexts(*messages[0].rawJSON),
                       std::vector<std::string>{std::string(kPastedPNG)})
                 << "the picture stays in its JSON";
             // The title skips the image and takes the typed question.
             EXPECT_EQ(findConversation(batch, id)->title, "what is in this picture?");
             // The last message is an image only, so the preview reads "[Image]".
             EXPECT_EQ(findConversation(batch, id)->lastMessagePreview, "[Image]");
         }},
    };
    // Each row's session lives in its own transcript in one project folder.
    for (const Row& row : rows) transcript("-home-dev-app/" + row.session + ".jsonl", row.lines);
    home.write(".claude/history.jsonl", jsonLines({historyLine("fix the parser", 1776524400000, "T"),
                                                   historyLine("/model", 1776524410000, "T"),
                                                   historyLine("/model deepseek-chat", 1776524420000, "T"),
                                                   historyLine("/exit", 1776528000000, "X")}));

    const SourceImportBatch batch = import();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stops the row when its conversation is missing, so check can dereference it.
        ASSERT_NE(findConversation(batch, "claude:" + row.session), nullptr);
        row.check(batch, "claude:" + row.session);
    }

    // A home copied without its files' times reads the same dates.
    for (const auto& entry : fs::recursive_directory_iterator(home.path(".claude"))) {
        if (entry.is_regular_file()) testing::setModificationTime(entry.path(), kClaudeCodeFileTime + 86400);
    }
    const SourceImportBatch copied = import();
    // Conversations and messages are compared by position, so both imports have to list them in
    // the same order.
    ASSERT_EQ(copied.conversations.size(), batch.conversations.size());
    for (std::size_t i = 0; i < batch.conversations.size(); ++i) {
        SCOPED_TRACE(batch.conversations[i].stableID);
        EXPECT_EQ(copied.conversations[i].createdAt, batch.conversations[i].createdAt);
        EXPECT_EQ(copied.conversations[i].updatedAt, batch.conversations[i].updatedAt);
    }
    ASSERT_EQ(copied.messages.size(), batch.messages.size());
    for (std::size_t i = 0; i < batch.messages.size(); ++i)
        EXPECT_EQ(copied.messages[i].createdAt, batch.messages[i].createdAt) << batch.messages[i].stableID;
}

TEST_F(ClaudeCodeAdapterTest, AnArchivedLineHidesItsConversation) {
    // Only the second line carries the archived mark.
    Json archived = assistantLine("A", "2", "bye", 2);
    archived["isArchived"] = true;
    transcript("p/a.jsonl", {userLine("A", "1", "hi", 1), archived});
    // One archived line hides the whole conversation.
    EXPECT_TRUE(import().conversations[0].isHidden);
}

// Files written by other tools: whatever is wrong with a line or a file, the rest still imports.
TEST_F(ClaudeCodeAdapterTest, HostileTranscriptsNeverStopTheImport) {
    // One valid line, then junk of several kinds, then another valid line for the same session.
    const std::string good = userLine("G", "1", "good line", 1).dump() + "\n";
    // 20000 brackets deep.
    std::string deep = std::string(20000, '[') + std::string(20000, ']');
    // A line with a byte that is not UTF-8, an array line and a truncated final line, all around
    // two valid lines.
    home.write(".claude/projects/p/hostile.jsonl",
               good + deep + "\n" + "{\"type\":\"user\",\"message\":{\"content\":\"bad \xff byte\"}}\n" +
                   "[1,2]\n" + assistantLine("G", "2", "after the junk", 2).dump() + "\n" +
                   "{\"type\":\"user\",\"message\":{\"content\":\"truncat");
    // A file of binary bytes holding one newline.
    home.write(".claude/projects/p/binary.jsonl", std::string("\x00\x01\x02\xff\xfe\n\x89PNG", 10));
    // A valid file whose last line has no newline.
    home.write(".claude/projects/p/ok.jsonl", userLine("OK", "1", "still here", 1).dump());

    const SourceImportBatch batch = import();
    // The binary file still gives a conversation, named by its file and without messages.
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>({"claude:binary", "claude:G", "claude:OK"}));
    EXPECT_EQ(textsOf(messagesOf(batch, "claude:G")),
              std::vector<std::string>({"good line", "after the junk"}));
    EXPECT_EQ(findConversation(batch, "claude:binary")->messageCount, 0);
    for (const auto& blob : batch.rawBlobs) {
        // Only the hostile file's blob is checked; its invalid byte empties the blob while its
        // lines still import.
        if (blob.sourcePath.ends_with("hostile.jsonl")) {
            EXPECT_EQ(blob.content, "") << "not UTF-8 as a whole";
        }
    }
}

TEST_F(ClaudeCodeAdapterTest, ALineBeyondTheCapIsSkippedWithoutLosingTheOthers) {
    // One line longer than the reader's per-line limit by 16 bytes plus framing.
    const std::string huge = "{\"type\":\"user\",\"message\":{\"content\":\"" +
                             std::string(JSONLineReader::kMaximumJSONLineBytes + 16, 'z') + "\"}}\n";
    home.write(".claude/projects/p/big.jsonl", userLine("B", "1", "before", 1).dump() + "\n" + huge +
                                                   assistantLine("B", "2", "after", 2).dump() + "\n");
    const SourceImportBatch batch = import();
    // The oversized line is dropped and the lines on either side of it still arrive in order.
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>({"before", "after"}));
}

// Keeps each streamed conversation as given.
struct KeepingSink final : ImportBatchSink {
    void conversation(ImportedConversation given) override { kept.push_back(std::move(given)); }
    void finish(ImportBatchEnd) override {}
    void wholeBatch(SourceImportBatch) override { ADD_FAILURE() << "streamed expected"; }
    std::vector<ImportedConversation> kept;
};

// The facts drawn from what was parsed while reading equal those drawn by parsing the records
// again, in every case where the two could part: string and array content, tool and thinking items,
// array lines, prompts under prompt keys in several files and a system message, a tool message before
// any tool name, documents held in strings, lines broken or not at U+2028, a line repeated in a
// session's second transcript, and a file whose blob is dropped for a byte that is not UTF-8.
TEST_F(ClaudeCodeAdapterTest, FactsFromTheReadEqualFactsFromTheRecords) {
    // One assistant line mixing a thinking item, a tool call whose input reads like a slash
    // command, and a bare string element, with a model and a fractional token count.
    Json toolUse = assistantLine("S", "3", "", 3);
    toolUse["message"]["content"] = Json::array(
        {{{"type", "thinking"}, {"thinking", "hmm /deploy"}},
         {{"type", "tool_use"}, {"name", "mcp__files__read"}, {"input", {{"command", "/review now"}}}},
         "plain element"});
    toolUse["message"]["model"] = "claude-opus-4-1";
    toolUse["message"]["usage"] = {{"input_tokens", 120}, {"output_tokens", 30.5}};
    // A tool result whose content is JSON inside a string, placed first so it comes before any
    // tool name.
    Json toolResult = userLine("S", "2", "", 2);
    toolResult["message"]["content"] = Json::array(
        {{{"type", "tool_result"}, {"content", "{\"tool_name\":\"Inner\",\"cost_usd\":\"0.25\"}"}}});
    // A prompt given under prompt keys on a user line.
    Json prompted = userLine("S", "4", "with a prompt", 4);
    prompted["system"] = {{"text", "You are terse."}, {"instructions", "Be brief."}};
    // A message whose role is system, with the same text as the prompt above.
    Json systemMessage = userLine("S", "5", "You are terse.", 5);
    systemMessage["message"]["role"] = "system";
    // The UTF-8 bytes of U+2028.
    const std::string lineSeparator = "\xE2\x80\xA8";
    // A JSON line followed on the same physical line by the separator and a second object holding
    // a prompt.
    const std::string brokenAtSeparator = userLine("S", "6", "first half", 6).dump() + lineSeparator +
                                          Json{{"system", "Another prompt"}}.dump();
    // The separator's raw bytes stay inside the text string instead of an escape.
    const std::string separatorInString =
        userLine("S", "7", "a" + lineSeparator + "b", 7).dump(-1, ' ', false);
    // S's first transcript, with an array line and the two separator cases after the ordinary
    // lines.
    home.write(".claude/projects/p/S.jsonl",
               jsonLines({toolResult, userLine("S", "1", "run /build please", 1), toolUse, prompted,
                          systemMessage}) +
                   "[{\"hook_name\":\"pre\",\"type\":\"hook_progress\"}]\n" + brokenAtSeparator + "\n" +
                   separatorInString + "\n");
    // A second transcript repeats S's first user line and gives the prompt as a plain string.
    Json again = prompted;
    again["system"] = "Second file prompt";
    transcript("p/S-resumed.jsonl",
               {userLine("S", "1", "run /build please", 1), again, assistantLine("S", "8", "done", 8)});
    // T's last line has a byte that is not UTF-8, so its blob is dropped while its lines are read.
    home.write(".claude/projects/p/T.jsonl",
               jsonLines({userLine("T", "1", "use the lint skill", 1), toolUse,
                          userLine("T", "4", "<command-name>/exit</command-name>", 4)}) +
                   "{\"type\":\"user\",\"message\":{\"content\":\"bad \xff byte\"}}\n");

    KeepingSink sink;
    adapter.streamBatch(installation(), home.context(std::nullopt), sink);
    // Two sessions: S, from two transcripts, and T.
    ASSERT_EQ(sink.kept.size(), 2u);
    for (ImportedConversation& conversation : sink.kept) {
        ASSERT_TRUE(conversation.observations.has_value());
        std::vector<const MessageRecord*> messages;
        for (const auto& message : conversation.messages) messages.push_back(&message);
        std::vector<const RawSourceBlob*> blobs;
        for (const auto& blob : conversation.rawBlobs) blobs.push_back(&blob);
        // Facts drawn by parsing the records and blobs again.
        const auto parsed = AnalyticsFactExtractor::extractFacts(conversation.conversation, messages, blobs);
        // Facts drawn from what the adapter noted while reading; the observations are moved out
        // after the parse above has used the records.
        const auto observed = AnalyticsFactExtractor::extractFacts(conversation.conversation, messages,
                                                                   std::move(*conversation.observations));
        // More than six facts per session, so the equality below covers more than a few.
        EXPECT_GT(parsed.size(), 6u) << conversation.conversation.stableID;
        EXPECT_EQ(observed, parsed) << conversation.conversation.stableID;
    }
}

}  // namespace
}  // namespace tolva
