/*
 * Lets an adapter that rereads a whole store skip the work when nothing changed. observe
 * fingerprints the current files together with a fallback date. unchangedRecord compares that
 * observation with the payload of the previous cursor and, on a full match, returns the
 * conversation IDs and extra data saved then. After a real import, cursor stores the new
 * observation and record for the next comparison.
 */
#include "SourceAdapters/Internal/Support/WholeStoreCursor.h"

#include "Platform/Files.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"

namespace tolva::WholeStoreCursor {

Observation observe(const std::vector<std::filesystem::path>& files, Date fallbackDate) {
    Observation observation;
    observation.fallbackDate = fallbackDate;
    for (const auto& file : files) {
        // Keys are the path strings, so a path given twice yields one entry.
        observation.files[file.string()] = FileFingerprint::fileFingerprint(files::status(file), true);
    }
    return observation;
}

std::optional<Record> unchangedRecord(const std::optional<ImportCursor>& previous, std::string_view cursorKey,
                                      const Observation& now) {
    if (!previous || previous->cursorKey != cursorKey) return std::nullopt;
    auto payload = parseJsonDocument(previous->payloadJSON);
    if (!payload || !payload->is_object()) return std::nullopt;
    const Json* files = jsonMember(*payload, "files");
    const auto fallbackDate = jsonNumber(*payload, "fallbackDate");
    const Json* conversations = jsonMember(*payload, "conversations");
    const Json* extra = jsonMember(*payload, "extra");
    // Any missing or mistyped member, a different fallback date or a different number of files
    // means no reuse, and the caller imports again.
    if (!files || !files->is_object() || !fallbackDate || *fallbackDate != now.fallbackDate ||
        !conversations || !conversations->is_array() || !extra || !extra->is_object() ||
        files->size() != now.files.size()) {
        return std::nullopt;
    }
    // With the counts already equal, finding every current path with the same fingerprint proves
    // that the recorded set of files matches the current one exactly.
    for (const auto& [path, fingerprint] : now.files) {
        const auto recorded = jsonString(*files, path);
        if (!recorded || *recorded != fingerprint) return std::nullopt;
    }
    Record record{{}, *extra};
    for (const Json& id : *conversations) {
        // A single non-string ID rejects the whole record rather than being skipped.
        if (!id.is_string()) return std::nullopt;
        record.conversationIDs.push_back(id.get<std::string>());
    }
    return record;
}

ImportCursor cursor(const std::string& installationID, std::string_view cursorKey,
                    const Observation& observation, const Record& record) {
    // These member names must match the ones unchangedRecord reads. If writing fails, the "{}"
    // fallback has no "files" member, so the next comparison simply forces a full import.
    const Json payload{{"files", observation.files},
                       {"fallbackDate", observation.fallbackDate},
                       {"conversations", record.conversationIDs},
                       {"extra", record.extra}};
    return ImportCursor{installationID, std::string(cursorKey),
                        AdapterSupport::jsonString(payload).value_or("{}"), currentDate()};
}

}  // namespace tolva::WholeStoreCursor
