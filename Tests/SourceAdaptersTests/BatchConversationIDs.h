#pragma once
// The conversation ids of a batch, shared by the adapter test helpers.
#include <string>
#include <vector>

#include "AppCore/ImportValues.h"

namespace tolva::testing {

// The batch's conversation ids in batch order.
inline std::vector<std::string> conversationIDs(const SourceImportBatch& batch) {
    std::vector<std::string> ids;
    for (const auto& conversation : batch.conversations) ids.push_back(conversation.stableID);
    return ids;
}

}  // namespace tolva::testing
