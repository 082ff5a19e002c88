/*
 * Decides whether a transcript message folds behind an expand control, and what its folded preview
 * says. The public overloads trim the text first and ask TranscriptRichContent about an inline
 * image only when the text is not empty. They then pass to the bool overloads, which pick the
 * role's limits and build the preview.
 */
#include "AppUI/Transcript/TranscriptMessageCollapse.h"

#include "AppUI/Transcript/TranscriptText.h"

namespace tolva::TranscriptMessageCollapse {
namespace {

using namespace transcript_text;

struct Limits {
    std::size_t collapseCharacters;
    std::size_t collapseLines;
    std::size_t previewCharacters;
    std::size_t previewLines;
};

// System messages use 220 characters and 3 lines both to collapse and to preview. Other roles
// collapse past 900 characters or 12 lines but preview only 600 characters and 8 lines.
Limits limits(ConversationRole role) {
    if (role == ConversationRole::system) return {220, 3, 220, 3};
    return {900, 12, 600, 8};
}

constexpr std::string_view kEllipsis = "\u2026";

// The first lines, then the first characters of what is left, trimmed; "…" when anything was cut
// (unless the cut text already ends with one).
std::string truncatedPreview(std::string_view text, std::size_t maxCharacters, std::size_t maxLines) {
    std::string_view kept = text;
    // When no position is reported, the line limit cuts nothing and the whole text goes on to the
    // character limit.
    if (const std::size_t lineEnd = nthLineBreak(text, maxLines); lineEnd != std::string_view::npos) {
        kept = text.substr(0, lineEnd);
    }
    kept = prefixCharacters(kept, maxCharacters);
    // kept is a prefix of text, so a smaller size means a limit dropped something. The trimming on
    // the next line does not count as a cut.
    const bool cut = kept.size() < text.size();
    std::string preview(trimmedView(kept));
    if (cut && !std::string_view(preview).ends_with(kEllipsis)) preview += kEllipsis;
    return preview;
}

}  // namespace

bool shouldCollapse(std::string_view text, ConversationRole role, bool holdsImage) {
    const std::string_view normalized = trimmedView(text);
    if (normalized.empty() || holdsImage) return false;
    const Limits limit = limits(role);
    return hasMoreCharactersThan(normalized, limit.collapseCharacters) ||
           hasMoreLinesThan(normalized, limit.collapseLines);
}

std::string previewText(std::string_view text, ConversationRole role, bool holdsImage) {
    const std::string_view normalized = trimmedView(text);
    if (normalized.empty()) return role == ConversationRole::system ? "System prompt" : "Message";
    if (holdsImage) return "Image payload";
    const Limits limit = limits(role);
    return truncatedPreview(normalized, limit.previewCharacters, limit.previewLines);
}

bool shouldCollapse(std::string_view text, ConversationRole role, const TranscriptRichContent& content) {
    const std::string_view normalized = trimmedView(text);
    // The image check runs only on non-empty text; an empty text never collapses anyway.
    return shouldCollapse(normalized, role,
                          !normalized.empty() && content.containsRenderableImage(normalized));
}

bool shouldCollapse(const MessageRecord& message, const TranscriptRichContent& content) {
    return shouldCollapse(message.text, message.role, content);
}

std::string previewText(std::string_view text, ConversationRole role, const TranscriptRichContent& content) {
    const std::string_view normalized = trimmedView(text);
    return previewText(normalized, role, !normalized.empty() && content.containsRenderableImage(normalized));
}

std::string previewText(const MessageRecord& message, const TranscriptRichContent& content) {
    return previewText(message.text, message.role, content);
}

}  // namespace tolva::TranscriptMessageCollapse
