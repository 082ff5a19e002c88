/*
 * Builds the plain-text transcripts. Messages are sorted through pointers and each becomes a
 * role-labelled block, placed after header lines for title, source, project and subtitle, with
 * every part joined by a blank line. For a project, ConversationProjectGrouping::orderByRecency
 * reorders the conversation record pointers, those are mapped back to their details, and each
 * detail becomes a numbered section. Sections are joined by the separator line. Nothing here keeps
 * state between calls.
 */
#include "AppCore/ConversationTranscriptFormatter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/JoinedText.h"
#include "Platform/UnicodeText.h"

namespace tolva::ConversationTranscriptFormatter {
namespace {

constexpr const char* kParagraphBreak = "\n\n";

// Dates from damaged sources can be NaN or infinite; they count as older than every real date so
// that the order stays a strict weak ordering.
double dateOrderValue(Date date) {
    return std::isfinite(date) ? date : -std::numeric_limits<double>::infinity();
}

// Strict order: ordinal first, then creation date (non-finite dates before every real one), then
// stableID. Two messages with ordinal 3 and dates NaN and 100 put the NaN one first.
bool messageGoesFirst(const MessageRecord& a, const MessageRecord& b) {
    if (a.ordinal != b.ordinal) return a.ordinal < b.ordinal;
    double x = dateOrderValue(a.createdAt), y = dateOrderValue(b.createdAt);
    if (x != y) return x < y;
    return a.stableID < b.stableID;
}

std::string roleLabel(ConversationRole role) {
    std::string label(rawValue(role));
    // Raises the first byte by ASCII arithmetic, so a raw value "abc" becomes the label "Abc"; the
    // remaining bytes are left as they are.
    label.front() = static_cast<char>(label.front() - 'a' + 'A');
    return label;
}

std::string messageBlock(const MessageRecord& message) {
    const std::string text = text::trimmed(message.text);
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of a literal put in front of a string.
    std::string block = "[";
    block += roleLabel(message.role);
    block += "]\n";
    block += text.empty() ? std::string_view("(empty message)") : std::string_view(text);
    return block;
}

std::string transcript(const std::vector<MessageRecord>& messages) {
    if (messages.empty()) return "No transcript recovered.";
    // Sorts pointers, so the caller's vector stays in its given order and no record is copied. The
    // stable sort keeps input order for messages equal on all three keys.
    std::vector<const MessageRecord*> ordered;
    for (const MessageRecord& message : messages) ordered.push_back(&message);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MessageRecord* a, const MessageRecord* b) { return messageGoesFirst(*a, *b); });
    std::vector<std::string> blocks;
    for (const MessageRecord* message : ordered) blocks.push_back(messageBlock(*message));
    return joinedText(blocks, kParagraphBreak);
}

std::vector<const ConversationDetail*> orderedByRecency(const std::vector<ConversationDetail>& details) {
    std::vector<const ConversationRecord*> conversations;
    // orderByRecency only reorders ConversationRecord pointers, so this map leads from each
    // record's address back to the detail holding it. `at` always finds the key, because every
    // pointer came from `details`.
    std::unordered_map<const ConversationRecord*, const ConversationDetail*> detailOf;
    for (const ConversationDetail& detail : details) {
        conversations.push_back(&detail.conversation);
        detailOf[&detail.conversation] = &detail;
    }
    ConversationProjectGrouping::orderByRecency(conversations);
    std::vector<const ConversationDetail*> ordered;
    for (const ConversationRecord* conversation : conversations) ordered.push_back(detailOf.at(conversation));
    return ordered;
}

}  // namespace

std::string formattedConversation(const ConversationRecord& conversation,
                                  const std::vector<MessageRecord>& messages) {
    std::vector<std::string> parts = {"Title: " + conversation.title,
                                      "Source: " + std::string(displayName(conversation.sourceKind))};
    // An absent path is tested as empty text, so the trimmed path line is only added when a value
    // is present and not blank; the subtitle below follows the same rule.
    if (!text::isBlank(conversation.projectPath.value_or(""))) {
        parts.push_back("Project: " + text::trimmed(*conversation.projectPath));
    }
    if (!text::isBlank(conversation.subtitle.value_or(""))) {
        parts.push_back("Subtitle: " + text::trimmed(*conversation.subtitle));
    }
    parts.push_back(transcript(messages));
    return joinedText(parts, kParagraphBreak);
}

std::string formattedConversation(const ConversationDetail& detail) {
    return formattedConversation(detail.conversation, detail.messages);
}

std::string formattedProjectConversations(std::string_view projectDisplayName, std::string_view projectPath,
                                          const std::vector<ConversationDetail>& details) {
    std::vector<std::string> parts = {"Project: " + std::string(projectDisplayName),
                                      "Path: " + std::string(projectPath),
                                      "Conversation Count: " + std::to_string(details.size())};
    // An empty list still gives the three header lines, with count 0, then the notice.
    if (details.empty()) {
        parts.push_back("No conversations recovered.");
        return joinedText(parts, kParagraphBreak);
    }
    std::vector<std::string> sections;
    const std::vector<const ConversationDetail*> ordered = orderedByRecency(details);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Numbering is one-based over the recency order: with three details the sections read
        // "Conversation 1 of 3" through "Conversation 3 of 3".
        sections.push_back("Conversation " + std::to_string(i + 1) + " of " + std::to_string(ordered.size()) +
                           kParagraphBreak + formattedConversation(*ordered[i]));
    }
    // The joiner is "\n\n", then 72 "=", then "\n\n", so the separator line stands alone with a
    // blank line on each side.
    parts.push_back(joinedText(sections, kParagraphBreak + projectSeparator + kParagraphBreak));
    return joinedText(parts, kParagraphBreak);
}

}  // namespace tolva::ConversationTranscriptFormatter
