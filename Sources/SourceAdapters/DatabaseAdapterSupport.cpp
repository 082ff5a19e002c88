#include "SourceAdapters/DatabaseAdapterSupport.h"

#include <utility>

#include "Platform/Base64.h"
#include "Platform/Date.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/AdapterSupport.h"

namespace tolva::DatabaseAdapterSupport {

Json jsonValue(const SQLiteValue& value, BlobForm blobForm) {
    switch (value.kind()) {
        case SQLiteValue::Kind::integer:
            return value.integerPayload();
        case SQLiteValue::Kind::real:
            return value.realPayload();
        case SQLiteValue::Kind::text:
            return value.bytesPayload();
        case SQLiteValue::Kind::blob:
            if (blobForm == BlobForm::textElseBase64 && text::isValidUTF8(value.bytesPayload())) {
                return value.bytesPayload();
            }
            return base64Encoded(value.bytesPayload());
        case SQLiteValue::Kind::null:
            break;
    }
    return nullptr;
}

Json jsonObject(const SQLiteRow& row, BlobForm blobForm) {
    Json object = Json::object();
    for (const auto& [name, value] : row.columns) object[name] = jsonValue(value, blobForm);
    return object;
}

Json textOrNull(const SQLiteRow& row, std::string_view column) {
    auto value = row.stringValue(column);
    return value ? Json(std::move(*value)) : Json(nullptr);
}

std::optional<std::string> firstUserText(const std::vector<MessageRecord>& messages) {
    for (const MessageRecord& message : messages) {
        if (message.role == ConversationRole::user) return message.text;
    }
    return std::nullopt;
}

std::vector<std::string> columnNames(const std::filesystem::path& database, std::string_view table) {
    std::vector<std::string> names;
    SQLiteFileReader::forEachRow(database, "SELECT name FROM pragma_table_info(?1)",
                                 {SQLiteValue::text(std::string(table))}, [&](SQLiteRow& row) {
                                     if (auto name = row.stringValue("name"))
                                         names.push_back(std::move(*name));
                                     return true;
                                 });
    return names;
}

std::string selectList(const std::filesystem::path& database, std::string_view table,
                       const std::vector<std::string_view>& wantedColumns) {
    const std::vector<std::string> present = columnNames(database, table);
    std::string list;
    for (std::string_view column : wantedColumns) {
        if (!list.empty()) list += ", ";
        bool found = false;
        for (const std::string& name : present) found = found || name == column;
        if (!found) list += "NULL AS ";
        list += column;
    }
    return list;
}

std::string fingerprintPayload(const std::map<std::string, std::string>& fingerprints) {
    Json object = Json::object();
    for (const auto& [path, fingerprint] : fingerprints) object[path] = fingerprint;
    return AdapterSupport::jsonString(object).value_or("{}");
}

ImportCursor databaseFileCursor(const std::string& installationID, std::string cursorKey,
                                const std::filesystem::path& database) {
    return ImportCursor{installationID, std::move(cursorKey),
                        fingerprintPayload(AdapterSupport::fileFingerprintMap({database}, true)),
                        currentDate()};
}

DiagnosticRecord warning(std::string id, const std::string& installationID, std::string message) {
    return DiagnosticRecord{std::move(id), installationID, DiagnosticSeverity::warning, std::move(message),
                            currentDate()};
}

SourceImportBatch diagnosticOnlyBatch(const SourceInstallation& installation, std::string_view idPrefix,
                                      std::string message) {
    SourceImportBatch batch;
    batch.installation = installation;
    batch.diagnostics.push_back(
        warning(std::string(idPrefix) + installation.id, installation.id, std::move(message)));
    return batch;
}

void append(SourceImportBatch& batch, ConversationRecord conversation, std::vector<MessageRecord>& messages) {
    batch.conversations.push_back(std::move(conversation));
    for (MessageRecord& message : messages) batch.messages.push_back(std::move(message));
    messages.clear();
}

void finishRereadBatch(SourceImportBatch& batch, ImportCursor cursor) {
    AdapterSupport::sortConversationsNewestFirst(batch.conversations);
    AdapterSupport::sortMessagesInConversationOrder(batch.messages);
    batch.cursor = std::move(cursor);
}

SourceInstallation installationAt(const std::filesystem::path& root, const InstallationTraits& traits) {
    SourceInstallation installation;
    installation.rootPath = rootPathText(root);
    installation.id = std::string(rawValue(traits.kind)) + ":" + installation.rootPath;
    installation.kind = traits.kind;
    installation.displayName = traits.displayName;
    installation.accessMode = traits.accessMode;
    installation.isBeta = traits.isBeta;
    installation.isEnabled = true;
    installation.healthStatus = traits.healthStatus;
    installation.healthMessage = traits.healthMessage;
    return installation;
}

std::vector<SourceInstallation> installationAtOverrideOrDefault(const AppSettingsSnapshot& settings,
                                                                const AppRuntimeEnvironment& environment,
                                                                const char* defaultRoot,
                                                                const InstallationTraits& traits) {
    const std::filesystem::path root =
        environment.resolving(settings.rootOverride(traits.kind).value_or(defaultRoot));
    if (!itemExists(root)) return {};
    return {installationAt(root, traits)};
}

bool itemExists(const std::filesystem::path& path) { return files::status(path).exists; }

std::string rootPathText(const std::filesystem::path& resolvedRoot) {
    return paths::removingTrailingSlashes(resolvedRoot.string());
}

}  // namespace tolva::DatabaseAdapterSupport
