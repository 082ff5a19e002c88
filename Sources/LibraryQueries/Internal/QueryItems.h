#pragma once
// The JSON objects that describe one library record in query results, and the paging rule every
// paged result shares. Every object carries all keys of its kind: absent values are null.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "LibraryQueries/JSONValue.h"

namespace tolva::QueryItems {

// The page of a result of `count` items: items [begin, end), and the offset of the next page as
// decimal text when items remain after it. A negative offset counts as 0; a limit of 0 or less
// gives an empty page and no cursor, since following such a cursor would never advance.
struct Page {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<std::string> nextCursor;

    JSONValue cursorJSON() const { return JSONValue::from(nextCursor); }
};
Page paginate(std::size_t count, std::int64_t limit, std::int64_t offset);

// The list envelope: {"items": the page's items, "count": `count`, "next_cursor"}.
JSONValue listEnvelope(JSONValue::Array pageItems, std::size_t count, const Page& page);
// Cuts the page out of the ordered items and wraps it in the list envelope.
JSONValue listEnvelope(std::vector<JSONValue> items, std::int64_t limit, std::int64_t offset);

JSONValue installationItem(const SourceInstallation& installation);

// The conversation object built from the conversation's own facts. `includeSystemPromptCount`
// adds "system_prompt_count" (get results have it, list items do not).
JSONValue conversationItem(const ConversationRecord& conversation, const std::vector<AnalyticsFact>& facts,
                           bool includeSystemPromptCount = true);

// The names of the facts of that type, each once (canonically equal names count once), in plain
// text order.
std::vector<std::string> uniqueFactNames(const std::vector<AnalyticsFact>& facts, AnalyticsFactType type);

// The normalised project path, or null when the path is absent, empty or blank.
JSONValue normalizedProjectPathJSON(const std::optional<std::string>& projectPath);

// An array of JSON strings.
JSONValue stringArray(const std::vector<std::string>& texts);

}  // namespace tolva::QueryItems
