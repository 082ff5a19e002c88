/*
 * Specifies the JSON form and equality of the persisted record types. Each record converts to Json
 * and back, writing optional fields only when they are set, ignoring unknown keys, and raising
 * DecodingError on any missing, null or mistyped required field. fullConversation supplies a
 * record with every field set, the shared baseline that the decoding tests change one key at a
 * time.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AppCore/Records.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// Sets all 17 fields, optionals included, so encoding it exercises every key.
ConversationRecord fullConversation() {
    return ConversationRecord{
        .stableID = "claude:abc",
        .installationID = "claude:/home/me/.claude",
        .sourceKind = SourceKind::claude,
        .sourceConversationID = "abc",
        .title = "Fix the build",
        .subtitle = "main",
        .projectPath = "/work/alpha",
        .sourceFilePath = "/home/me/.claude/projects/abc.jsonl",
        .createdAt = 1700000000.25,
        .updatedAt = 1700000123.5,
        .isWritable = true,
        .isBeta = false,
        .isHidden = true,
        .confidence = 0.95,
        .messageCount = 12,
        .lastMessagePreview = "Done.",
        .rawMetadataJSON = R"({"model":"x"})",
    };
}

// Returns only the top-level keys, sorted by std::set, for an order-free comparison.
std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

// Checks that encoding and then decoding gives an equal record, printing the JSON on failure.
template <class Record>
void expectRoundTrip(const Record& record) {
    Json encoded = record;
    EXPECT_EQ(encoded.get<Record>(), record) << encoded.dump();
}

// A default record changed by `change` (GCC warns about designated initializers that leave
// fields out, so partial records are built this way).
template <class Record, class Change>
Record with(Change change) {
    Record record;
    change(record);
    return record;
}

TEST(RecordsTests, EveryRecordRoundTripsWithAndWithoutOptionalFields) {
    expectRoundTrip(SourceInstallation{
        .id = "codex:/home/me/.codex",
        .kind = SourceKind::codex,
        .displayName = "Codex",
        .rootPath = "/home/me/.codex",
        .accessMode = SourceAccessMode::writable,
        .isBeta = true,
        .isEnabled = false,
        .healthStatus = SourceHealthStatus::degraded,
        .healthMessage = "Cannot open the database.",
        .lastSyncAt = 1700000000.125,
        .metadataJSON = "{}",
    });
    // A record with only id set checks that absent optionals and default values round-trip too.
    expectRoundTrip(with<SourceInstallation>([](auto& i) { i.id = "x"; }));
    expectRoundTrip(fullConversation());
    // A negative messageCount round-trips, since decoding does not check the sign.
    expectRoundTrip(with<ConversationRecord>([](auto& c) { c.messageCount = -3; }));
    // A negative createdAt and ordinal also survive unchanged.
    expectRoundTrip(MessageRecord{.stableID = "m",
                                  .conversationID = "c",
                                  .sourceMessageID = "src",
                                  .role = ConversationRole::tool,
                                  .text = "output",
                                  .createdAt = -1.5,
                                  .ordinal = -1,
                                  .contentKind = MessageContentKind::rawEvent,
                                  .rawJSON = "{}",
                                  .metadataJSON = R"({"tolva_internal_activity_kind":"x"})"});
    expectRoundTrip(with<MessageRecord>([](auto& m) { m.text = "hi"; }));
    expectRoundTrip(RawSourceBlob{.id = "b",
                                  .installationID = "i",
                                  .conversationID = "c",
                                  .blobType = "jsonl",
                                  .sourcePath = "/x.jsonl",
                                  .content = "{}\n",
                                  .createdAt = 3});
    expectRoundTrip(with<RawSourceBlob>([](auto& b) { b.id = "b"; }));
    expectRoundTrip(ConversationLink{.id = "l",
                                     .sourceConversationID = "a",
                                     .linkedConversationID = "b",
                                     .connectorKind = ConnectorKind::opencode,
                                     .kind = ConversationLinkKind::importedFromMarkdown,
                                     .createdAt = 5});
    expectRoundTrip(
        ImportCursor{.installationID = "i", .cursorKey = "v2", .payloadJSON = "{}", .updatedAt = 7});
    expectRoundTrip(DiagnosticRecord{.id = "claude-x",
                                     .installationID = "x",
                                     .severity = DiagnosticSeverity::warning,
                                     .message = "m",
                                     .createdAt = 9});
    expectRoundTrip(with<DiagnosticRecord>([](auto& d) { d.severity = DiagnosticSeverity::error; }));
}

TEST(RecordsTests, EncodingWritesFieldNamesAndOptionalFieldsOnlyWhenPresent) {
    // A default MessageRecord writes only its seven required keys; role is written as its raw
    // text, and the default contentKind encodes as text.
    Json encoded = with<MessageRecord>([](auto& m) { m.role = ConversationRole::user; });
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"stableID", "conversationID", "role", "text",
                                                      "createdAt", "ordinal", "contentKind"}));
    EXPECT_EQ(encoded["role"], "user");
    EXPECT_EQ(encoded["contentKind"], "text");

    Json installation = with<SourceInstallation>([](auto& i) { i.accessMode = SourceAccessMode::writable; });
    // isWritable is derived from accessMode and is not stored in the JSON.
    EXPECT_FALSE(installation.contains("isWritable"));
    EXPECT_EQ(installation["accessMode"], "writable");

    // Every set field becomes a key of its own; id is a method that mirrors stableID and is not
    // written.
    Json conversation = fullConversation();
    EXPECT_EQ(keysOf(conversation).size(), 17u);
    EXPECT_FALSE(conversation.contains("id"));
    // Times stay numbers with their fractions, and counts and flags keep their JSON types.
    EXPECT_TRUE(conversation["createdAt"].is_number());
    EXPECT_EQ(conversation["createdAt"].get<double>(), 1700000000.25);
    EXPECT_TRUE(conversation["messageCount"].is_number_integer());
    EXPECT_TRUE(conversation["isHidden"].is_boolean());
}

// Null and a missing key both decode as an absent optional, and an extra key is skipped without
// error.
TEST(RecordsTests, DecodingTakesNullOrMissingOptionalsAsAbsentAndIgnoresUnknownKeys) {
    Json object = fullConversation();
    object["subtitle"] = nullptr;
    object.erase("projectPath");
    object["somethingElse"] = {1, 2, 3};
    object["messageCount"] = 12.0;  // a whole number written as a float still counts
    ConversationRecord decoded = object.get<ConversationRecord>();
    ConversationRecord expected = fullConversation();
    expected.subtitle.reset();
    expected.projectPath.reset();
    EXPECT_EQ(decoded, expected);
}

// Each case changes one key of the full record and must make decoding throw DecodingError. An
// optional present with the wrong type fails rather than being treated as absent.
TEST(RecordsTests, DecodingFailsOnMissingNullOrMistypedRequiredFields) {
    struct Case {
        const char* key;
        Json value;  // null stands for "remove the key" when `remove` is set
        bool remove;
    };
    // messageCount accepts only integers that fit: 12.5, the text "12", the largest unsigned
    // 64-bit value and 1e19 all fail, although a whole-number float such as 12.0 is accepted.
    const std::vector<Case> cases = {
        {"title", nullptr, true},
        {"title", nullptr, false},
        {"title", 5, false},
        {"subtitle", 5, false},                // an optional field present with the wrong type
        {"sourceKind", "Claude", false},       // no such case
        {"sourceKind", "claude_code", false},  // the icon name is no raw text
        {"isHidden", "true", false},
        {"isHidden", 1, false},
        {"createdAt", "2024-01-01", false},
        {"confidence", "high", false},
        {"messageCount", 12.5, false},
        {"messageCount", "12", false},
        {"messageCount", Json(18446744073709551615ull), false},
        {"messageCount", 1e19, false},
    };
    for (const Case& c : cases) {
        Json object = fullConversation();
        if (c.remove) {
            object.erase(c.key);
        } else {
            object[c.key] = c.value;
        }
        EXPECT_THROW(object.get<ConversationRecord>(), DecodingError) << object.dump();
    }
    // Non-object JSON, and an object missing most required fields, also throw rather than yielding
    // defaults.
    EXPECT_THROW(Json::array().get<ConversationRecord>(), DecodingError);
    EXPECT_THROW(Json("text").get<MessageRecord>(), DecodingError);
    EXPECT_THROW((Json{{"id", "l"}}.get<ConversationLink>()), DecodingError);
}

// Doubles are compared exactly, so a 0.001 shift in updatedAt makes the records differ, and an
// absent optional differs from an empty string.
TEST(RecordsTests, EqualityComparesEveryField) {
    ConversationRecord a = fullConversation(), b = fullConversation();
    EXPECT_EQ(a, b);
    a.confidence = 0.9;
    EXPECT_NE(a, b);
    a = fullConversation();
    a.updatedAt += 0.001;
    EXPECT_NE(a, b);
    a = fullConversation();
    a.subtitle.reset();
    b.subtitle = "";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), a.stableID);
}

// isWritable follows accessMode alone; being disabled or degraded does not change it.
TEST(RecordsTests, WritableInstallationStaysWritableWhenDisabledAndDegraded) {
    auto installation = with<SourceInstallation>([](auto& i) {
        i.accessMode = SourceAccessMode::writable;
        i.isEnabled = false;
        i.healthStatus = SourceHealthStatus::degraded;
    });
    EXPECT_TRUE(installation.isWritable());
    installation.accessMode = SourceAccessMode::readOnly;
    EXPECT_FALSE(installation.isWritable());
}

}  // namespace
}  // namespace tolva
