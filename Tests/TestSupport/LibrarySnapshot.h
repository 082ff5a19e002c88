#pragma once
// What the library holds for its conversations, as one JSON text to compare two libraries by:
// every conversation with its messages and blobs, every fact, the diagnostics (without the time
// they were made) and which conversations a search for each of some words finds. Orders that only
// the order of writing decides (blobs of one date, facts, equal search ranks) are taken out.
// Header-only: the test programs that include it link the library; TestSupport itself does not.
#include <algorithm>
#include <string>
#include <vector>

#include "Persistence/TolvaDatabase.h"
#include "Platform/Json.h"

namespace tolva::testing {

inline Json sortedBy(Json list, const char* key) {
    std::sort(list.begin(), list.end(), [&](const Json& a, const Json& b) { return a[key] < b[key]; });
    return list;
}

inline std::string librarySnapshot(TolvaDatabase& database, const std::vector<std::string>& searchWords) {
    Json snapshot = Json::object();
    for (const ConversationRecord& conversation :
         database.read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/true); })) {
        const auto detail =
            database.read([&](LibraryReader& r) { return r.conversationDetail(conversation.stableID); });
        snapshot["conversations"][conversation.stableID] = {
            {"record", conversation},
            {"messages", detail->messages},
            {"blobs", sortedBy(Json(detail->rawBlobs), "id")}};
    }
    AnalyticsFactQuery everyFact;
    everyFact.filters.includeHidden = true;
    snapshot["facts"] =
        sortedBy(Json(database.read([&](LibraryReader& r) { return r.analyticsFacts(everyFact); })), "id");
    for (const DiagnosticRecord& diagnostic :
         database.read([&](LibraryReader& r) { return r.diagnostics(); })) {
        snapshot["diagnostics"][diagnostic.id] = {{"installation", diagnostic.installationID.value_or("")},
                                                  {"severity", diagnostic.severity},
                                                  {"message", diagnostic.message}};
    }
    for (const std::string& word : searchWords) {
        ConversationQuery query;
        query.searchText = word;
        query.showHidden = true;
        std::vector<std::string> found;
        for (const auto& conversation :
             database.read([&](LibraryReader& r) { return r.listConversations(query); }))
            found.push_back(conversation.stableID);
        std::sort(found.begin(), found.end());
        snapshot["search"][word] = found;
    }
    return snapshot.dump(1);
}

}  // namespace tolva::testing
