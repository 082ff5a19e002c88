/*
 * Builds the JSON shapes that list queries return: `paginate` turns a limit and offset into a
 * slice of a result list and a cursor, `listEnvelope` wraps a slice with the full count and that
 * cursor, and the item builders turn installations and conversations into objects. A conversation
 * item carries, per fact type, the distinct fact names drawn from its facts.
 */
#include "LibraryQueries/Internal/QueryItems.h"

#include <algorithm>
#include <map>

#include "AppCore/ConversationProjectGrouping.h"
#include "LibraryQueries/Internal/QueryOrderings.h"

namespace tolva::QueryItems {

// Negative offsets read as 0 and a limit of 0 or less takes nothing. For 10 items, limit 4 and
// offset 2 give begin 2, end 6 and cursor "6"; offset 8 gives 8 to 10 and no cursor; offset 50
// clamps to an empty page at 10.
Page paginate(std::size_t count, std::int64_t limit, std::int64_t offset) {
    Page page;
    std::uint64_t start = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
    std::uint64_t take = limit > 0 ? static_cast<std::uint64_t>(limit) : 0;
    page.begin = static_cast<std::size_t>(std::min<std::uint64_t>(start, count));
    // Subtracting cannot wrap, as begin was clamped to at most count just above.
    page.end = page.begin + static_cast<std::size_t>(std::min<std::uint64_t>(take, count - page.begin));
    // The cursor is the next page's offset as text, and only appears when a positive limit left
    // items after this page.
    if (take > 0 && page.end < count) page.nextCursor = std::to_string(page.end);
    return page;
}

JSONValue listEnvelope(JSONValue::Array pageItems, std::size_t count, const Page& page) {
    return JSONValue::Object{
        {"items", std::move(pageItems)}, {"count", count}, {"next_cursor", page.cursorJSON()}};
}

// Moves the page's items out of `items`, so the vector must not be read afterwards; the envelope's
// count is still the full list size.
JSONValue listEnvelope(std::vector<JSONValue> items, std::int64_t limit, std::int64_t offset) {
    Page page = paginate(items.size(), limit, offset);
    JSONValue::Array pageItems(std::make_move_iterator(items.begin() + page.begin),
                               std::make_move_iterator(items.begin() + page.end));
    return listEnvelope(std::move(pageItems), items.size(), page);
}

JSONValue installationItem(const SourceInstallation& installation) {
    return JSONValue::Object{
        {"id", installation.id},
        {"kind", rawValue(installation.kind)},
        {"display_name", installation.displayName},
        {"root_path", installation.rootPath},
        {"access_mode", rawValue(installation.accessMode)},
        {"is_beta", installation.isBeta},
        {"is_enabled", installation.isEnabled},
        {"health_status", rawValue(installation.healthStatus)},
        {"health_message", JSONValue::from(installation.healthMessage)},
        {"last_sync_at", JSONValue::fromDate(installation.lastSyncAt)},
        {"metadata_json", JSONValue::from(installation.metadataJSON)},
    };
}

std::vector<std::string> uniqueFactNames(const std::vector<AnalyticsFact>& facts, AnalyticsFactType type) {
    // Names that differ only in Unicode normalization share one key, and try_emplace keeps the
    // spelling met first.
    std::map<std::string, std::string> byKey;  // canonical form to the first name seen
    for (const AnalyticsFact& fact : facts) {
        if (fact.factType == type) byKey.try_emplace(QueryOrderings::canonicalKey(fact.name), fact.name);
    }
    std::vector<std::string> names;
    names.reserve(byKey.size());
    // The names come out in canonical-key order, not in the facts' order.
    for (auto& [key, name] : byKey) names.push_back(std::move(name));
    // Code-point order of canonical keys is the byte order of their UTF-8, which the map gave.
    return names;
}

JSONValue stringArray(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    array.reserve(texts.size());
    for (const std::string& text : texts) array.emplace_back(text);
    return array;
}

JSONValue conversationItem(const ConversationRecord& conversation, const std::vector<AnalyticsFact>& facts,
                           bool includeSystemPromptCount) {
    JSONValue::Object item{
        {"id", conversation.stableID},
        {"source_kind", rawValue(conversation.sourceKind)},
        {"installation_id", conversation.installationID},
        {"title", conversation.title},
        {"subtitle", JSONValue::from(conversation.subtitle)},
        {"project_path", normalizedProjectPathJSON(conversation.projectPath)},
        {"created_at", JSONValue::fromDate(conversation.createdAt)},
        {"updated_at", JSONValue::fromDate(conversation.updatedAt)},
        {"is_hidden", conversation.isHidden},
        {"message_count", conversation.messageCount},
        {"models", stringArray(uniqueFactNames(facts, AnalyticsFactType::model))},
        {"tools", stringArray(uniqueFactNames(facts, AnalyticsFactType::tool))},
        {"commands", stringArray(uniqueFactNames(facts, AnalyticsFactType::command))},
        {"skills", stringArray(uniqueFactNames(facts, AnalyticsFactType::skill))},
        {"hooks", stringArray(uniqueFactNames(facts, AnalyticsFactType::hook))},
        {"mcps", stringArray(uniqueFactNames(facts, AnalyticsFactType::mcp))},
    };
    // Counts every system prompt fact, so repeated prompts each add one, unlike the name lists,
    // which hold each name once.
    if (includeSystemPromptCount) {
        auto prompts = std::count_if(facts.begin(), facts.end(), [](const AnalyticsFact& fact) {
            return fact.factType == AnalyticsFactType::systemPrompt;
        });
        item["system_prompt_count"] = prompts;
    }
    return item;
}

JSONValue normalizedProjectPathJSON(const std::optional<std::string>& projectPath) {
    return JSONValue::from(ConversationProjectGrouping::normalizedProjectPath(projectPath));
}

}  // namespace tolva::QueryItems
