/*
 * Turns a Goose session database into conversations, and reads it only when its fingerprints
 * differ from those the previous cursor recorded. The database is the installation root itself
 * when that names a ".db" file, else the first of a fixed list of names below it. Table names are
 * matched case-insensitively against candidate lists for sessions and messages. Message rows are
 * grouped in memory by session key, then each session row goes through GooseImport with its group.
 * GooseImport builds the conversation, its messages and a raw blob into one batch, which finish
 * seals with the cursor.
 */
#include "SourceAdapters/Goose/GooseAdapter.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "Platform/Error.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Goose/GooseRowReaders.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"

namespace tolva {

namespace fs = std::filesystem;
using namespace DatabaseAdapterSupport;
using namespace GooseRowReaders;

namespace {

// Version 3: content blocks of embedded messages are split into dialogue and activity.
constexpr const char* kGooseCursorKey = "goose-db-v3";
// Goose itself keeps "sessions/sessions.db" in its data folder; the others are older layouts.
constexpr std::array<const char*, 4> kDatabaseNames = {"sessions.db", "goose.db", "storage.db",
                                                       "sessions/sessions.db"};
// Earlier names win when a database holds more than one of them; the same holds for the message
// tables below.
constexpr std::array<const char*, 2> kSessionTables = {"sessions", "session"};
constexpr std::array<const char*, 3> kMessageTables = {"messages", "session_messages", "message"};
// Session columns tried in this order for a transcript stored inside the session row itself; only
// rawContent reads them here, and only when the session has no message rows.
constexpr std::array<std::string_view, 4> kEmbeddedColumns = {"conversation", "messages", "history",
                                                              "transcript"};

// The override when it is not blank, else the configuration folder's, the data folder's and the
// Mac-shaped home's "goose" folders.
std::vector<fs::path> gooseRoots(const AppSettingsSnapshot& settings,
                                 const AppRuntimeEnvironment& environment) {
    return AdapterSupport::overrideOrDefaultLocations(
        settings, environment, SourceKind::goose,
        {paths::join(environment.configHomeDirectory.native(), "goose"),
         paths::join(environment.dataHomeDirectory.native(), "goose"),
         paths::join(environment.macApplicationSupportDirectory().native(), "goose")});
}

// A root ending in ".db" is taken as the database without checking that it exists. Otherwise the
// names are tried in order: a root holding both "goose.db" and "sessions/sessions.db" yields
// "goose.db", since it comes earlier in kDatabaseNames.
std::optional<fs::path> databaseURL(const std::string& root) {
    if (paths::extension(root) == "db") return fs::path(root);
    for (const char* name : kDatabaseNames) {
        fs::path candidate = paths::join(root, name);
        if (itemExists(candidate)) return candidate;
    }
    return std::nullopt;
}

// The lower-cased names of the database's tables.
std::set<std::string> tableNames(const fs::path& database) {
    std::set<std::string> names;
    SQLiteFileReader::forEachRow(database, "SELECT name FROM sqlite_master WHERE type = 'table'", {},
                                 [&](SQLiteRow& row) {
                                     // Lower-casing lets firstPresentTable, whose candidates are
                                     // all lower case, find a table created as "Sessions"; SQLite
                                     // resolves table names regardless of case, so the lower-cased
                                     // name still works in the later SELECT.
                                     if (auto name = row.stringValue("name"))
                                         names.insert(text::lowercased(*name));
                                     return true;
                                 });
    return names;
}

// The first candidate in list order that the database has, so the order of each list is its
// preference; nullptr when none matches.
template <std::size_t N>
const char* firstPresentTable(const std::array<const char*, N>& candidates,
                              const std::set<std::string>& names) {
    for (const char* candidate : candidates) {
        if (names.contains(candidate)) return candidate;
    }
    return nullptr;
}

// A message row with none of these columns gets the empty key, which matches no group in
// importBatch unless some session's id is itself empty text, so such rows are dropped.
std::string sessionKey(const SQLiteRow& messageRow) {
    return string(messageRow, {"session_id", "conversation_id", "thread_id", "chat_id"}).value_or("");
}

// A session row with none of these columns gets no group in importBatch and is skipped by
// addSession.
std::optional<std::string> sessionID(const SQLiteRow& sessionRow) {
    return string(sessionRow, {"id", "session_id", "uuid"});
}

// The blob of one session: its message rows as JSON lines, or failing those the first embedded
// transcript column as stored, or the session row itself.
std::optional<std::string> rawContent(const SQLiteRow& session, const std::vector<SQLiteRow>& group) {
    // Rows that do not serialize are left out. When every row fails, the result is absent and the
    // session keeps no blob at all; it does not fall back to the embedded columns.
    if (!group.empty()) {
        std::string joined;
        bool first = true;
        for (const SQLiteRow& row : group) {
            auto line = AdapterSupport::jsonString(jsonObject(row));
            if (!line) continue;
            if (!first) joined += '\n';
            joined += *line;
            first = false;
        }
        if (joined.empty()) return std::nullopt;
        return joined;
    }
    for (std::string_view column : kEmbeddedColumns) {
        auto value = session.stringValue(column);
        if (value && !value->empty()) return value;
    }
    // The whole session row as a JSON object is the last resort, used when no embedded column
    // holds text.
    return AdapterSupport::jsonString(jsonObject(session));
}

// Collects every session of one database into a single batch: addSession once per session row,
// then finish once, since finish moves the batch out. installation_ is a reference, so the
// installation must outlive this object, as it does in importBatch.
class GooseImport {
public:
    GooseImport(const SourceInstallation& installation, fs::path database)
        : installation_(installation), database_(std::move(database)) {
        batch_.installation = installation;
    }

    void addSession(const SQLiteRow& row, const std::vector<SQLiteRow>& group) {
        const auto id = sessionID(row);
        if (!id) return;
        const std::string stableID = AdapterSupport::stableConversationID(SourceKind::goose, *id);
        // The dates fall back in a chain: a missing start date becomes kDistantPast, and a missing
        // update date becomes the start date.
        const Date createdAt =
            date(row, {"created_at", "time_created", "started_at", "createdAt"}, kDistantPast);
        const Date updatedAt =
            date(row, {"updated_at", "time_updated", "last_active_at", "updatedAt"}, createdAt);

        std::vector<MessageRecord> messages = buildMessages(group, stableID, updatedAt);
        // Message rows win; the embedded transcript is parsed only when the rows produced no
        // message.
        if (messages.empty()) messages = buildEmbeddedMessages(row, stableID, updatedAt);

        ConversationRecord conversation;
        conversation.stableID = stableID;
        conversation.installationID = installation_.id;
        conversation.sourceKind = SourceKind::goose;
        conversation.sourceConversationID = *id;
        conversation.title =
            AdapterSupport::titleFrom({string(row, {"name", "title", "description", "summary"}),
                                       AdapterSupport::firstUserText(messages)},
                                      "Goose Session", 100);
        conversation.subtitle = string(row, {"provider", "model", "agent"});
        conversation.projectPath = string(row, {"working_dir", "cwd", "project_path", "workspace_path"});
        conversation.sourceFilePath = database_.string();
        conversation.createdAt = createdAt;
        conversation.updatedAt = updatedAt;
        conversation.isWritable = false;
        conversation.isBeta = true;
        conversation.isHidden = false;
        // A session that yielded no messages is marked with lower confidence than one that did.
        conversation.confidence = messages.empty() ? 0.35 : 0.72;
        conversation.messageCount = static_cast<std::int64_t>(messages.size());
        if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
        conversation.rawMetadataJSON = AdapterSupport::jsonString(jsonObject(row));

        // One blob per session, keyed by the conversation's stable id plus "goose-raw", so a
        // re-import replaces rather than adds.
        if (auto content = rawContent(row, group)) {
            batch_.rawBlobs.push_back(RawSourceBlob{stableID + ":goose-raw", installation_.id, stableID,
                                                    "goose-raw", database_.string(), std::move(*content),
                                                    updatedAt});
        }
        append(batch_, std::move(conversation), messages);
    }

    SourceImportBatch finish(const std::map<std::string, std::string>& fingerprints) {
        finishDatabaseBatch(batch_, kGooseCursorKey, fingerprints);
        return std::move(batch_);
    }

private:
    const SourceInstallation& installation_;
    const fs::path database_;
    SourceImportBatch batch_;
};

}  // namespace

std::vector<SourceInstallation> GooseAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    const InstallationTraits traits{
        SourceKind::goose,
        "Goose",
        SourceAccessMode::readOnly,
        true,
        SourceHealthStatus::degraded,
        "Goose import is best-effort and currently depends on the local session database shape."};
    const auto custom = settings.rootOverride(SourceKind::goose);
    // A blank override counts as none, so the default roots are searched instead.
    const bool overridden = custom && !text::isBlank(*custom);
    // Goose's configuration folder exists for every user and holds no sessions: a default folder
    // without a database would only be an empty installation with a warning.
    std::vector<SourceInstallation> installations;
    for (const fs::path& root : gooseRoots(settings, environment)) {
        // Under an override any existing item qualifies, so an overridden root without a database
        // still becomes an installation and importBatch reports the missing database; default
        // roots need a database.
        if (overridden ? itemExists(root) : databaseURL(root.native()).has_value())
            installations.push_back(installationAt(root, traits));
    }
    return installations;
}

std::vector<std::filesystem::path> GooseAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return gooseRoots(settings, environment);
}

std::vector<std::filesystem::path> GooseAdapter::watchedLocations(const SourceInstallation& installation,
                                                                  const AppRuntimeEnvironment&) const {
    const std::string& root = installation.rootPath;
    // The watch list mirrors kDatabaseNames, so a database appearing at any place databaseURL
    // would look is noticed.
    if (paths::extension(root) == "db") return {root};
    return {AdapterSupport::belowAbsoluteRoot(root, {"sessions.db"}),
            AdapterSupport::belowAbsoluteRoot(root, {"goose.db"}),
            AdapterSupport::belowAbsoluteRoot(root, {"storage.db"}),
            AdapterSupport::belowAbsoluteRoot(root, {"sessions", "sessions.db"})};
}

SourceImportBatch GooseAdapter::importBatch(const SourceInstallation& installation,
                                            const SourceImportContext& context) const {
    const auto database = databaseURL(installation.rootPath);
    if (!database) {
        return diagnosticOnlyBatch(
            installation, "goose-db-missing-",
            "No Goose session database was found under " + installation.rootPath + ".");
    }
    // Checked before fingerprinting, so an unreadable file surfaces as an error rather than as an
    // unchanged batch.
    AdapterSupport::requireReadableDatabaseFile(*database);
    const auto fingerprints = databaseFingerprints(*database);
    // When the fingerprints match the cursor's, the previous import stands and no table is read.
    if (auto unchanged =
            unchangedDatabaseBatch(installation, context.existingCursor, kGooseCursorKey, fingerprints)) {
        return std::move(*unchanged);
    }
    const std::set<std::string> tables = tableNames(*database);
    const char* sessionTable = firstPresentTable(kSessionTables, tables);
    // A database without the table is one being created or replaced, never one without sessions.
    if (!sessionTable) {
        throw Error("The Goose database at " + database->string() +
                    " does not contain a recognizable sessions table.");
    }
    const std::vector<SQLiteRow> sessions =
        SQLiteFileReader::readRows(*database, std::string("SELECT * FROM ") + sessionTable);

    // Message rows are kept only for sessions that exist; the others could never be shown.
    std::unordered_map<std::string, std::vector<SQLiteRow>> groups;
    // Seeding a group for every session id first means the lookup below accepts only rows of known
    // sessions.
    for (const SQLiteRow& session : sessions) {
        if (auto id = sessionID(session)) groups.try_emplace(*id);
    }
    if (const char* messageTable = firstPresentTable(kMessageTables, tables)) {
        SQLiteFileReader::forEachRow(*database, std::string("SELECT * FROM ") + messageTable, {},
                                     [&](SQLiteRow& row) {
                                         auto group = groups.find(sessionKey(row));
                                         // The row is moved into its group, so the callback's row
                                         // is not used after this.
                                         if (group != groups.end()) group->second.push_back(std::move(row));
                                         return true;
                                     });
    }

    GooseImport import(installation, *database);
    // Sessions are added in table order, each with the group seeded for its id; two session rows
    // with the same id both receive that one group.
    for (const SQLiteRow& session : sessions) {
        const auto id = sessionID(session);
        import.addSession(session, id ? groups[*id] : std::vector<SQLiteRow>{});
    }
    return import.finish(fingerprints);
}

}  // namespace tolva
