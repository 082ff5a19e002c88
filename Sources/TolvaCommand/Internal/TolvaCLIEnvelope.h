#pragma once
// The one JSON envelope every `tolva` call prints, and the exit code that goes with it. A success
// envelope holds "ok", "command", "synced", "filters", "warnings" and "data"; a failure envelope
// holds "ok" false, "command" "error", "synced" false, empty "filters" and "warnings", "data" null
// and the "error" message. Both are rendered pretty with sorted keys and end in one line feed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "LibraryQueries/JSONValue.h"
#include "LibraryQueries/TolvaVocabulary.h"

namespace tolva {

// What one call prints and the code it exits with: 0 after success, 1 after any failure.
struct TolvaCLIExecution {
    int exitCode = 0;
    std::string output;  // always ends with one line feed

    bool operator==(const TolvaCLIExecution&) const = default;
};

namespace TolvaCLIEnvelope {

// The keys of the filters a command ran with: each set as an array of texts in code-point order of
// their composed forms, "since"/"until" as date texts or null, "include_hidden".
JSONValue filtersJSON(const AnalyticsFilters& filters);

// The truncation warning when the data is an object whose "next_cursor" is a non-empty text and
// the warning is not among `existingWarnings` yet; else nothing.
std::vector<std::string> automaticWarnings(const JSONValue& data,
                                           const std::vector<std::string>& existingWarnings);

// The success output, exit code 0. With format `text` and a `textOverride`, the override exactly;
// otherwise the envelope with the warnings given followed by the automatic ones. Throws
// JSONRenderingError when the data has no JSON text (a non-finite number).
TolvaCLIExecution success(std::string_view command, bool synced, const AnalyticsFilters& filters,
                          std::vector<std::string> warnings, JSONValue data, TolvaOutputFormat format,
                          const std::optional<std::string>& textOverride = std::nullopt);

// The failure envelope with `message` under "error", exit code 1. Never fails.
TolvaCLIExecution failure(std::string_view message);

// The hand-written failure text used should rendering ever fail: "ok" then "error" (the message
// escaped as a JSON string), in the pretty layout, with its line feed.
std::string fallbackFailureOutput(std::string_view message);

}  // namespace TolvaCLIEnvelope
}  // namespace tolva
