// The incremental import of a store of session files, with a source whose files name the
// conversations they hold: "a,b" gives the conversations "t:a" and "t:b", each with one message and
// one blob; "a!" gives "t:a" without a blob; an empty file gives nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::conversationIDs;

// Every file is written with this modification time unless a test passes another; adding seconds
// to it marks a file as changed.
constexpr double kSessionLogFileTime = 1750000000;

// Splits at every comma and keeps empty pieces: "x,,y" gives x, an empty piece and y, and an empty
// text gives one empty piece, which readFile skips.
std::vector<std::string> commaSeparated(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
        pieces.push_back(text.substr(start, comma - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

class SessionLogSupportTest : public ::testing::Test {
protected:
    SessionLogSupportTest() {
        // The cursor key, empty-note prefix and message set here are what the tests later find in
        // the cursor and diagnostics. Reads go through readFile so that each file read is
        // recorded.
        installation.id = "t:" + home.home.string();
        source.cursorKey = "test-files";
        source.emptyPrefix = "test-empty-";
        source.emptyMessage = "Nothing here.";
        source.read = [this](const fs::path& file, SourceImportBatch& part) { return readFile(file, part); };
    }

    fs::path write(std::string_view name, std::string_view content, double modified = kSessionLogFileTime) {
        return home.write(name, content, modified);
    }

    std::vector<fs::path> files() const {
        // Every file under the home is passed to each import unfiltered, so removed files drop out
        // of the list and new ones join it.
        return FileScanner::recursiveFiles(home.home.path(), [](const fs::path&) { return true; });
    }

    SourceImportBatch import(std::optional<ImportCursor> cursor = std::nullopt) {
        // Clearing reads first makes readNames describe this import only.
        reads.clear();
        return SessionLogSupport::importSessionFiles(installation, cursor, files(), source);
    }

    std::vector<std::string> readNames() const {
        std::vector<std::string> names;
        for (const fs::path& file : reads) names.push_back(file.filename().string());
        // Sorted so that the expectations do not depend on the order in which files are read.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::set<std::string> ids(const SourceImportBatch& batch) {
        const auto list = conversationIDs(batch);
        return {list.begin(), list.end()};
    }

    // A file holding "?" stands for one that cannot be read now.
    SessionLogSupport::FileRead readFile(const fs::path& file, SourceImportBatch& part) {
        reads.push_back(file);
        std::ifstream stream(file);
        const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (content == "?") {
            // The warning's id joins the given prefix with the file path, as the kept-file test
            // checks.
            part.diagnostics.push_back(
                SessionLogSupport::keptFileWarning("test-kept-", installation.id, file, "it is unreadable"));
            return SessionLogSupport::FileRead::kept;
        }
        // Each non-empty piece becomes one conversation with one message. A trailing '!' is cut
        // from the id and leaves the conversation without a blob, and every blob carries the
        // file's whole content.
        for (const std::string& piece : commaSeparated(content)) {
            if (piece.empty()) continue;
            const bool withoutBlob = piece.ends_with('!');
            const std::string id = "t:" + (withoutBlob ? piece.substr(0, piece.size() - 1) : piece);
            ConversationRecord conversation;
            conversation.stableID = id;
            conversation.installationID = installation.id;
            conversation.title = file.filename().string();
            conversation.updatedAt = kSessionLogFileTime;
            conversation.messageCount = 1;
            part.conversations.push_back(conversation);
            MessageRecord message;
            message.stableID = id + ":message:0";
            message.conversationID = id;
            message.text = file.filename().string();
            part.messages.push_back(message);
            if (!withoutBlob) {
                part.rawBlobs.push_back(
                    {id + ":blob", installation.id, id, "test", file.string(), content, kSessionLogFileTime});
            }
        }
        // An empty file also counts as read, though it gives nothing.
        return SessionLogSupport::FileRead::read;
    }

    testing::AdapterHome home;
    SourceInstallation installation;
    SessionLogSupport::SessionFileSource source;
    // Every file passed to readFile since the last import call, in call order.
    std::vector<fs::path> reads;
};

TEST_F(SessionLogSupportTest, FirstImportReadsEveryFileAndRecordsItsFingerprintAndConversations) {
    const fs::path a = write("a", "x,y");
    write("b", "z");
    const SourceImportBatch batch = import();
    EXPECT_EQ(readNames(), std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(ids(batch), std::set<std::string>({"t:x", "t:y", "t:z"}));
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    EXPECT_TRUE(batch.diagnostics.empty());
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "test-files");
    EXPECT_EQ(batch.cursor->installationID, installation.id);
    const Json payload = Json::parse(batch.cursor->payloadJSON);
    EXPECT_EQ(payload["files"].size(), 2u);
    // The cursor payload maps each file path to the conversations it gave and to its fingerprint,
    // computed as FileFingerprint::fileFingerprintMap does.
    EXPECT_EQ(payload["files"][a.string()],
              (Json{{"conversations", {"t:x", "t:y"}},
                    {"fingerprint", FileFingerprint::fileFingerprintMap({a}, true).at(a.string())}}));
}

TEST_F(SessionLogSupportTest, UnchangedFilesAreRetainedWithoutBeingRead) {
    write("a", "x,y");
    write("b", "z");
    const SourceImportBatch first = import();
    // Passing the first cursor back unchanged is what lets every file match its recorded
    // fingerprint.
    const SourceImportBatch second = import(first.cursor);
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(second.conversations.empty());
    EXPECT_TRUE(second.messages.empty());
    EXPECT_TRUE(second.rawBlobs.empty());
    EXPECT_EQ(second.retainedConversationIDs, std::set<std::string>({"t:x", "t:y", "t:z"}));
    EXPECT_TRUE(second.diagnostics.empty()) << "retained conversations are no empty store";
    EXPECT_EQ(Json::parse(second.cursor->payloadJSON), Json::parse(first.cursor->payloadJSON));
}

TEST_F(SessionLogSupportTest, ChangedNewAndVanishedFiles) {
    write("a", "x");
    const fs::path b = write("b", "y");
    const fs::path c = write("c", "z");
    const auto cursor = import().cursor;

    // b gets a later time and new content, c disappears and d is new, while a keeps its
    // fingerprint.
    write("b", "y,w", kSessionLogFileTime + 1);
    fs::remove(c);
    write("d", "v");
    const SourceImportBatch batch = import(cursor);
    EXPECT_EQ(readNames(), std::vector<std::string>({"b", "d"}));
    EXPECT_EQ(ids(batch), std::set<std::string>({"t:y", "t:w", "t:v"}));
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"t:x"}))
        << "the vanished file's conversation is neither built nor retained";
    EXPECT_FALSE(Json::parse(batch.cursor->payloadJSON)["files"].contains(c.string()));

    // Same size, other time: a change too.
    write("b", "y,w", kSessionLogFileTime + 2);
    // Only b is rebuilt, and both of its conversations come back.
    EXPECT_EQ(ids(import(batch.cursor)), std::set<std::string>({"t:y", "t:w"}));
}

// A conversation that several files hold is merged from all of them by the library, so they are
// read together whenever one of them is, and when one stops holding it.
TEST_F(SessionLogSupportTest, FilesSharingAConversationAreReadTogether) {
    // a and b share x, b and c share y, and d stands alone with z.
    write("a", "x");
    write("b", "x,y");
    write("c", "y");
    write("d", "z");
    const auto cursor = import().cursor;

    write("a", "x", kSessionLogFileTime + 1);
    // Touching a affects x, which pulls in b, whose y pulls in c. d is untouched, so z is
    // retained.
    SourceImportBatch batch = import(cursor);
    EXPECT_EQ(readNames(), std::vector<std::string>({"a", "b", "c"})) << "x, then y through b";
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"t:z"}));

    // a now holds q instead of x, but its recorded x still pulls in b, and b pulls in c.
    write("a", "q", kSessionLogFileTime + 2);
    batch = import(batch.cursor);
    EXPECT_EQ(readNames(), std::vector<std::string>({"a", "b", "c"})) << "a gave x before";
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"t:z"}));

    // Removing c affects its recorded y, which pulls in b. The new e holds z, which pulls in d,
    // leaving only a's q retained.
    fs::remove(home.path("c"));
    write("e", "z");
    batch = import(batch.cursor);
    EXPECT_EQ(readNames(), std::vector<std::string>({"b", "d", "e"}))
        << "the vanished c gave y; the new e gives z";
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"t:q"}));
    EXPECT_EQ(batch.messages.size(), 4u) << "both copies of x and of z go to the library to be merged";
}

TEST_F(SessionLogSupportTest, FilesThatGaveNothingOrArePassedOverAreNeverRetained) {
    write("empty", "");
    write("a", "x");
    write("b", "y");
    // b is passed over: it is never read, yet the cursor below still lists it.
    source.isPassedOver = [](const fs::path& file) { return file.filename() == "b"; };
    const auto cursor = import().cursor;
    EXPECT_EQ(readNames(), std::vector<std::string>({"a", "empty"}));
    EXPECT_TRUE(Json::parse(cursor->payloadJSON)["files"].contains(home.path("b").string()));

    // a is retained by fingerprint, the empty file is read again because it gave nothing, and b
    // stays unread.
    SourceImportBatch batch = import(cursor);
    EXPECT_EQ(readNames(), std::vector<std::string>({"empty"})) << "it may have become readable";
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"t:x"}));

    // A file that gave conversations and is now passed over gives them up, unread.
    source.isPassedOver = [](const fs::path& file) { return file.filename() != "empty"; };
    // With only the empty file left readable, nothing is built or retained. The source's
    // empty-store note therefore appears with info severity and an id made of the prefix and the
    // installation id.
    batch = import(cursor);
    EXPECT_EQ(readNames(), std::vector<std::string>({"empty"}));
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "test-empty-" + installation.id);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::info);
    EXPECT_EQ(batch.diagnostics[0].message, "Nothing here.");
}

// A stored blob goes only when the batch names its conversation in a blob of its own or retains
// nothing; a rebuilt conversation without a blob therefore takes a whole read.
TEST_F(SessionLogSupportTest, AConversationLosingItsBlobTakesAWholeRead) {
    write("a", "x");
    write("b", "y");
    const auto cursor = import().cursor;
    // Rewriting a as "x!" rebuilds x without a blob, so y is rebuilt from a read too and nothing
    // is retained; the single blob is y's.
    write("a", "x!", kSessionLogFileTime + 1);
    const SourceImportBatch batch = import(cursor);
    EXPECT_EQ(ids(batch), std::set<std::string>({"t:x", "t:y"}));
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    EXPECT_EQ(batch.rawBlobs.size(), 1u);
}

TEST_F(SessionLogSupportTest, ACursorOfAnotherKeyOrShapeCountsAsAbsent) {
    write("a", "x");
    const ImportCursor cursor = *import().cursor;
    // A different key, an empty object, a bare-string entry, conversation ids that are not
    // strings, and text that is not JSON each make the import ignore the cursor and read a again.
    for (const auto& [key, payload] : std::vector<std::pair<std::string, std::string>>{
             {"other", cursor.payloadJSON},
             {"test-files", "{}"},
             {"test-files", R"({"files":{"/a":"1.0:1"}})"},
             {"test-files", R"({"files":{"/a":{"fingerprint":"1.0:1","conversations":[1]}}})"},
             {"test-files", "not json"}}) {
        ImportCursor changed = cursor;
        changed.cursorKey = key;
        changed.payloadJSON = payload;
        EXPECT_EQ(ids(import(changed)), std::set<std::string>({"t:x"})) << key << " " << payload;
    }
}

// The fingerprint is taken before the file is read: a line written during the read is read at the
// next import.
TEST_F(SessionLogSupportTest, AChangeDuringTheReadIsSeenNextTime) {
    const fs::path a = write("a", "x");
    // After reading, the wrapper appends ",y" and moves the time forward. The fingerprint was
    // recorded before that, so the next import sees a change.
    source.read = [&](const fs::path& file, SourceImportBatch& part) {
        const auto read = readFile(file, part);
        std::ofstream(a, std::ios::app) << ",y";
        testing::setModificationTime(a, kSessionLogFileTime + 1);
        return read;
    };
    const auto cursor = import().cursor;
    // The plain reader is restored so the second import changes nothing.
    source.read = [this](const fs::path& file, SourceImportBatch& part) { return readFile(file, part); };
    EXPECT_EQ(ids(import(cursor)), std::set<std::string>({"t:x", "t:y"}));
}

// A file that exists but cannot be read keeps what it gave at the previous import, with the reader's
// warning, and is read again at the next import even when it has not changed since.
TEST_F(SessionLogSupportTest, AFileThatCannotBeReadKeepsItsConversations) {
    write("a", "x,y");
    write("b", "z");
    const auto first = import();
    // With a unreadable, its x and y come from the earlier cursor as retained ids beside b's
    // unchanged z, and one warning names a.
    write("a", "?", kSessionLogFileTime + 5);
    const auto kept = import(first.cursor);
    EXPECT_EQ(ids(kept), std::set<std::string>());
    EXPECT_EQ(kept.retainedConversationIDs, std::set<std::string>({"t:x", "t:y", "t:z"}));
    ASSERT_EQ(kept.diagnostics.size(), 1u);
    EXPECT_EQ(kept.diagnostics[0].id, "test-kept-" + home.path("a").string());

    EXPECT_EQ(ids(import(kept.cursor)), std::set<std::string>()) << "still unreadable";
    EXPECT_EQ(readNames(), std::vector<std::string>({"a"}));
    write("a", "x", kSessionLogFileTime + 5);  // readable again, same time as when it was not
    const auto again = import(kept.cursor);
    // The time matches the unreadable version, yet a is read because a kept file is always read
    // again. y is no longer held by any file and drops out.
    EXPECT_EQ(ids(again), std::set<std::string>({"t:x"}));
    EXPECT_EQ(again.retainedConversationIDs, std::set<std::string>({"t:z"}));
}

// Without an earlier import there is nothing to keep: only the warning remains.
TEST_F(SessionLogSupportTest, AFileThatCannotBeReadAtTheFirstImportGivesItsWarning) {
    write("a", "?");
    const auto batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    ASSERT_EQ(batch.diagnostics.size(), 2u);  // the file's warning, and the empty store's note
}

}  // namespace
}  // namespace tolva
