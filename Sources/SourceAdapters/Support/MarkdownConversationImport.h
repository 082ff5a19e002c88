#pragma once
// Import of one conversation exported as a Markdown file. Part of AdapterSupport (include
// AdapterSupport.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "Platform/Date.h"

namespace tolva::MarkdownConversationImport {

struct MarkdownConversation {
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;  // at least one
    RawSourceBlob blob;                   // the whole file text, id "<stableID>:markdown"
};

// One conversation (stable id "<kind>:<path>", title from the first "# " heading else the file name
// without its extension, subtitle "Imported Markdown export", beta, read-only, confidence 0.95,
// created at the file's creation time else the distant past, updated at its modification time else
// the creation date), its messages (parseMarkdownMessages) and one "markdown" blob with the whole
// text. Absent when the file cannot be read as UTF-8 text. Reads the file once.
std::optional<MarkdownConversation> markdownConversation(SourceKind sourceKind,
                                                         std::string_view installationID,
                                                         const std::filesystem::path& fileURL);
// The same from the file's text, already read (valid UTF-8); the file is asked only for its dates.
MarkdownConversation markdownConversation(SourceKind sourceKind, std::string_view installationID,
                                          const std::filesystem::path& fileURL, std::string text);

// The text after "# " of the first line that, trimmed, begins with "# " (one number sign and one
// space; the rest not trimmed again); absent when there is none.
std::optional<std::string> markdownTitle(std::string_view text);

// The sections of the text as messages: lines whose trimmed, lower-cased form begins with
// "## user" / "### user" start a user section, "## assistant" / "### assistant" an assistant
// section (heading lines give no text), and so do the bold speaker lines of Cursor's exports
// ("**User**"; "**Cursor**" or "**Assistant**"), whose "---" separator lines at a section's end are
// dropped; text before the first heading is assistant text, unless it is only the header of a
// Cursor export (its title heading and "_Exported on … from Cursor (…)_"), which is no message. Each
// section's lines joined with "\n" and trimmed become one message when not empty, ordinals from 0.
// Every line-end character is a break of its own (CR LF gives an empty line between). With no
// section at all, one assistant message holding the whole text trimmed. Every message is dated
// `createdAt`.
std::vector<MessageRecord> parseMarkdownMessages(std::string_view text, std::string_view conversationID,
                                                 SourceKind sourceKind, Date createdAt);

}  // namespace tolva::MarkdownConversationImport
