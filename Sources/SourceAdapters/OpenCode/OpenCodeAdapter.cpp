/*
 * Imports OpenCode sessions from its SQLite database, one conversation per session row. Discovery
 * places the installation at the folder override or at "opencode" under the data home.
 * `importBatch` resolves the database file and returns a diagnostic-only batch when it is not a
 * regular file. It takes the file fingerprints before any read and returns the unchanged batch
 * when they match the previous cursor. Otherwise it reads sessions, then messages grouped per
 * session, then text parts attached to their messages in time order, and builds message records, a
 * conversation record and a raw blob of each session's message JSON.
 */
#include "SourceAdapters/OpenCode/OpenCodeAdapter.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "AppCore/ToolDataFolders.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "SourceAdapters/Support/TokenFigures.h"

namespace tolva {

namespace fs = std::filesystem;
using namespace DatabaseAdapterSupport;

namespace {

// Version 3: assistant messages carry their token usage.
constexpr const char* kOpenCodeCursorKey = "opencode-db-v3";

// Both discovery and `searchedLocations` build the default from this, so the location searched is
// the location imported.
fs::path openCodeDefaultRoot(const AppRuntimeEnvironment& environment) {
    return paths::join(environment.dataHomeDirectory.native(), "opencode");
}

// The text of one text part, with the time it is ordered by.
struct PartText {
    // Kept as the raw SQLite value rather than a date, so parts sort exactly as SQLite would order
    // this column whatever type each row stored.
    SQLiteValue time;
    std::string text;
};

// One message row, as much of it as the import uses.
struct MessageRow {
    std::optional<std::string> id;
    // Stays at the distant past when the row's time column holds no number.
    Date createdAt = kDistantPast;
    std::optional<std::string> data;  // the stored JSON text
    std::vector<PartText> parts;      // in time order once all parts are read
};

// The order SQLite sorts values in: NULL, then numbers by value, then text and blobs by their
// bytes. A strict weak ordering (SQLite stores no NaN).
bool sqliteOrderLess(const SQLiteValue& a, const SQLiteValue& b) {
    // Integers and reals share one rank, so a mixed pair is compared by numeric value rather than
    // by type.
    const auto rank = [](const SQLiteValue& v) {
        switch (v.kind()) {
            case SQLiteValue::Kind::null:
                return 0;
            case SQLiteValue::Kind::integer:
            case SQLiteValue::Kind::real:
                return 1;
            case SQLiteValue::Kind::text:
                return 2;
            case SQLiteValue::Kind::blob:
                break;
        }
        return 3;
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    // Two integers compare as 64-bit integers, since converting large values to double could make
    // distinct times compare equal.
    if (a.kind() == SQLiteValue::Kind::integer && b.kind() == SQLiteValue::Kind::integer) {
        return a.integerPayload() < b.integerPayload();
    }
    // A mixed pair, or two reals, compares as doubles; for example, integer 3 against real 2.5
    // gives false, so the real sorts first.
    if (rank(a) == 1) return *a.doubleValue() < *b.doubleValue();
    // Reached for two texts or two blobs (or two NULLs), compared as byte strings
    // lexicographically.
    return a.bytesPayload() < b.bytesPayload();
}

// Prefers the real reading and falls back to the integer one; a column with neither passes 0 to
// `dateFrom` together with `defaultDate`.
Date timeColumn(const SQLiteRow& row, std::string_view column, Date defaultDate) {
    auto number = row.doubleValue(column);
    if (!number) {
        if (auto integer = row.int64Value(column)) number = static_cast<double>(*integer);
    }
    return AdapterSupport::dateFrom(number.value_or(0), defaultDate);
}

// Absent data, unparsable JSON and JSON that is not an object all give an empty object, so callers
// can read members without further checks.
Json dataObject(std::optional<std::string_view> data) {
    if (!data) return Json::object();
    auto parsed = parseJsonDocument(*data);
    return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

// The text form of a value without copying it: text as stored, a blob when it is UTF-8.
std::optional<std::string_view> textView(const SQLiteValue* value) {
    // A missing column comes in as a null pointer; a blob that is not valid UTF-8 gives no text
    // and its part is skipped.
    if (!value) return std::nullopt;
    if (value->kind() == SQLiteValue::Kind::text) return value->bytesPayload();
    if (value->kind() == SQLiteValue::Kind::blob && text::isValidUTF8(value->bytesPayload())) {
        return value->bytesPayload();
    }
    return std::nullopt;
}

// A part can be a text part only when its JSON holds the text "text" or spells it with \u escapes;
// tool parts with large outputs are then never parsed.
bool mayBeTextPart(std::string_view data) {
    return data.find("\"text\"") != std::string_view::npos || data.find("\\u") != std::string_view::npos;
}

std::optional<std::string> partText(std::string_view data) {
    // Only parts that pass the substring test are parsed; a part must then have type "text" and
    // non-blank trimmed text.
    if (!mayBeTextPart(data)) return std::nullopt;
    const Json part = dataObject(data);
    if (jsonString(part, "type") != "text") return std::nullopt;
    std::string text = text::trimmed(AdapterSupport::extractText(jsonMember(part, "text")));
    if (text.empty()) return std::nullopt;
    return text;
}

// Text parts are joined with a blank line: parts "a" and "b" give "a\n\nb". With no text parts,
// the data's "error" member is used when it is present, otherwise its "summary".
std::string messageText(const MessageRow& row, const Json& data) {
    std::string raw;
    if (!row.parts.empty()) {
        for (std::size_t i = 0; i < row.parts.size(); ++i) {
            if (i > 0) raw += "\n\n";
            raw += row.parts[i].text;
        }
    } else {
        raw = AdapterSupport::extractText(jsonMember(data, data.contains("error") ? "error" : "summary"));
    }
    return text::trimmed(raw);
}

// Only an assistant message whose "finish" is "tool-calls", in any letter case, counts as
// planning.
bool isAgentPlanning(const Json& data, ConversationRole role) {
    if (role != ConversationRole::assistant) return false;
    const auto finish = jsonString(data, "finish");
    return finish && text::lowercased(*finish) == "tool-calls";
}

// A message's metadata: the planning marker of an assistant step that went on to call tools, and
// the usage OpenCode records on a step under the names the usage figures read. Reasoning is output
// the model generated; cache reads and writes are input, as other tools that count them beside
// the input name them.
std::optional<std::string> transcriptMetadata(const Json& data, ConversationRole role) {
    Json metadata = Json::object();
    if (isAgentPlanning(data, role))
        metadata[TolvaTranscriptMetadata::internalActivityKindKey] = TolvaTranscriptMetadata::agentPlanning;
    const Json* tokens = jsonMember(data, "tokens");
    TokenFigures::add(metadata, "input_tokens", tokens, {"input"});
    TokenFigures::add(metadata, "output_tokens", tokens, {"output", "reasoning"});
    TokenFigures::add(metadata, "total_tokens", tokens, {"total"});
    // The cache figures are looked up only when "tokens" is an object, so a scalar or missing
    // "tokens" adds no cache counts.
    const Json* cache = tokens && tokens->is_object() ? jsonMember(*tokens, "cache") : nullptr;
    TokenFigures::add(metadata, "cache_read_input_tokens", cache, {"read"});
    TokenFigures::add(metadata, "cache_creation_input_tokens", cache, {"write"});
    // Absent rather than "{}" when neither the marker nor any figure was added.
    if (metadata.empty()) return std::nullopt;
    return AdapterSupport::jsonString(metadata);
}

std::vector<MessageRecord> openCodeMessages(const std::vector<MessageRow>& rows,
                                            const std::string& stableID) {
    std::vector<MessageRecord> messages;
    // The ordinal is the row's position before rows with empty text are skipped, so ordinals can
    // have gaps: rows 0, 1 and 2 with row 1 empty give ordinals 0 and 2.
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const MessageRow& row = rows[position];
        const Json data = dataObject(row.data);
        std::string text = messageText(row, data);
        if (text.empty()) continue;
        MessageRecord message;
        message.ordinal = static_cast<std::int64_t>(position);
        message.stableID = AdapterSupport::stableMessageID(SourceKind::opencode, stableID, message.ordinal);
        message.conversationID = stableID;
        message.sourceMessageID = row.id;
        // A message whose data names no role is taken as the assistant's.
        message.role = AdapterSupport::roleFrom(jsonString(data, "role"), ConversationRole::assistant);
        message.text = std::move(text);
        message.createdAt = row.createdAt;
        message.contentKind = MessageContentKind::text;
        message.rawJSON = AdapterSupport::jsonString(data).value_or("{}");
        message.metadataJSON = transcriptMetadata(data, message.role);
        messages.push_back(std::move(message));
    }
    return messages;
}

// Joins each row's stored JSON, one per line, skipping rows without data; absent when the result
// is empty.
std::optional<std::string> blobContent(const std::vector<MessageRow>& rows) {
    std::string content;
    bool first = true;
    for (const MessageRow& row : rows) {
        if (!row.data) continue;
        if (!first) content += '\n';
        content += *row.data;
        first = false;
    }
    if (content.empty()) return std::nullopt;
    return content;
}

ConversationRecord openCodeConversation(const SQLiteRow& row, const std::string& sessionID,
                                        const std::string& installationID, const fs::path& database,
                                        const std::vector<MessageRecord>& messages) {
    // A session with a non-empty `parent_id` is recorded as hidden.
    const auto parentID = row.stringValue("parent_id");
    ConversationRecord record;
    record.stableID = AdapterSupport::stableConversationID(SourceKind::opencode, sessionID);
    record.installationID = installationID;
    record.sourceKind = SourceKind::opencode;
    record.sourceConversationID = sessionID;
    // The session's own title is preferred, then the first user message's text, then the fixed
    // fallback.
    record.title = AdapterSupport::titleFrom(
        {row.stringValue("title"), AdapterSupport::firstUserText(messages)}, "OpenCode Session", 100);
    record.subtitle = row.stringValue("version");
    record.projectPath = row.stringValue("directory");
    record.sourceFilePath = database.string();
    record.createdAt = timeColumn(row, "time_created", kDistantPast);
    // A session without an update time takes its creation time.
    record.updatedAt = timeColumn(row, "time_updated", record.createdAt);
    record.isWritable = true;
    record.isBeta = false;
    record.isHidden = parentID && !parentID->empty();
    record.confidence = 0.95;
    record.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) record.lastMessagePreview = messages.back().text;
    Json metadata = Json::object();
    // Each column is recorded, as JSON null when the row has no text for it, so the metadata
    // always has these five keys.
    for (std::string_view column : {"workspace_id", "project_id", "directory", "version", "share_url"}) {
        metadata[std::string(column)] = textOrNull(row, column);
    }
    record.rawMetadataJSON = AdapterSupport::jsonString(metadata);
    return record;
}

// A root whose extension is "db" is the database itself; any other root is a folder holding
// "opencode.db". `watchedLocations` applies the same rule.
fs::path databasePath(const std::string& rootPath) {
    if (paths::extension(rootPath) == "db") return rootPath;
    return paths::join(rootPath, "opencode.db");
}

// The message rows of the known sessions, grouped by session id in query order, each with the
// texts of its text parts.
std::unordered_map<std::string, std::vector<MessageRow>> readMessages(
    const fs::path& database, const std::vector<SQLiteRow>& sessions) {
    // Every session id is seeded first, so messages whose session is not in the session table are
    // dropped at the lookup below.
    std::unordered_map<std::string, std::vector<MessageRow>> groups;
    for (const SQLiteRow& session : sessions) {
        if (auto id = session.stringValue("id")) groups.try_emplace(std::move(*id));
    }
    // Rows arrive in creation-time order, so each group's rows, and the ordinals drawn from their
    // positions, follow that order.
    SQLiteFileReader::forEachRow(
        database,
        "SELECT " + selectList(database, "message", {"id", "session_id", "time_created", "data"}) +
            " FROM message m ORDER BY m.time_created ASC",
        {}, [&](SQLiteRow& row) {
            auto group = groups.find(row.stringValue("session_id").value_or(""));
            if (group == groups.end()) return true;
            group->second.push_back(MessageRow{row.stringValue("id"),
                                               timeColumn(row, "time_created", kDistantPast),
                                               row.stringValue("data"),
                                               {}});
            return true;
        });

    // Parts find their message by id; several messages may share one (the empty text included).
    std::unordered_map<std::string, std::vector<MessageRow*>> byID;
    for (auto& [sessionID, rows] : groups) {
        for (MessageRow& row : rows) byID[row.id.value_or("")].push_back(&row);
    }
    // The part table is read in storage order and only the few text parts are put in time order
    // afterwards: ordering the whole table in SQLite would sort every tool output with it.
    SQLiteFileReader::forEachRow(
        database,
        "SELECT " + selectList(database, "part", {"message_id", "data"}) + ", p.time_created FROM part p", {},
        [&](SQLiteRow& row) {
            auto owners = byID.find(row.stringValue("message_id").value_or(""));
            if (owners == byID.end()) return true;
            // Part data that is not text, or is a blob that is not UTF-8, is skipped without being
            // parsed.
            const auto dataText = textView(row.find("data"));
            if (!dataText) return true;
            if (auto text = partText(*dataText)) {
                const SQLiteValue* time = row.find("time_created");
                // Every message sharing the id gets its own copy of the text; a missing time
                // becomes NULL, which sorts before every number.
                for (MessageRow* owner : owners->second)
                    owner->parts.push_back({time ? *time : SQLiteValue(), *text});
            }
            return true;
        });
    for (auto& [message, owners] : byID) {
        for (MessageRow* owner : owners) {
            // The stable sort keeps storage order among parts with equal times.
            std::stable_sort(
                owner->parts.begin(), owner->parts.end(),
                [](const PartText& a, const PartText& b) { return sqliteOrderLess(a.time, b.time); });
        }
    }
    return groups;
}

}  // namespace

std::vector<SourceInstallation> OpenCodeAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    // Yields at most one writable, healthy installation; each installation's metadata then records
    // the OpenCode config folder and the preferred desktop-app data folder.
    auto installations =
        installationAtOverrideOrDefault(settings, environment, {openCodeDefaultRoot(environment)},
                                        {SourceKind::opencode, "OpenCode", SourceAccessMode::writable, false,
                                         SourceHealthStatus::healthy, std::nullopt});
    for (SourceInstallation& installation : installations) {
        installation.metadataJSON = AdapterSupport::jsonString(
            Json{{"configRoot", paths::join(environment.configHomeDirectory.native(), "opencode")},
                 {"desktopRoot", rootPathText(ToolDataFolders::preferred(
                                     ToolDataFolders::dataFolders(environment, "ai.opencode.desktop")))}});
    }
    return installations;
}

std::vector<std::filesystem::path> OpenCodeAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::opencode,
                                                      {openCodeDefaultRoot(environment)});
}

std::vector<std::filesystem::path> OpenCodeAdapter::watchedLocations(const SourceInstallation& installation,
                                                                     const AppRuntimeEnvironment&) const {
    if (paths::extension(installation.rootPath) == "db") return {installation.rootPath};
    return {AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"opencode.db"})};
}

SourceImportBatch OpenCodeAdapter::importBatch(const SourceInstallation& installation,
                                               const SourceImportContext& context) const {
    const fs::path database = databasePath(installation.rootPath);
    AdapterSupport::requireReadableDatabaseFile(database);
    // A missing path or a folder gives the diagnostic-only batch, which carries no cursor, so the
    // stored cursor is dropped.
    if (!files::status(database).isRegular) {
        return diagnosticOnlyBatch(installation, "opencode-db-missing-",
                                   "No OpenCode database was found at " + database.string() + ".");
    }
    // The fingerprints are taken before any row is read, so a write made during this import
    // changes them for the next one.
    const auto fingerprints = databaseFingerprints(database);
    if (auto unchanged =
            unchangedDatabaseBatch(installation, context.existingCursor, kOpenCodeCursorKey, fingerprints)) {
        return std::move(*unchanged);
    }
    // Sessions are read most recently updated first; this read uses "*", while the message and
    // part reads use pruned select lists.
    const std::vector<SQLiteRow> sessions =
        SQLiteFileReader::readRows(database, "SELECT * FROM session ORDER BY time_updated DESC");
    const auto groups = readMessages(database, sessions);

    SourceImportBatch batch;
    batch.installation = installation;
    // A session with no message rows uses this empty list and still yields a conversation, with
    // zero messages.
    static const std::vector<MessageRow> noRows;
    for (const SQLiteRow& session : sessions) {
        const auto id = session.stringValue("id");
        // Session rows without an id give no conversation, matching the seeding in `readMessages`.
        if (!id) continue;
        const auto group = groups.find(*id);
        const std::vector<MessageRow>& rows = group == groups.end() ? noRows : group->second;
        // The message conversation id is built the same way as the conversation record's
        // `stableID`, so the two match.
        std::vector<MessageRecord> messages =
            openCodeMessages(rows, AdapterSupport::stableConversationID(SourceKind::opencode, *id));
        ConversationRecord record = openCodeConversation(session, *id, installation.id, database, messages);
        if (auto content = blobContent(rows)) {
            // The blob id is the conversation's `stableID` plus ":messages-jsonl", dated by the
            // conversation's update time.
            batch.rawBlobs.push_back(RawSourceBlob{record.stableID + ":messages-jsonl", installation.id,
                                                   record.stableID, "messages-jsonl", database.string(),
                                                   std::move(*content), record.updatedAt});
        }
        append(batch, std::move(record), messages);
    }
    // Puts the batch in library order and attaches the cursor that a later
    // `unchangedDatabaseBatch` compares against.
    finishDatabaseBatch(batch, kOpenCodeCursorKey, fingerprints);
    return batch;
}

}  // namespace tolva
