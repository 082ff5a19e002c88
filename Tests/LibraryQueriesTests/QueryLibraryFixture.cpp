/*
 * Implements the test fixture. `QueryLibrary` builds a temporary home, a runtime environment
 * rooted there, the database and a query service over it. `execute` and `insertFact` write
 * straight to the database file through a separate SQLite connection for rows that imports never
 * produce. The builders fill records with ids and times derived from their inputs. The JSON
 * readers throw with the key's name when a member is missing or has the wrong type.
 */
#include "QueryLibraryFixture.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Platform/Json.h"
#include "Platform/Numbers.h"

namespace tolva::testing {

// Initialization follows the member order in the header: home first, then the environment on its
// path, the database on the environment, and the service on the database. Reordering those members
// breaks this chain.
QueryLibrary::QueryLibrary()
    : environment_(home_.path()),
      db_(std::make_unique<TolvaDatabase>(environment_)),
      service_(std::make_unique<AnalyticsQueryService>(*db_)) {}

QueryLibrary::~QueryLibrary() = default;

void QueryLibrary::execute(const std::string& sql) {
    sqlite3* connection = nullptr;
    // A connection of its own to the same file, opened and closed for every call.
    sqlite3_open(db_->path().c_str(), &connection);
    // Waits up to 10000 ms for a lock held by the database's own connection instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(connection, 10000);
    char* error = nullptr;
    int rc = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error);
    // SQLite allocates the message, so it is copied before `sqlite3_free` releases it.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(connection);
    // The exception is thrown only after the connection is closed, so a failing statement leaves
    // no connection open.
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed: " + message);
}

void QueryLibrary::insertFact(const std::string& conversationID, AnalyticsFactType type,
                              const std::string& name, Date observedAt, std::optional<double> value) {
    // One counter for the whole process, so ids "inserted-1", "inserted-2" and so on never repeat,
    // even across fixtures.
    static int next = 0;
    std::string number = value ? numbers::shortestText(*value) : "NULL";
    // The source kind is always written as 'claude', whatever the conversation's real kind.
    // Numbers use their shortest text, so 200.001 stays 200.001.
    execute(
        "INSERT INTO analytics_facts (id, conversation_id, source_kind, observed_at, fact_type, name, "
        "value_number) VALUES ('inserted-" +
        std::to_string(++next) + "', '" + conversationID + "', 'claude', " +
        numbers::shortestText(observedAt) + ", '" + std::string(rawValue(type)) + "', '" + name + "', " +
        number + ")");
}

SourceInstallation makeInstallation(const std::string& id, SourceKind kind, const std::string& displayName) {
    SourceInstallation installation;
    installation.id = id;
    installation.kind = kind;
    installation.displayName = displayName;
    installation.rootPath = "/roots/" + id;
    return installation;
}

ConversationRecord makeConversation(const std::string& stableID, const SourceInstallation& installation,
                                    Date updatedAt, const std::string& title) {
    ConversationRecord conversation;
    conversation.stableID = stableID;
    conversation.installationID = installation.id;
    conversation.sourceKind = installation.kind;
    // Takes the text after the first colon: "claude:3" gives "3". With no colon, `find` gives npos
    // and npos + 1 wraps to 0, so "c1" stays "c1".
    conversation.sourceConversationID = stableID.substr(stableID.find(':') + 1);
    conversation.title = title;
    // Creation is set 100 before the update, so the default 1000 gives 900.
    conversation.createdAt = updatedAt - 100;
    conversation.updatedAt = updatedAt;
    return conversation;
}

MessageRecord makeMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                          const std::string& text, Date createdAt, ConversationRole role) {
    MessageRecord message;
    // Ids look like "claude:3:message:2", so they are unique per conversation and ordinal.
    message.stableID = conversation.stableID + ":message:" + std::to_string(ordinal);
    message.conversationID = conversation.stableID;
    message.role = role;
    message.text = text;
    message.createdAt = createdAt;
    message.ordinal = ordinal;
    return message;
}

MessageRecord modelMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                           const std::string& model) {
    // Model, tool and number messages share the fixed time 1000, whatever the conversation's
    // dates.
    MessageRecord message = makeMessage(conversation, ordinal, "reply", 1000, ConversationRole::assistant);
    message.metadataJSON = writeJsonCompact(Json{{"model", model}});
    return message;
}

MessageRecord toolMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                          const std::string& tool) {
    MessageRecord message = makeMessage(conversation, ordinal, "calling", 1000, ConversationRole::assistant);
    message.rawJSON = writeJsonCompact(Json{{"type", "tool_use"}, {"name", tool}});
    return message;
}

MessageRecord numberMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                            const std::string& key, double value) {
    MessageRecord message = makeMessage(conversation, ordinal, "done", 1000, ConversationRole::assistant);
    message.metadataJSON = writeJsonCompact(Json{{key, value}});
    return message;
}

SourceImportBatch makeBatch(const SourceInstallation& installation,
                            std::vector<ConversationRecord> conversations,
                            std::vector<MessageRecord> messages) {
    // Every batch part other than the installation, conversations and messages is left empty.
    return {installation, std::move(conversations), std::move(messages), {}, std::nullopt, {}, {}};
}

// The other readers go through this, so every missing key fails with its name.
const JSONValue& member(const JSONValue& value, const std::string& key) {
    const JSONValue* found = value.member(key);
    if (!found) throw std::runtime_error("no member " + key);
    return *found;
}

std::string text(const JSONValue& value, const std::string& key) {
    const std::string* found = member(value, key).stringValue();
    if (!found) throw std::runtime_error(key + " is no string");
    return *found;
}

double number(const JSONValue& value, const std::string& key) {
    const double* found = member(value, key).numberValue();
    if (!found) throw std::runtime_error(key + " is no number");
    return *found;
}

const JSONValue::Array& array(const JSONValue& value, const std::string& key) {
    const JSONValue::Array* found = member(value, key).arrayValue();
    if (!found) throw std::runtime_error(key + " is no array");
    return *found;
}

// Fails with an exception on the first element that lacks a string `key`.
std::vector<std::string> column(const JSONValue& value, const std::string& arrayKey, const std::string& key) {
    std::vector<std::string> result;
    for (const JSONValue& element : array(value, arrayKey)) result.push_back(text(element, key));
    return result;
}

std::vector<std::string> strings(const JSONValue& value) {
    std::vector<std::string> result;
    for (const JSONValue& element : *value.arrayValue()) result.push_back(*element.stringValue());
    return result;
}

}  // namespace tolva::testing
