#include <gtest/gtest.h>
#include <zstd.h>

#include <chrono>
#include <random>
#include <thread>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/Internal/CompressionDictionary.h"
#include "Persistence/Internal/StoredText.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/Error.h"

namespace tolva::testing {
namespace {

// A transcript line of a few kilobytes: the keys and shapes every line shares, with ids, words and
// numbers of its own.
std::string transcriptLine(int n) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::string words;
    for (int i = 0; i < 300; ++i) words += "w" + std::to_string(random() % 400) + (i % 13 ? " " : ". ");
    const std::string uuid = "00000000-0000-4000-8000-" + std::to_string(100000000000 + n);
    return R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/home/dev/project)" +
           std::to_string(n % 7) + R"(","sessionId":"session-)" + std::to_string(n / 50) +
           R"(","version":"1.0.)" + std::to_string(n % 3) +
           R"(","type":"assistant","message":{"role":"assistant","model":"model-)" + std::to_string(n % 2) +
           R"(","content":[{"type":"text","text":")" + words + R"("}],"usage":{"input_tokens":)" +
           std::to_string(random() % 100000) + R"(,"output_tokens":)" + std::to_string(random() % 5000) +
           R"(}},"uuid":")" + uuid + R"(","timestamp":"2025-11-)" + std::to_string(10 + n % 20) +
           R"(T12:00:00.000Z"})";
}

// `count` messages of conversation `conversationID`, numbered from `first`, each with its line.
SourceImportBatch batchOfLines(const std::string& conversationID, int first, int count) {
    std::vector<MessageRecord> messages;
    for (int n = first; n < first + count; ++n) {
        messages.push_back(makeMessage(conversationID, n, "text " + std::to_string(n)));
        messages.back().rawJSON = transcriptLine(n);
    }
    return makeBatch(makeInstallation("inst-" + conversationID),
                     {makeConversation(conversationID, "inst-" + conversationID)}, std::move(messages));
}

std::string storedRawJSON(SQLiteConnection& raw, const std::string& messageID) {
    auto statement = raw.prepare("SELECT raw_json FROM messages WHERE stable_id = ?");
    statement.bind(1, messageID);
    EXPECT_TRUE(statement.step()) << messageID;
    return statement.string(0);
}

unsigned dictionaryIDOf(const std::string& frame) {
    return ZSTD_getDictID_fromFrame(frame.data(), frame.size());
}

// The first library trains its dictionary from the first raw JSON it compresses and keeps it;
// later rows are compressed with it.
class CompressionDictionaryTests : public ::testing::Test {
protected:
    static constexpr int kTrainingLines = 2400;  // past CompressionDictionary::kTrainingBytes

    static void SetUpTestSuite() {
        library = new LibraryFixture();
        ImportPipeline::replaceImportBatch(library->db(), batchOfLines("first", 0, kTrainingLines));
        // The dictionary is trained on the worker pool while rows go on being compressed without it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dictionaryIDOf(*library->db().compressedRawJSON(transcriptLine(0))) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ImportPipeline::replaceImportBatch(library->db(), batchOfLines("later", kTrainingLines, 200));
    }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }

    static std::int64_t storedDictionaryID() {
        return library->count("SELECT id FROM compression_dictionaries");
    }

    static LibraryFixture* library;
};
LibraryFixture* CompressionDictionaryTests::library = nullptr;

TEST_F(CompressionDictionaryTests, LaterRowsUseTheStoredDictionaryAndAFreshConnectionReadsThem) {
    ASSERT_EQ(library->count("SELECT COUNT(*) FROM compression_dictionaries"), 1);
    const auto id = storedDictionaryID();
    // The first rows were compressed before there was a dictionary; the later ones with it, and
    // smaller than frames of their own.
    EXPECT_EQ(dictionaryIDOf(storedRawJSON(library->raw(), "first:message:0")), 0u);
    std::size_t withDictionary = 0, alone = 0;
    for (int n = kTrainingLines; n < kTrainingLines + 200; ++n) {
        const std::string frame = storedRawJSON(library->raw(), "later:message:" + std::to_string(n));
        ASSERT_EQ(dictionaryIDOf(frame), id) << n;
        withDictionary += frame.size();
        alone += StoredText::compressed(transcriptLine(n))->size();
    }
    EXPECT_LT(withDictionary * 10, alone * 8);

    // Another TolvaDatabase, as another process would open it: it reads every row back and keeps
    // compressing with the same dictionary instead of training one of its own.
    TolvaDatabase again(library->environment(), library->options());
    for (const char* conversation : {"first", "later"}) {
        const auto detail = again.read([&](LibraryReader& r) { return r.conversationDetail(conversation); });
        ASSERT_TRUE(detail) << conversation;
        for (const auto& message : detail->messages) {
            ASSERT_EQ(message.rawJSON, transcriptLine(static_cast<int>(message.ordinal))) << message.stableID;
        }
    }
    ImportPipeline::replaceImportBatch(again, batchOfLines("third", kTrainingLines + 200, 3));
    EXPECT_EQ(library->count("SELECT COUNT(*) FROM compression_dictionaries"), 1);
    EXPECT_EQ(dictionaryIDOf(
                  storedRawJSON(library->raw(), "third:message:" + std::to_string(kTrainingLines + 200))),
              id);
}

TEST_F(CompressionDictionaryTests, DictionaryIsValidAndItsFramesCarryAChecksum) {
    auto statement = library->raw().prepare("SELECT id, content FROM compression_dictionaries");
    ASSERT_TRUE(statement.step());
    const std::string content = statement.string(1);
    EXPECT_EQ(ZSTD_getDictID_fromDict(content.data(), content.size()), statement.integer(0));
    EXPECT_LE(content.size(), CompressionDictionary::kCapacity);

    const std::string frame =
        storedRawJSON(library->raw(), "later:message:" + std::to_string(kTrainingLines));
    const auto descriptor = static_cast<unsigned char>(frame[4]);  // after the magic number
    EXPECT_TRUE(descriptor & 0x04) << "content checksum flag";
}

// Every stored form of a raw JSON value reads back as its text; a frame that cannot be read
// exactly is an error naming the column, never other text.
TEST_F(CompressionDictionaryTests, StoredFormsReadBackOrFailNamingTheColumn) {
    const std::string line = transcriptLine(kTrainingLines);
    std::string dictionaryFrame =
        storedRawJSON(library->raw(), "later:message:" + std::to_string(kTrainingLines));
    // The frame header: magic number, descriptor, window byte unless single-segment, then the id.
    const auto descriptor = static_cast<unsigned char>(dictionaryFrame[4]);
    const std::size_t idAt = 5 + ((descriptor & 0x20) ? 0 : 1);
    ASSERT_EQ(descriptor & 0x03, 3) << "four-byte dictionary id";
    std::string unknownID = dictionaryFrame;
    unknownID[idAt] = static_cast<char>(unknownID[idAt] ^ 0x01);
    std::string damaged = dictionaryFrame;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    std::string truncated = dictionaryFrame.substr(0, dictionaryFrame.size() - 6);

    struct Case {
        const char* name;
        SQLiteValue stored;
        std::optional<std::string> expected;  // absent: an error
    };
    const std::vector<Case> cases = {
        {"plain text", SQLiteValue::text(line), line},
        {"frame of its own", SQLiteValue::blob(*StoredText::compressed(line)), line},
        {"dictionary frame", SQLiteValue::blob(dictionaryFrame), line},
        {"unknown dictionary", SQLiteValue::blob(unknownID), std::nullopt},
        {"damaged dictionary frame", SQLiteValue::blob(damaged), std::nullopt},
        {"truncated dictionary frame", SQLiteValue::blob(truncated), std::nullopt},
    };
    const auto store = [](const SQLiteValue& value) {
        library->raw()
            .prepare("UPDATE messages SET raw_json = ? WHERE stable_id = 'first:message:1'")
            .bind(1, value)
            .execute();
    };
    for (const auto& c : cases) {
        store(c.stored);
        if (c.expected) {
            const auto message =
                library->db().read([&](LibraryReader& r) { return r.message("first:message:1"); });
            ASSERT_TRUE(message) << c.name;
            EXPECT_EQ(message->rawJSON, c.expected) << c.name;
            continue;
        }
        try {
            library->db().read([&](LibraryReader& r) { return r.message("first:message:1"); });
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const Error& error) {
            EXPECT_NE(error.description().find("raw_json"), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    store(SQLiteValue::text(transcriptLine(1)));
}

}  // namespace
}  // namespace tolva::testing
