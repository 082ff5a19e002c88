#include "SourceAdapters/Support/MarkdownConversationImport.h"

#include <utility>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/TextLines.h"
#include "SourceAdapters/Support/AdapterSupport.h"

namespace tolva::MarkdownConversationImport {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A title is what a list shows in a line, as the other sources cut theirs; an export's heading can
// be as long as the file.
constexpr std::size_t kMarkdownTitleCharacters = 100;

enum class Heading { none, user, assistant };

// Besides Markdown headings, the bold speaker lines of Cursor's own "Export chat" files, which
// separate the turns with "---" lines.
Heading headingOf(std::string_view line) {
    const std::string trimmed = text::trimmed(line);
    const std::string key = text::lowercased(trimmed);
    if (key == "**user**") return Heading::user;
    if (key == "**cursor**" || key == "**assistant**") return Heading::assistant;
    if (!startsWith(trimmed, "#")) return Heading::none;
    if (startsWith(key, "## user") || startsWith(key, "### user")) return Heading::user;
    if (startsWith(key, "## assistant") || startsWith(key, "### assistant")) return Heading::assistant;
    return Heading::none;
}

// The lines Cursor's "Export chat" opens its files with, before the first turn: the title heading
// and "_Exported on <date> from Cursor (<version>)_", with "---" after them. They say what the file
// is; nobody said them.
bool isExportHeader(std::string_view section) {
    bool exportLine = false;
    for (std::string_view line : TextLines::splitAtLineEnds(section, /*asciiLineEnds=*/true)) {
        const std::string_view trimmed = text::trimmedView(line);
        if (trimmed.starts_with("_Exported on ") && trimmed.ends_with("_") &&
            trimmed.find(" from Cursor") != std::string_view::npos) {
            exportLine = true;
        } else if (!trimmed.empty() && trimmed != "---" && !startsWith(trimmed, "# ")) {
            return false;
        }
    }
    return exportLine;
}

MessageRecord markdownMessage(SourceKind kind, std::string_view conversationID, ConversationRole role,
                              std::string text, std::int64_t ordinal, Date createdAt) {
    MessageRecord message;
    message.stableID = AdapterSupport::stableMessageID(kind, conversationID, ordinal);
    message.conversationID = std::string(conversationID);
    message.role = role;
    message.text = std::move(text);
    message.createdAt = createdAt;
    message.ordinal = ordinal;
    message.contentKind = MessageContentKind::text;
    return message;
}

std::optional<Date> modificationDate(const std::filesystem::path& file) {
    const files::FileInfo info = files::status(file);
    if (!info.exists) return std::nullopt;
    return info.modificationTime;
}

// The file name without its last extension (a leading dot does not start an extension).
std::string nameWithoutExtension(const std::string& path) {
    std::string name = paths::lastComponent(path);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

std::optional<std::string> markdownTitle(std::string_view text) {
    for (std::string_view line : TextLines::splitAtLineEnds(text, /*asciiLineEnds=*/true)) {
        const std::string trimmed = text::trimmed(line);
        if (startsWith(trimmed, "# ")) return trimmed.substr(2);
    }
    return std::nullopt;
}

std::vector<MessageRecord> parseMarkdownMessages(std::string_view text, std::string_view conversationID,
                                                 SourceKind sourceKind, Date createdAt) {
    std::vector<MessageRecord> messages;
    ConversationRole role = ConversationRole::assistant;
    std::string buffer;
    bool bufferHasLines = false;
    bool beforeFirstTurn = true;

    const auto flush = [&] {
        // Cut on a view and copied once: a section ending in many separator lines stays linear.
        std::string_view section = text::trimmedView(buffer);
        while (section == "---" || section.ends_with("\n---"))
            section = text::trimmedView(section.substr(0, section.size() - 3));
        if (!section.empty() && !(beforeFirstTurn && isExportHeader(section))) {
            const auto ordinal = static_cast<std::int64_t>(messages.size());
            messages.push_back(
                markdownMessage(sourceKind, conversationID, role, std::string(section), ordinal, createdAt));
        }
        buffer.clear();
        bufferHasLines = false;
    };

    for (std::string_view line : TextLines::splitAtLineEnds(text, /*asciiLineEnds=*/true)) {
        const Heading heading = headingOf(line);
        if (heading == Heading::none) {
            if (bufferHasLines) buffer += '\n';
            buffer += line;
            bufferHasLines = true;
            continue;
        }
        flush();
        beforeFirstTurn = false;
        role = heading == Heading::user ? ConversationRole::user : ConversationRole::assistant;
    }
    flush();

    if (messages.empty()) {
        messages.push_back(markdownMessage(sourceKind, conversationID, ConversationRole::assistant,
                                           text::trimmed(text), 0, createdAt));
    }
    return messages;
}

std::optional<MarkdownConversation> markdownConversation(SourceKind sourceKind,
                                                         std::string_view installationID,
                                                         const std::filesystem::path& fileURL) {
    auto text = AdapterSupport::loadTextFile(fileURL);
    if (!text) return std::nullopt;
    return markdownConversation(sourceKind, installationID, fileURL, std::move(*text));
}

MarkdownConversation markdownConversation(SourceKind sourceKind, std::string_view installationID,
                                          const std::filesystem::path& fileURL, std::string text) {
    const std::string path = fileURL.string();
    const std::string stableID = AdapterSupport::stableConversationID(sourceKind, path);
    const Date createdAt = files::creationTime(fileURL).value_or(kDistantPast);
    const Date updatedAt = modificationDate(fileURL).value_or(createdAt);

    MarkdownConversation result;
    result.messages = parseMarkdownMessages(text, stableID, sourceKind, updatedAt);

    ConversationRecord& conversation = result.conversation;
    conversation.stableID = stableID;
    conversation.installationID = std::string(installationID);
    conversation.sourceKind = sourceKind;
    conversation.sourceConversationID = path;
    conversation.title = text::prefixGraphemes(markdownTitle(text).value_or(nameWithoutExtension(path)),
                                               kMarkdownTitleCharacters);
    conversation.subtitle = "Imported Markdown export";
    conversation.sourceFilePath = path;
    conversation.createdAt = createdAt;
    conversation.updatedAt = updatedAt;
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = false;
    conversation.confidence = 0.95;
    conversation.messageCount = static_cast<std::int64_t>(result.messages.size());
    conversation.lastMessagePreview = result.messages.back().text;

    RawSourceBlob& blob = result.blob;
    blob.id = stableID + ":markdown";
    blob.installationID = std::string(installationID);
    blob.conversationID = stableID;
    blob.blobType = "markdown";
    blob.sourcePath = path;
    blob.content = std::move(text);
    blob.createdAt = updatedAt;
    return result;
}

}  // namespace tolva::MarkdownConversationImport
