#pragma once
// What the sync tests compare of a library before and after a sync: its conversations' titles and
// message texts, and the health of an installation.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/TolvaDatabase.h"

namespace tolva::testing {

// Every stored conversation (hidden ones too) by stable id: its title, then its messages' texts.
inline std::map<std::string, std::vector<std::string>> storedConversationTexts(TolvaDatabase& database) {
    std::map<std::string, std::vector<std::string>> found;
    for (const auto& conversation :
         database.read([&](LibraryReader& r) { return r.allConversations(true); })) {
        auto& texts = found[conversation.stableID];
        texts.push_back(conversation.title);
        if (auto detail =
                database.read([&](LibraryReader& r) { return r.conversationDetail(conversation.stableID); }))
            for (const auto& message : detail->messages) texts.push_back(message.text);
    }
    return found;
}

// The stored health of the first installation of the kind; absent when there is none.
inline std::optional<SourceHealthStatus> storedHealth(TolvaDatabase& database, SourceKind kind) {
    for (const auto& installation : database.read([&](LibraryReader& r) { return r.listInstallations(); }))
        if (installation.kind == kind) return installation.healthStatus;
    return std::nullopt;
}

}  // namespace tolva::testing
