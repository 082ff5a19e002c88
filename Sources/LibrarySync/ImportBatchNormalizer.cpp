/*
 * Cleans an import batch before it is stored. Picture payloads are cut from message texts, titles
 * and previews, and records that share a stable id are merged into one, in first-seen order. In a
 * merge the preferred copy supplies the fields, with text, ids and JSON filled from the other copy
 * where it has none. A conversation's dates are also widened to its first and last messages in
 * transcript order, and its preview is taken from the last one. normalizedRecords returns pointers
 * into the batch or into its own merged copies, and normalizedImportBatch turns them back into a
 * plain batch.
 */
#include "LibrarySync/Internal/ImportBatchNormalizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AppCore/ImagePayloads.h"
#include "Platform/UnicodeText.h"

namespace tolva::ImportBatchNormalizer {
namespace {

// A NaN date orders before every other one, so that date comparisons stay a strict weak ordering.
double orderKey(Date date) { return std::isnan(date) ? -std::numeric_limits<double>::infinity() : date; }

// The earlier or later of two dates; a NaN date counts as absent.
Date earlier(Date a, Date b) { return std::isnan(b) || b >= a ? a : b; }
// A NaN in the first place is dropped too, since every comparison with it is false: earlier(NaN,
// 5) and earlier(5, NaN) both give 5.
Date later(Date a, Date b) { return std::isnan(b) || b <= a ? a : b; }

// Counts grapheme clusters rather than bytes.
std::size_t length(const std::string& text) { return text::graphemeCount(text); }

// A picture's payload is never searched or shown as text: the text says where it stood, and the
// picture stays in the raw JSON.
void removeImagePayloads(std::string& text) {
    if (auto without = ImagePayloads::textWithoutPayloads(text)) text = std::move(*without);
}

void removeImagePayloads(std::optional<std::string>& text) {
    if (text) removeImagePayloads(*text);
}

// The preferred of two required texts, which is never absent.
std::string preferredText(const std::string& first, const std::string& second) {
    // Both arguments are present, so the dereference always has a value. A blank first yields a
    // non-blank second, and two blanks yield the first.
    return *ImportBatchNormalizer::preferredNonEmpty(std::optional<std::string>(first),
                                                     std::optional<std::string>(second));
}

// Walks the records in order, merging each into the stored record of its id; first-seen order.
template <class Record, class Merge, class Fresh>
std::vector<Record> deduplicated(const std::vector<Record>& records, Fresh fresh, Merge merge) {
    // The first copy of an id goes through fresh, and each later copy is folded into the stored
    // one by merge(stored, later).
    std::unordered_map<std::string, std::size_t> positions;
    std::vector<Record> result;
    for (const auto& record : records) {
        auto [found, isNew] = positions.try_emplace(record.stableID, result.size());
        if (isNew) {
            result.push_back(fresh(record));
        } else {
            result[found->second] = merge(result[found->second], record);
        }
    }
    return result;
}

}  // namespace

bool hasText(const std::optional<std::string>& text) { return text && !text::isBlank(*text); }

// A non-blank text wins, first before second; failing that, a present blank one does. ("  ", "x")
// gives "x", and ("", absent) gives "".
std::optional<std::string> preferredNonEmpty(const std::optional<std::string>& first,
                                             const std::optional<std::string>& second) {
    if (hasText(first)) return first;
    if (hasText(second)) return second;
    if (first) return first;
    return second;
}

std::optional<std::string> firstNonEmptyString(const std::vector<std::optional<std::string>>& list) {
    for (const auto& element : list) {
        if (hasText(element)) return element;
    }
    for (const auto& element : list) {
        if (element) return element;
    }
    return std::nullopt;
}

bool isEarlierMessage(const MessageRecord& x, const MessageRecord& y) {
    // Transcript order: ordinal, then date with NaN earliest, then stable id by code point, so
    // distinct ids never tie.
    if (x.ordinal != y.ordinal) return x.ordinal < y.ordinal;
    double dx = orderKey(x.createdAt), dy = orderKey(y.createdAt);
    if (dx != dy) return dx < dy;
    return text::codePointCompare(x.stableID, y.stableID) < 0;
}

bool isPreferredMessage(const MessageRecord& a, const MessageRecord& b) {
    // A choice rather than an ordering. It prefers raw JSON, then metadata, then the longer text,
    // the later date and a source message id; on a full tie the lower or equal ordinal wins, so a
    // wins over an equal copy.
    if (hasText(a.rawJSON) != hasText(b.rawJSON)) return hasText(a.rawJSON);
    if (hasText(a.metadataJSON) != hasText(b.metadataJSON)) return hasText(a.metadataJSON);
    std::size_t lengthA = length(a.text), lengthB = length(b.text);
    if (lengthA != lengthB) return lengthA > lengthB;
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    if (hasText(a.sourceMessageID) != hasText(b.sourceMessageID)) return hasText(a.sourceMessageID);
    return a.ordinal <= b.ordinal;
}

MessageRecord mergedMessage(const MessageRecord& a, const MessageRecord& b) {
    bool aLeads = isPreferredMessage(a, b);
    const MessageRecord& primary = aLeads ? a : b;
    const MessageRecord& secondary = aLeads ? b : a;
    MessageRecord merged = primary;
    // The date is the earlier present one and the ordinal the lower one, whichever copy each comes
    // from.
    merged.text = preferredText(primary.text, secondary.text);
    merged.sourceMessageID = preferredNonEmpty(primary.sourceMessageID, secondary.sourceMessageID);
    merged.rawJSON = preferredNonEmpty(primary.rawJSON, secondary.rawJSON);
    merged.metadataJSON = preferredNonEmpty(primary.metadataJSON, secondary.metadataJSON);
    merged.createdAt = earlier(a.createdAt, b.createdAt);
    merged.ordinal = std::min(a.ordinal, b.ordinal);
    return merged;
}

bool isPreferredConversation(const ConversationRecord& a, const ConversationRecord& b) {
    // The order is higher confidence, then more messages, then having in turn a source file, raw
    // metadata, project path, subtitle and preview, then a later update. On a full tie a title at
    // least as long wins, so equal copies favour a.
    if (a.confidence != b.confidence) return a.confidence > b.confidence;
    if (a.messageCount != b.messageCount) return a.messageCount > b.messageCount;
    for (auto field : {&ConversationRecord::sourceFilePath, &ConversationRecord::rawMetadataJSON,
                       &ConversationRecord::projectPath, &ConversationRecord::subtitle,
                       &ConversationRecord::lastMessagePreview}) {
        bool aHas = hasText(a.*field), bHas = hasText(b.*field);
        if (aHas != bHas) return aHas;
    }
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return length(a.title) >= length(b.title);
}

namespace {

const MessageRecord& record(const MessageRecord& message) { return message; }
const MessageRecord& record(const MessageRecord* message) { return *message; }

// `first` and `last`: the list's first and last messages in transcript order, null when it is empty.
// `takenLastText`, when given, is last's text, moved into the preview when that takes it.
ConversationRecord mergedWith(const ConversationRecord& a, const ConversationRecord& b,
                              std::size_t messageCount, const MessageRecord* first, const MessageRecord* last,
                              std::string* takenLastText = nullptr) {
    bool aLeads = isPreferredConversation(a, b);
    const ConversationRecord& primary = aLeads ? a : b;
    const ConversationRecord& secondary = aLeads ? b : a;
    ConversationRecord merged = primary;
    merged.title = preferredText(primary.title, secondary.title);
    merged.subtitle = preferredNonEmpty(primary.subtitle, secondary.subtitle);
    merged.projectPath = preferredNonEmpty(primary.projectPath, secondary.projectPath);
    merged.sourceFilePath = preferredNonEmpty(primary.sourceFilePath, secondary.sourceFilePath);
    merged.rawMetadataJSON = preferredNonEmpty(primary.rawMetadataJSON, secondary.rawMetadataJSON);
    merged.createdAt = earlier(a.createdAt, b.createdAt);
    merged.updatedAt = later(a.updatedAt, b.updatedAt);
    // Flags are OR-ed, and confidence and message count take the maximum, so a merge never lowers
    // them; the count also covers the messages passed in.
    merged.isWritable = a.isWritable || b.isWritable;
    merged.isBeta = a.isBeta || b.isBeta;
    merged.isHidden = a.isHidden || b.isHidden;
    merged.confidence = std::max(a.confidence, b.confidence);
    merged.messageCount = std::max({a.messageCount, b.messageCount, static_cast<std::int64_t>(messageCount)});

    const std::string* lastText = nullptr;
    // With messages, creation reaches back to the first message's date and the update forward to
    // the last one's.
    if (first && last) {
        lastText = &last->text;
        merged.createdAt = earlier(merged.createdAt, first->createdAt);
        merged.updatedAt = later(merged.updatedAt, last->createdAt);
    }
    // firstNonEmptyString's choice, made without copying the candidates: a message of megabytes
    // would be copied several times over.
    const std::array<const std::string*, 3> previews = {
        lastText, primary.lastMessagePreview ? &*primary.lastMessagePreview : nullptr,
        secondary.lastMessagePreview ? &*secondary.lastMessagePreview : nullptr};
    // The candidates are the last message's text, then the leader's preview, then the other's. The
    // first non-blank one wins, else the first present one.
    const auto chosen = [&]() -> const std::string* {
        for (const std::string* preview : previews) {
            if (preview && !text::isBlank(*preview)) return preview;
        }
        for (const std::string* preview : previews) {
            if (preview) return preview;
        }
        return nullptr;
    }();
    if (!chosen) {
        merged.lastMessagePreview.reset();
    } else if (chosen == lastText && takenLastText) {
        merged.lastMessagePreview = std::move(*takenLastText);
        takenLastText->clear();
    } else if (chosen != previews[1]) {  // the leading copy's is merged's already
        merged.lastMessagePreview = *chosen;
    }
    // Payloads are cut after the choice, so a preview taken from a message text loses them too.
    removeImagePayloads(merged.title);
    removeImagePayloads(merged.lastMessagePreview);
    return merged;
}

template <class Messages>
ConversationRecord mergedWith(const ConversationRecord& a, const ConversationRecord& b,
                              const Messages& messages) {
    // Only the first and last messages in transcript order matter, so no sort is needed.
    if (messages.empty()) return mergedWith(a, b, 0, nullptr, nullptr);
    const auto earlierOf = [](const auto& x, const auto& y) {
        return isEarlierMessage(record(x), record(y));
    };
    return mergedWith(a, b, messages.size(),
                      &record(*std::min_element(messages.begin(), messages.end(), earlierOf)),
                      &record(*std::max_element(messages.begin(), messages.end(), earlierOf)));
}

// Does any stable id occur twice?
bool hasRepeatedID(const std::vector<MessageRecord>& messages) {
    // Stops at the first repeat; the views point into the messages, which do not change during the
    // check.
    std::unordered_set<std::string_view> seen;
    seen.reserve(messages.size());
    for (const auto& message : messages) {
        if (!seen.insert(message.stableID).second) return true;
    }
    return false;
}

}  // namespace

ConversationRecord mergedConversation(const ConversationRecord& a, const ConversationRecord& b,
                                      const std::vector<MessageRecord>& messages) {
    return mergedWith(a, b, messages);
}

// For callers that already know the count and the first and last messages. last's text may be
// moved into the preview, which leaves it empty.
ConversationRecord mergedConversation(const ConversationRecord& a, const ConversationRecord& b,
                                      std::size_t messageCount, const MessageRecord* first,
                                      MessageRecord* last) {
    return mergedWith(a, b, messageCount, first, last, last ? &last->text : nullptr);
}

std::vector<MessageRecord> deduplicatedMessages(const std::vector<MessageRecord>& messages) {
    if (messages.size() < 2) return messages;
    return deduplicated(
        messages, [](const MessageRecord& m) { return m; }, mergedMessage);
}

namespace {

// One conversation per stable id, each merged with itself first and then with each later copy,
// against its messages in `messages`.
std::vector<ConversationRecord> mergedConversations(const std::vector<ConversationRecord>& conversations,
                                                    const std::vector<const MessageRecord*>& messages) {
    // The views point into the messages, which must outlive the call.
    std::unordered_map<std::string_view, std::vector<const MessageRecord*>> groups;
    for (const MessageRecord* message : messages) groups[message->conversationID].push_back(message);
    static const std::vector<const MessageRecord*> none;
    const auto groupOf = [&](const ConversationRecord& c) -> const std::vector<const MessageRecord*>& {
        auto found = groups.find(c.stableID);
        return found == groups.end() ? none : found->second;
    };
    std::vector<ConversationRecord> result;
    std::unordered_map<std::string_view, std::size_t> positions;
    for (const auto& conversation : conversations) {
        auto [found, isNew] = positions.try_emplace(conversation.stableID, result.size());
        if (isNew) {
            // A first copy is merged with itself, so a lone conversation still gets its
            // message-based dates, preview and payload removal. A later copy is merged into the
            // stored one against the same group.
            result.push_back(mergedWith(conversation, conversation, groupOf(conversation)));
        } else {
            result[found->second] = mergedWith(result[found->second], conversation, groupOf(conversation));
        }
    }
    return result;
}

}  // namespace

std::vector<ConversationRecord> deduplicatedConversations(
    const std::vector<ConversationRecord>& conversations, const std::vector<MessageRecord>& messages) {
    // Unlike normalizedRecords, a list of fewer than two is returned unchanged, without the
    // self-merge.
    if (conversations.size() < 2) return conversations;
    std::vector<const MessageRecord*> pointers;
    pointers.reserve(messages.size());
    for (const auto& message : messages) pointers.push_back(&message);
    return mergedConversations(conversations, pointers);
}

void deduplicateMessages(std::vector<MessageRecord>& messages) {
    // The copy is made only when some id is repeated.
    if (messages.size() < 2 || !hasRepeatedID(messages)) return;
    messages = deduplicatedMessages(messages);
}

void normalizeMessages(std::vector<MessageRecord>& messages) {
    // Payloads are cut first, so the merge compares texts without them.
    for (MessageRecord& message : messages) removeImagePayloads(message.text);
    deduplicateMessages(messages);
}

NormalizedRecords normalizedRecords(const SourceImportBatch& batch) {
    // Each entry of result.messages points into batch.messages or into result.mergedMessages, so
    // the batch must outlive the result.
    NormalizedRecords result;
    const auto& messages = batch.messages;
    result.messages.reserve(messages.size());
    // A message whose text holds a picture's payload is copied without it.
    const auto withoutPayloads = [&](const MessageRecord& message) -> const MessageRecord* {
        auto without = ImagePayloads::textWithoutPayloads(message.text);
        // With no payload the batch's own message is used and nothing is copied.
        if (!without) return &message;
        MessageRecord& copy = result.mergedMessages.emplace_back(message);
        copy.text = std::move(*without);
        return &copy;
    };
    if (messages.size() < 2) {
        for (const auto& message : messages) result.messages.push_back(withoutPayloads(message));
    } else {
        std::unordered_map<std::string_view, std::size_t> positions;
        positions.reserve(messages.size());
        for (const auto& message : messages) {
            auto [found, isNew] = positions.try_emplace(message.stableID, result.messages.size());
            if (isNew) {
                result.messages.push_back(withoutPayloads(message));
            } else {
                const MessageRecord*& stored = result.messages[found->second];
                // A repeated id merges the stored pick with the new copy and keeps the merge in
                // mergedMessages. A payload found in that merge makes one more copy there.
                stored = withoutPayloads(result.mergedMessages.emplace_back(mergedMessage(*stored, message)));
            }
        }
    }

    // Every conversation, a lone one too: which others a batch holds (a first import holds all, a
    // later one only what changed) must not change how a conversation is stored.
    result.conversations = mergedConversations(batch.conversations, result.messages);
    return result;
}

SourceImportBatch normalizedImportBatch(SourceImportBatch batch) {
    NormalizedRecords records = normalizedRecords(batch);
    std::vector<MessageRecord> messages;
    messages.reserve(records.messages.size());
    // The messages are copied out before batch.messages is replaced, since the pointers may point
    // into it. The batch's other fields pass through unchanged.
    for (const MessageRecord* message : records.messages) messages.push_back(*message);
    batch.messages = std::move(messages);
    batch.conversations = std::move(records.conversations);
    return batch;
}

}  // namespace tolva::ImportBatchNormalizer
