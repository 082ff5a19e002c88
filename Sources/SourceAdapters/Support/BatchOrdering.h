#pragma once
// The order in which adapters hand conversations and messages to the library. Part of
// AdapterSupport (include AdapterSupport.h).
#include <vector>

#include "AppCore/Records.h"

namespace tolva::BatchOrdering {

// Stable sort by `updatedAt`, latest first; equal dates keep their order, and a date that is not
// a finite number counts as absent and goes last. O(n log n).
void sortConversationsNewestFirst(std::vector<ConversationRecord>& conversations);

// Messages of one conversation (equal `conversationID`) by `ordinal` ascending, messages of
// different conversations by `createdAt`, earlier first; equal keys keep list order. Comparing
// ordinals within a conversation and dates across conversations is no consistent order to sort
// by, so each conversation is ordered on its own and the conversations are then merged by the
// date of their next message (a date that is not finite counts as latest). O(n log n).
void sortMessagesInConversationOrder(std::vector<MessageRecord>& messages);

}  // namespace tolva::BatchOrdering
