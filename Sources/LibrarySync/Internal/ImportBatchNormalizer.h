#pragma once
// De-duplication and merge of an import batch before it is stored: messages and conversations that
// share a stable id become one merged record each, and every conversation is brought in line with
// its messages (count, last preview, date range), whatever else the batch holds, so that an import
// of what changed stores a conversation as an import of the whole store does. No message text,
// title or preview keeps a picture's base64 payload (ImagePayloads): the search index and the
// lists never hold one.
// Pure functions. Internal to Persistence.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/ImportValues.h"
#include "AppCore/Records.h"

namespace tolva::ImportBatchNormalizer {

// The batch with de-duplicated messages, then conversations merged against those messages; every
// other field unchanged.
SourceImportBatch normalizedImportBatch(SourceImportBatch batch);

// A batch's normalised conversations and messages, without copies of the messages that need no
// merging: `messages` points into the batch, or into `mergedMessages` for merged ones. Linear in
// the batch; valid while the batch lives.
struct NormalizedRecords {
    std::vector<ConversationRecord> conversations;
    std::vector<const MessageRecord*> messages;
    std::deque<MessageRecord> mergedMessages;
};
NormalizedRecords normalizedRecords(const SourceImportBatch& batch);

// deduplicatedMessages in place: nothing is copied when no stable id repeats.
void deduplicateMessages(std::vector<MessageRecord>& messages);

// The messages of a conversation as they are stored: pictures' payloads taken out of their texts
// (ImagePayloads::textWithoutPayloads), then de-duplicated in place.
void normalizeMessages(std::vector<MessageRecord>& messages);

// One message per stable id, merged left to right, in first-seen order. Fewer than two: unchanged.
std::vector<MessageRecord> deduplicatedMessages(const std::vector<MessageRecord>& messages);
// One conversation per stable id, each merged with itself first and then with each later copy, in
// first-seen order. Fewer than two: unchanged.
std::vector<ConversationRecord> deduplicatedConversations(
    const std::vector<ConversationRecord>& conversations, const std::vector<MessageRecord>& messages);

// Copies of one message merged: the preferred copy leads; texts fall back to the other copy's
// when blank; the earlier date and the lower ordinal win.
MessageRecord mergedMessage(const MessageRecord& a, const MessageRecord& b);
// Does `a` lead over `b`? Raw JSON, metadata, longer text, later date, source id, lower ordinal.
bool isPreferredMessage(const MessageRecord& a, const MessageRecord& b);

// Copies of one conversation merged with the conversation's messages.
ConversationRecord mergedConversation(const ConversationRecord& a, const ConversationRecord& b,
                                      const std::vector<MessageRecord>& messages);
// The same over a list known by its size and its first and last messages in transcript order
// (isEarlierMessage; null for an empty list), as a conversation given in pieces is. When the
// preview is the last message's text, that text is moved into it (`last` keeps an empty text).
ConversationRecord mergedConversation(const ConversationRecord& a, const ConversationRecord& b,
                                      std::size_t messageCount, const MessageRecord* first,
                                      MessageRecord* last);
// Does `a` lead over `b`? Confidence, message count, texts present, later update, longer title.
bool isPreferredConversation(const ConversationRecord& a, const ConversationRecord& b);

// Transcript order: ordinal, then date, then stable id in code-point order.
bool isEarlierMessage(const MessageRecord& x, const MessageRecord& y);

// Present and not blank after trimming white space and newlines.
bool hasText(const std::optional<std::string>& text);
// `first` when it has text, else `second` when it has text, else the first present one.
std::optional<std::string> preferredNonEmpty(const std::optional<std::string>& first,
                                             const std::optional<std::string>& second);
// The first element with text (untrimmed), else the first present one, else absent.
std::optional<std::string> firstNonEmptyString(const std::vector<std::optional<std::string>>& list);

}  // namespace tolva::ImportBatchNormalizer
