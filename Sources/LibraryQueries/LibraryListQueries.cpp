/*
 * Answers list queries over the library. `list` builds a ConversationScope that reads only the
 * columns the entity needs, bundles it with the filters and paging into a ListRequest, and hands
 * it to one lister per entity. Clients, installations and projects are counted from the scope's
 * in-memory conversation rows. Models, tools and skills come from facts read in parallel parts and
 * merged through a NameTable. Conversations and messages are first ordered on cheap in-memory
 * keys, and full rows are read only for the rows on the page.
 */
#include "LibraryQueries/Internal/LibraryListQueries.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "AppCore/ConversationProjectGrouping.h"
#include "LibraryQueries/Internal/ConversationScope.h"
#include "LibraryQueries/Internal/FactReads.h"
#include "LibraryQueries/Internal/LibraryRecordReads.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/QueryItems.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "Persistence/LibraryRows.h"
#include "Platform/UnicodeText.h"

namespace tolva::LibraryListQueries {
namespace {

// Each message item's text_excerpt keeps at most this many graphemes of the message text.
constexpr std::size_t kMessageExcerptLength = 240;

using Items = std::vector<JSONValue>;

// Holds references only: `list` keeps the connection, scope and filters alive on its stack for the
// whole call.
struct ListRequest {
    SQLiteConnection& library;
    const ConversationScope& scope;
    const AnalyticsFilters& filters;
    std::int64_t limit;
    std::int64_t offset;

    // Used by listers whose items are the full result. Conversations and messages page their own
    // rows and call listEnvelope with a total count and a Page instead.
    TolvaQueryResult envelope(Items items) const {
        return {QueryItems::listEnvelope(std::move(items), limit, offset), {}};
    }
};

// std::set already orders the kinds and drops repeats, so the array comes out sorted with no
// duplicates.
JSONValue sortedKinds(const std::set<std::string>& kinds) {
    return QueryItems::stringArray(std::vector<std::string>(kinds.begin(), kinds.end()));
}

// Groups keyed by canonical name, shown under the smallest stored form of the name.
struct NamedGroup {
    std::string name;
    std::set<std::size_t> conversations;
    std::set<std::string> kinds;

    // Callers name the group before inserting the conversation, so the first candidate always sets
    // the name. Later candidates replace it only if they are byte-wise smaller; for example,
    // "Proj" then "proj" keeps "Proj", since 'P' < 'p'.
    void nameFrom(std::string_view candidate) {
        if (conversations.empty() || candidate < name) name = std::string(candidate);
    }
};

// Because the sort is stable, items with equal keys keep the order they were built in: plain-text
// rank from listFacts, or canonical-key order from listProjects.
void sortNamedItems(Items& items) {
    std::stable_sort(items.begin(), items.end(), QueryOrderings::sortNamedObjectsByValueThenName);
}

TolvaQueryResult listClients(const ListRequest& request) {
    // Both counters are indexed by a SourceKind's raw value, so every kind must cast to an index
    // below 14.
    std::array<std::size_t, 14> conversations{}, installations{};
    for (std::size_t index : request.scope.matching()) {
        const ConversationRow& row = request.scope.rows()[index];
        // Conversations count only when they were updated inside the filter window. Installations
        // below are counted from every stored installation, with no window applied.
        if (inWindow(row.updatedAt, request.filters))
            ++conversations[static_cast<std::size_t>(row.sourceKind)];
    }
    for (const SourceInstallation& installation : LibraryRecordReads::installations(request.library)) {
        ++installations[static_cast<std::size_t>(installation.kind)];
    }
    Items items;
    for (SourceKind kind : allCases<SourceKind>()) {
        auto k = static_cast<std::size_t>(kind);
        // A kind is listed only when it has a conversation in the window, and items follow
        // allCases order.
        if (conversations[k] == 0) continue;
        items.push_back(JSONValue::Object{{"id", rawValue(kind)},
                                          {"display_name", displayName(kind)},
                                          {"conversation_count", conversations[k]},
                                          {"installation_count", installations[k]}});
    }
    return request.envelope(std::move(items));
}

TolvaQueryResult listInstallations(const ListRequest& request) {
    // Canonical installation keys of every matching conversation, with no time window applied.
    std::set<std::string> owners;
    for (std::size_t index : request.scope.matching()) {
        owners.insert(
            QueryOrderings::canonicalKey(request.scope.installationID(request.scope.rows()[index])));
    }
    // Filter ids are canonicalized the same way as the stored ids, so both compare in the same
    // form. An empty set means no id filter.
    std::set<std::string> allowedIDs;
    for (const std::string& id : request.filters.installationIDs)
        allowedIDs.insert(QueryOrderings::canonicalKey(id));

    std::vector<SourceInstallation> kept;
    for (SourceInstallation& installation : LibraryRecordReads::installations(request.library)) {
        std::string key = QueryOrderings::canonicalKey(installation.id);
        bool allowed =
            (request.filters.sourceKinds.empty() || request.filters.sourceKinds.count(installation.kind)) &&
            (allowedIDs.empty() || allowedIDs.count(key));
        // With no matching conversation at all, every allowed installation is listed.
        if (allowed && (owners.empty() || owners.count(key))) kept.push_back(std::move(installation));
    }
    // The stable sort keeps the query's display_name ASC order among names that localizedLess
    // ranks as equal.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SourceInstallation& lhs, const SourceInstallation& rhs) {
                         return QueryOrderings::localizedLess(lhs.displayName, rhs.displayName);
                     });
    Items items;
    for (const SourceInstallation& installation : kept)
        items.push_back(QueryItems::installationItem(installation));
    return request.envelope(std::move(items));
}

// One occurrence of a fact. Its name is stored as a span of its part's shared texts buffer instead
// of as a separate string.
struct ListedFact {
    std::size_t conversation;
    SourceKind kind;
    std::size_t offset, length;  // of the name in the part's texts
};

// Indexed by part, so each part's callback appends only to its own entry.
struct ListedFacts {
    std::vector<ListedFact> facts;
    std::string texts;
};

// Decodes a mask in which bit n stands for the SourceKind with raw value n; for example, 0b101
// gives kinds 0 and 2. Raw values must stay below 32.
JSONValue kindsJSON(std::uint32_t kindBits) {
    std::set<std::string> kinds;
    for (SourceKind kind : allCases<SourceKind>()) {
        if (kindBits & (1u << static_cast<unsigned>(kind))) kinds.insert(std::string(rawValue(kind)));
    }
    return sortedKinds(kinds);
}

TolvaQueryResult listFacts(const ListRequest& request, AnalyticsFactType type) {
    // There are kMaximumParts slots, but readFacts returns how many it used, and only those first
    // `used` slots are merged.
    std::vector<ListedFacts> parts(kMaximumParts);
    std::size_t used =
        readFacts(request.library, request.scope, type, "name, source_kind, observed_at",
                  [&](const SQLiteStatement& row, std::size_t conversation, std::size_t part) {
                      // Columns 1 to 3 are the requested name, source_kind and observed_at; column
                      // 0 is left to readFacts. Facts observed outside the window are skipped.
                      if (!inWindow(LibraryRows::requiredDate(row, 3), request.filters)) return;
                      ListedFacts& listed = parts[part];
                      std::string_view name = row.text(1);
                      SourceKind kind = LibraryRows::storedCase<SourceKind>(row.text(2));
                      // The offset is taken before the append, so it marks where the name starts
                      // in texts.
                      listed.facts.push_back({conversation, kind, listed.texts.size(), name.size()});
                      listed.texts.append(name);
                  });
    NameTable names;
    std::vector<std::vector<std::size_t>> conversations;
    std::vector<std::uint32_t> kinds;
    // Parts are merged in part order. intern gives one id per distinct name, and the per-id tables
    // grow whenever a new id appears.
    for (std::size_t part = 0; part < used; ++part) {
        std::string_view texts = parts[part].texts;
        for (const ListedFact& fact : parts[part].facts) {
            std::uint32_t id = names.intern(texts.substr(fact.offset, fact.length));
            if (id >= conversations.size()) {
                conversations.resize(id + 1);
                kinds.resize(id + 1, 0);
            }
            conversations[id].push_back(fact.conversation);
            // OR-ing collects every kind the name was seen under.
            kinds[id] |= 1u << static_cast<unsigned>(fact.kind);
        }
    }
    // ranks[id] is the id's place in plain-text order, and this loop inverts it. For example,
    // ranks {2,0,1} give order {1,2,0}.
    std::vector<std::uint32_t> ranks = names.plainTextRanks();
    std::vector<std::uint32_t> order(names.size());
    for (std::uint32_t id = 0; id < names.size(); ++id) order[ranks[id]] = id;
    Items items;
    for (std::uint32_t id : order) {
        std::vector<std::size_t>& owners = conversations[id];
        // A conversation holding the same name several times counts once: sort, then unique,
        // counts distinct entries, so {4,2,4} gives 2.
        std::sort(owners.begin(), owners.end());
        std::size_t count =
            static_cast<std::size_t>(std::unique(owners.begin(), owners.end()) - owners.begin());
        items.push_back(JSONValue::Object{{"id", names.name(id)},
                                          {"name", names.name(id)},
                                          {"conversation_count", count},
                                          {"source_kinds", kindsJSON(kinds[id])}});
    }
    // The final order comes from sortNamedObjectsByValueThenName, with ties left in plain-text
    // order.
    sortNamedItems(items);
    return request.envelope(std::move(items));
}

TolvaQueryResult listProjects(const ListRequest& request) {
    // Keyed by canonical project key. A conversation counts once per group because the
    // conversation sets deduplicate.
    std::map<std::string, NamedGroup> groups;
    for (std::size_t index : request.scope.matching()) {
        const ConversationRow& row = request.scope.rows()[index];
        if (!inWindow(row.updatedAt, request.filters)) continue;
        std::string key = request.scope.projectKey(row);
        NamedGroup& group = groups[QueryOrderings::canonicalKey(key)];
        group.nameFrom(key);
        group.conversations.insert(index);
        group.kinds.insert(std::string(rawValue(row.sourceKind)));
    }
    Items items;
    for (const auto& [key, group] : groups) {
        std::string displayName =
            group.name == "unassigned" ? ConversationProjectGrouping::unassignedDisplayName : group.name;
        items.push_back(JSONValue::Object{{"id", group.name},
                                          {"display_name", displayName},
                                          {"conversation_count", group.conversations.size()},
                                          {"source_kinds", sortedKinds(group.kinds)}});
    }
    sortNamedItems(items);
    return request.envelope(std::move(items));
}

// Rows equal on both dates are ordered only by rowid in memory, so their real order must come from
// the full rows.
bool sameDates(const ConversationRow& lhs, const ConversationRow& rhs) {
    return lhs.updatedAt == rhs.updatedAt && lhs.createdAt == rhs.createdAt;
}

// Orders the conversations by date, then reads full rows only for the dates the page touches, where
// titles and stable ids settle the order. Conversations with equal dates start in the library's
// own order (title ignoring ASCII case, then storage order).
TolvaQueryResult listConversations(const ListRequest& request) {
    std::vector<const ConversationRow*> kept;
    for (std::size_t index : request.scope.matching()) {
        const ConversationRow& row = request.scope.rows()[index];
        if (inWindow(row.updatedAt, request.filters)) kept.push_back(&row);
    }
    // Provisional order: newest update first, then newest creation, then rowid, using only
    // in-memory fields.
    std::sort(kept.begin(), kept.end(), [](const ConversationRow* lhs, const ConversationRow* rhs) {
        if (lhs->updatedAt != rhs->updatedAt) return lhs->updatedAt > rhs->updatedAt;
        if (lhs->createdAt != rhs->createdAt) return lhs->createdAt > rhs->createdAt;
        return lhs->rowid < rhs->rowid;
    });
    QueryItems::Page page = QueryItems::paginate(kept.size(), request.limit, request.offset);
    // An empty page returns the total count without reading any rows.
    if (page.begin == page.end) return {QueryItems::listEnvelope({}, kept.size(), page), {}};

    // Widens the page to every row that shares the dates of its first or last entry, because the
    // full sort can move those rows across the page bounds. For example, if kept[8] and kept[9]
    // have the same dates as kept[10] at page.begin, first becomes 8.
    std::size_t first = page.begin, last = page.end;
    while (first > 0 && sameDates(*kept[first - 1], *kept[page.begin])) --first;
    while (last < kept.size() && sameDates(*kept[last], *kept[page.end - 1])) ++last;
    std::vector<std::int64_t> rowids;
    for (std::size_t i = first; i < last; ++i) rowids.push_back(kept[i]->rowid);
    std::vector<LibraryRecordReads::ConversationWithRowid> read =
        LibraryRecordReads::conversationsByRowid(request.library, rowids);
    // Sets the starting order described above the function, from the full rows, before
    // sortConversations applies the final order.
    std::sort(read.begin(), read.end(), [](const auto& lhs, const auto& rhs) {
        const ConversationRecord &a = lhs.conversation, &b = rhs.conversation;
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
        if (int order = QueryOrderings::noCaseCompare(a.title, b.title)) return order < 0;
        return lhs.rowid < rhs.rowid;
    });
    std::vector<ConversationRecord> ordered;
    for (auto& entry : read) ordered.push_back(std::move(entry.conversation));
    QueryOrderings::sortConversations(ordered);

    // page.begin - first is the page's offset inside the widened window; with first 8 and
    // page.begin 10, the page starts at ordered[2].
    auto pageBegin = ordered.begin() + static_cast<std::ptrdiff_t>(page.begin - first);
    auto pageEnd = pageBegin + static_cast<std::ptrdiff_t>(page.end - page.begin);
    // A hidden conversation is listed only when the filters include hidden ones, with its facts,
    // as getting it shows them.
    std::vector<std::string_view> pageIDs;
    // These views point into the strings held by ordered, which must stay alive and unmoved until
    // the facts are read.
    for (auto it = pageBegin; it != pageEnd; ++it) pageIDs.push_back(it->stableID);
    // One query fetches the facts for the whole page; factsOf then filters them per conversation
    // with a linear pass for each item.
    std::vector<AnalyticsFact> facts = LibraryRecordReads::facts(request.library, pageIDs);
    JSONValue::Array items;
    for (auto it = pageBegin; it != pageEnd; ++it) {
        items.push_back(
            QueryItems::conversationItem(*it, LibraryRecordReads::factsOf(facts, it->stableID), false));
    }
    // The total is the windowed count of every kept conversation, not just the page.
    return {QueryItems::listEnvelope(std::move(items), kept.size(), page), {}};
}

// The per-message keys the scan keeps for sorting. The message's id, role and text are read later,
// and only for the page.
struct MessageEntry {
    std::int64_t rowid;
    std::size_t conversation;
    Date createdAt;
    std::int64_t ordinal;
};

// `row` comes from readObjects' SELECT, with stable_id, role and text in columns 1 to 3.
// created_at and ordinal come from the scanned entry.
JSONValue messageItem(const ConversationScope& scope, const MessageEntry& entry, const SQLiteStatement& row) {
    const ConversationRow& conversation = scope.rows()[entry.conversation];
    return JSONValue::Object{
        {"id", row.string(1)},
        {"conversation_id", scope.stableID(conversation)},
        {"role", rawValue(LibraryRows::storedCase<ConversationRole>(row.text(2)))},
        {"created_at", JSONValue::fromDate(entry.createdAt)},
        {"ordinal", entry.ordinal},
        {"source_kind", rawValue(conversation.sourceKind)},
        {"project_path", JSONValue::from(scope.normalizedProjectPath(conversation))},
        {"text_excerpt", text::prefixGraphemes(row.text(3), kMessageExcerptLength)},
    };
}

TolvaQueryResult listMessages(const ListRequest& request) {
    const ConversationScope& scope = request.scope;
    // One vector per part, concatenated in part order after the scan.
    std::vector<std::vector<MessageEntry>> parts(kMaximumParts);
    scope.forEachMessage(
        request.library, "rowid, created_at, ordinal",
        [&](const SQLiteStatement& row, std::size_t conversation, std::size_t part) {
            // Columns 1 to 3 are the requested rowid, created_at and ordinal; column 0 is left to
            // forEachMessage.
            Date createdAt = LibraryRows::requiredDate(row, 2);
            if (inWindow(createdAt, request.filters)) {
                parts[part].push_back({row.integer(1), conversation, createdAt, row.integer(3)});
            }
        });
    std::vector<MessageEntry> kept;
    for (const std::vector<MessageEntry>& part : parts) kept.insert(kept.end(), part.begin(), part.end());
    auto id = [&](const MessageEntry& entry) { return scope.stableID(scope.rows()[entry.conversation]); };
    // Newest first, then conversation id and ordinal; what remains equal keeps the library's order.
    std::sort(kept.begin(), kept.end(), [&](const MessageEntry& lhs, const MessageEntry& rhs) {
        if (lhs.createdAt != rhs.createdAt) return lhs.createdAt > rhs.createdAt;
        std::string_view a = id(lhs), b = id(rhs);
        if (a != b) {
            // plainTextLess can treat different ids as equal. Then the ordinal decides, and the
            // ids' byte order comes after that.
            if (QueryOrderings::plainTextLess(a, b)) return true;
            if (QueryOrderings::plainTextLess(b, a)) return false;
        }
        if (lhs.ordinal != rhs.ordinal) return lhs.ordinal < rhs.ordinal;
        if (a != b) return a < b;
        return lhs.rowid < rhs.rowid;
    });

    // Every sort key is in memory, so this order is final and no widening is needed.
    QueryItems::Page page = QueryItems::paginate(kept.size(), request.limit, request.offset);
    std::vector<std::int64_t> rowids;
    for (std::size_t i = page.begin; i < page.end; ++i) rowids.push_back(kept[i].rowid);
    JSONValue::Array items =
        LibraryRecordReads::readObjects(request.library, "SELECT rowid, stable_id, role, text FROM messages",
                                        rowids, [&](const SQLiteStatement& row, std::size_t at) {
                                            // `at` is the row's index in rowids, so
                                            // kept[page.begin + at] is the entry it was read for.
                                            return messageItem(scope, kept[page.begin + at], row);
                                        });
    TolvaQueryResult result{QueryItems::listEnvelope(std::move(items), kept.size(), page), {}};
    // The warning is added whenever no conversation filter narrows the message list.
    if (request.filters.conversationIDs.empty()) result.warnings.push_back(kBroadMessagesWarning);
    return result;
}

// Returns the ConversationScope column flags each lister reads. Clients and conversations request
// none.
unsigned needs(TolvaListEntity entity) {
    switch (entity) {
        case TolvaListEntity::installations:
            return ConversationScope::installationIDs;
        case TolvaListEntity::projects:
            return ConversationScope::projectPaths;
        case TolvaListEntity::models:
        case TolvaListEntity::tools:
        case TolvaListEntity::skills:
            return ConversationScope::stableIDs;
        case TolvaListEntity::messages:
            return ConversationScope::stableIDs | ConversationScope::projectPaths;
        default:
            return 0;
    }
}

}  // namespace

// Builds the scope with only the columns the entity needs, then dispatches to the matching lister.
TolvaQueryResult list(SQLiteConnection& library, TolvaListEntity entity, const AnalyticsFilters& filters,
                      std::int64_t limit, std::int64_t offset) {
    ConversationScope scope(library, filters, needs(entity));
    ListRequest request{library, scope, filters, limit, offset};
    switch (entity) {
        case TolvaListEntity::clients:
            return listClients(request);
        case TolvaListEntity::installations:
            return listInstallations(request);
        case TolvaListEntity::models:
            return listFacts(request, AnalyticsFactType::model);
        case TolvaListEntity::projects:
            return listProjects(request);
        case TolvaListEntity::conversations:
            return listConversations(request);
        case TolvaListEntity::tools:
            return listFacts(request, AnalyticsFactType::tool);
        case TolvaListEntity::skills:
            return listFacts(request, AnalyticsFactType::skill);
        case TolvaListEntity::messages:
            return listMessages(request);
    }
    // Reached only for a value outside the listed entities, and it returns an empty result.
    return {};
}

}  // namespace tolva::LibraryListQueries
