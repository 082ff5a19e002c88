/*
 * Tests the service's get queries for conversations, messages and installations against a
 * QueryLibrary fixture. The fixture is filled through store() and through direct db() writes. Each
 * test seeds records with the fixture's make helpers, then does one of two things. It reads the
 * result's "item" member through item(), which also requires that no warnings came back. Or it
 * checks the code and description of a thrown TolvaQueryError through expectError(). The cases
 * cover everything a conversation gathers (links in both directions, diagnostics, raw blobs,
 * message excerpts, facts), lookup by bare source id, ambiguity and not-found errors, and a
 * message whose conversation row is gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LibraryQueries/AnalyticsQueryService.h"
#include "QueryLibraryFixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;

class GetQueriesTests : public ::testing::Test {
protected:
    // Runs one get and unwraps data["item"]. Every successful get here is also expected to return
    // no warnings, so a stray warning fails the calling test even when the item itself is right.
    JSONValue item(TolvaGetEntity entity, const std::string& id) {
        TolvaQueryResult result = library.service().get(entity, id);
        EXPECT_TRUE(result.warnings.empty());
        return member(result.data, "item");
    }
    // Passes only when get throws TolvaQueryError with exactly this code and description. A normal
    // return is recorded as a failure that names the id. Any other exception type escapes and
    // fails the test through gtest.
    void expectError(TolvaGetEntity entity, const std::string& id, int code, const std::string& description) {
        try {
            library.service().get(entity, id);
            ADD_FAILURE() << "no error for " << id;
        } catch (const TolvaQueryError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_EQ(error.description(), description);
        }
    }

    QueryLibrary library;
    // gtest builds a fresh fixture for each TEST_F, so every test starts with an empty library and
    // these two installations.
    SourceInstallation claude = makeInstallation("claude:/a", SourceKind::claude);
    SourceInstallation codex = makeInstallation("codex:/b", SourceKind::codex);
};

TEST_F(GetQueriesTests, ConversationWithEverythingThatBelongsToIt) {
    ConversationRecord conversation = makeConversation("claude:42", claude, 5000);
    conversation.isHidden = true;
    ConversationRecord sibling = makeConversation("claude:7", claude, 4000);
    std::vector<MessageRecord> messages;
    // Ordinals are pushed from 6 down to 0, and message i holds 1000 copies of the letter 'a'+i.
    // The excerpt assertions below therefore show that excerpts come back in ascending ordinal
    // order and are cut short, regardless of insertion order.
    for (int i = 6; i >= 0; --i)
        messages.push_back(makeMessage(conversation, i, std::string(1000, 'a' + i), 100 + i));
    messages.push_back(modelMessage(conversation, 7, "gpt-5"));
    SourceImportBatch batch = makeBatch(claude, {conversation, sibling}, messages);
    // Each blob belongs to the claude installation. Its owner is a conversation id, or nullopt for
    // a blob tied to no conversation.
    auto blob = [&](const std::string& id, std::optional<std::string> owner, Date createdAt) {
        return RawSourceBlob{id, claude.id, std::move(owner), "json", "/src/" + id, "content", createdAt};
    };
    batch.rawBlobs = {blob("own", "claude:42", 10), blob("shared", std::nullopt, 20),
                      blob("other", "claude:7", 30)};
    batch.diagnostics = {
        DiagnosticRecord{"diag-" + claude.id, claude.id, DiagnosticSeverity::warning, "careful", 50}};
    library.store(batch);
    // Links are written straight to the database after store(). The conversation should gather the
    // outgoing and incoming links but not "unrelated", whose ends are both codex conversations.
    library.db().saveConversationLink(
        {"link-out", "claude:42", "codex:9", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 60});
    library.db().saveConversationLink({"link-in", "codex:1", "claude:42", ConnectorKind::claude,
                                       ConversationLinkKind::importedFromMarkdown, 70});
    library.db().saveConversationLink(
        {"unrelated", "codex:1", "codex:2", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 80});

    JSONValue found = item(TolvaGetEntity::conversation, "claude:42");
    const JSONValue& summary = member(found, "conversation");
    EXPECT_EQ(text(summary, "id"), "claude:42");
    EXPECT_THAT(strings(member(summary, "models")),
                ElementsAre("gpt-5"));  // a hidden conversation's facts too
    EXPECT_EQ(number(summary, "system_prompt_count"), 0);
    EXPECT_THAT(column(found, "links"), ElementsAre("link-in", "link-out"));
    // The stored time 70 is seconds after the epoch, which renders as 00:01:10.000Z.
    EXPECT_EQ(array(found, "links")[0],
              JSONValue(JSONValue::Object{{"id", "link-in"},
                                          {"source_conversation_id", "codex:1"},
                                          {"linked_conversation_id", "claude:42"},
                                          {"connector_kind", "claude"},
                                          {"kind", "importedFromMarkdown"},
                                          {"created_at", "1970-01-01T00:01:10.000Z"}}));
    // The diagnostic records only the installation id, yet it appears under the conversation of
    // that installation. Its time 50 renders as 00:00:50.
    EXPECT_EQ(array(found, "diagnostics")[0],
              JSONValue(JSONValue::Object{{"id", "diag-" + claude.id},
                                          {"severity", "warning"},
                                          {"message", "careful"},
                                          {"created_at", "1970-01-01T00:00:50.000Z"}}));
    // Only five excerpts are returned, for ordinals 0 to 4, although eight messages were stored.
    EXPECT_THAT(column(found, "message_excerpts"),
                ElementsAre("claude:42:message:0", "claude:42:message:1", "claude:42:message:2",
                            "claude:42:message:3", "claude:42:message:4"));
    // Message 0 held 1000 'a' characters, and its excerpt keeps only the first 300.
    EXPECT_EQ(text(array(found, "message_excerpts")[0], "text_excerpt"), std::string(300, 'a'));
    // "other" belongs to claude:7 and is left out. The unowned blob is included, listed before
    // "own": the expected order puts time 20 ahead of time 10.
    EXPECT_THAT(column(found, "raw_blobs"), ElementsAre("shared", "own"));
    // Blob items carry no installation id, owner or content, since the whole object is compared.
    EXPECT_EQ(array(found, "raw_blobs")[0],
              JSONValue(JSONValue::Object{{"id", "shared"},
                                          {"blob_type", "json"},
                                          {"source_path", "/src/shared"},
                                          {"created_at", "1970-01-01T00:00:20.000Z"}}));
}

TEST_F(GetQueriesTests, ConversationBySourceIDAndItsErrors) {
    library.store(makeBatch(
        claude, {makeConversation("claude:42", claude, 1000), makeConversation("claude:7", claude)}));
    library.store(makeBatch(
        codex, {makeConversation("codex:42", codex, 2000), makeConversation("codex:claude:7", codex)}));

    // A full stable id matches directly, even though codex:claude:7 also ends in it.
    EXPECT_EQ(text(member(item(TolvaGetEntity::conversation, "claude:7"), "conversation"), "id"), "claude:7");
    // A bare "7" resolves to the single conversation claude:7.
    EXPECT_EQ(text(member(item(TolvaGetEntity::conversation, "7"), "conversation"), "id"), "claude:7");
    // Bare 42 names both codex:42 and claude:42, so the result is 409. The message lists codex:42
    // (updated at 2000) before claude:42 (1000).
    expectError(TolvaGetEntity::conversation, "42", 409,
                "Conversation ID is ambiguous: 42. Use one of: codex:42, claude:42");
    expectError(TolvaGetEntity::conversation, "nothing", 404, "Conversation not found: nothing");
    // Ids are not trimmed. The leading space yields a 404, and the description keeps that space,
    // hence the double space after the colon.
    expectError(TolvaGetEntity::conversation, " claude:7", 404, "Conversation not found:  claude:7");
}

TEST_F(GetQueriesTests, MessageWithItsConversation) {
    ConversationRecord conversation = makeConversation("claude:1", claude, 1000);
    MessageRecord message = modelMessage(conversation, 0, "gpt-5");
    // 2000 characters, to show that get returns the whole text rather than a shortened excerpt.
    message.text = std::string(2000, 'x');
    library.store(makeBatch(claude, {conversation}, {message}));

    JSONValue found = item(TolvaGetEntity::message, message.stableID);
    EXPECT_EQ(text(found, "text").size(), 2000u);
    EXPECT_EQ(text(found, "role"), "assistant");
    EXPECT_TRUE(member(found, "raw_json").isNull());
    EXPECT_EQ(text(found, "metadata_json"), R"({"model":"gpt-5"})");
    const JSONValue& owner = member(found, "conversation");
    EXPECT_EQ(text(owner, "id"), "claude:1");
    EXPECT_TRUE(array(owner, "models").empty());  // built without facts
    EXPECT_EQ(number(owner, "system_prompt_count"), 0);

    // Deleting the conversation rows directly leaves the message row in place. The next get then
    // returns the message with a null conversation instead of failing.
    library.execute("DELETE FROM conversations");
    EXPECT_TRUE(member(item(TolvaGetEntity::message, message.stableID), "conversation").isNull());
    expectError(TolvaGetEntity::message, "claude:1:message:9", 404, "Message not found: claude:1:message:9");
}

TEST_F(GetQueriesTests, Installation) {
    // An empty batch is enough to register the installation so it can be fetched.
    library.store(makeBatch(claude, {}));
    EXPECT_EQ(text(item(TolvaGetEntity::installation, claude.id), "kind"), "claude");
    expectError(TolvaGetEntity::installation, "claude:/other", 404, "Installation not found: claude:/other");
}

}  // namespace
}  // namespace tolva::testing
