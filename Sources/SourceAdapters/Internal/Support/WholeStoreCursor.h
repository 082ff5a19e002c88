#pragma once
// Import cursors of the stores read whole whenever anything in them changed: the web-chat caches,
// whose records no single file bounds (a record runs on across files, a later file's copy of a
// conversation replaces an earlier one). The cursor holds each file's fingerprint, taken before the
// import reads any file, the date the import falls back on, the conversations it gave and what the
// adapter needs to give its installation-level blobs again. An import that observes the same store
// reads none of its files and retains those conversations: the library ends as a full reread would
// leave it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "Platform/Date.h"
#include "Platform/Json.h"

namespace tolva::WholeStoreCursor {

// What an import saw of a store before reading it.
struct Observation {
    std::map<std::string, std::string> files;  // path → "<modification time>:<size>"
    Date fallbackDate = 0;
};

// The files' fingerprints now (one status call each), with the import's fallback date.
Observation observe(const std::vector<std::filesystem::path>& files, Date fallbackDate);

// What an import recorded beside its observation.
struct Record {
    std::vector<std::string> conversationIDs;
    Json extra = Json::object();  // the adapter's own members
};

// The previous import's record when its cursor has `cursorKey` and observed exactly `now` (the same
// files with the same fingerprints, the same fallback date); absent otherwise.
std::optional<Record> unchangedRecord(const std::optional<ImportCursor>& previous, std::string_view cursorKey,
                                      const Observation& now);

// The cursor of an import of `installationID` that observed `observation` and recorded `record`,
// made now. Its payload names every file, so the folder watcher follows them.
ImportCursor cursor(const std::string& installationID, std::string_view cursorKey,
                    const Observation& observation, const Record& record);

}  // namespace tolva::WholeStoreCursor
