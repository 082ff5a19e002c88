#include "SourceAdapters/ChatGPT/ChatGPTDesktopRecovery.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/WebChatSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva::ChatGPTDesktopRecovery {

namespace fs = std::filesystem;

namespace {

constexpr SourceKind kKind = SourceKind::chatgpt;
constexpr int kFolderSearchDepth = 8;
constexpr std::size_t kTitleCharacters = 100;

std::string name(const fs::path& path) { return paths::lastComponent(path.native()); }

bool isDesktopFolderName(std::string_view folderName) {
    return folderName.starts_with(desktopConversationDirectoryPrefix);
}

// A file's plain text, when it holds no JSON the cache import would read.
struct Fragment {
    fs::path file;
    std::string text;
    Date createdAt;
};

// Reads one file: its conversation objects go to `visit`; its normalised text, when it holds none
// and has some, is its fragment.
std::optional<Fragment> readFile(const fs::path& file, Date fallbackDate,
                                 const ChatGPTCacheFiles::ObjectVisitor& visit) {
    auto bytes = AdapterSupport::loadStoreFile(file);
    if (!bytes || ChatGPTCacheFiles::visitDocument(*bytes, visit)) return std::nullopt;
    const std::string text = ChatGPTCacheFiles::decodedText(std::move(*bytes));
    if (ChatGPTCacheFiles::isJSONLines(file)) ChatGPTCacheFiles::visitLines(text, visit);
    if (ChatGPTCacheFiles::visitEmbedded(RecoveredText::strippedPrintableText(text), visit))
        return std::nullopt;
    std::string normalized = RecoveredText::normalizedRecoveredText(text);
    if (normalized.empty()) return std::nullopt;
    const files::FileInfo info = files::status(file);
    return Fragment{file, std::move(normalized), info.exists ? info.modificationTime : fallbackDate};
}

std::optional<std::string> metadata(const Json& object) { return AdapterSupport::jsonString(object); }

}  // namespace

std::vector<fs::path> desktopConversationDirectories(const fs::path& root) {
    if (isDesktopFolderName(name(root))) return {root};
    return FileScanner::recursiveDirectories(
        root, kFolderSearchDepth, [](const fs::path& folder) { return isDesktopFolderName(name(folder)); },
        FileScanner::UnlistableFolders::fail);
}

std::vector<fs::path> desktopFiles(const fs::path& folder) {
    return FileScanner::recursiveFiles(
        folder, [](const fs::path&) { return true; }, FileScanner::UnlistableFolders::fail);
}

std::optional<RawSourceBlob> listingBlob(const fs::path& folder, const std::vector<fs::path>& files,
                                         const std::string& installationID, Date fallbackDate) {
    if (files.empty()) return std::nullopt;
    std::string names;
    for (const fs::path& file : files) {
        if (!names.empty()) names += '\n';
        names += name(file);
    }
    return RawSourceBlob{installationID + ":desktop:" + name(folder),
                         installationID,
                         std::nullopt,
                         "desktop-files",
                         folder.native(),
                         std::move(names),
                         fallbackDate};
}

std::optional<RecoveredDesktopConversation> recoverDesktopConversationDirectory(
    const fs::path& folder, const std::vector<fs::path>& files, const std::string& installationID,
    Date fallbackDate, const ChatGPTCacheFiles::ObjectVisitor& visit) {
    std::vector<Fragment> fragments;
    for (const fs::path& file : files) {
        if (auto fragment = readFile(file, fallbackDate, visit)) fragments.push_back(std::move(*fragment));
    }
    if (fragments.empty()) return std::nullopt;
    std::stable_sort(fragments.begin(), fragments.end(), [](const Fragment& a, const Fragment& b) {
        return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : name(a.file) < name(b.file);
    });

    RecoveredDesktopConversation recovered;
    recovered.sourceConversationID = name(folder).substr(desktopConversationDirectoryPrefix.size());
    ConversationRecord& conversation = recovered.conversation.conversation;
    conversation = WebChatSupport::cacheConversation(kKind, recovered.sourceConversationID, installationID);
    for (Fragment& fragment : fragments) {
        MessageRecord message;
        message.ordinal = static_cast<std::int64_t>(recovered.conversation.messages.size());
        message.stableID = AdapterSupport::stableMessageID(kKind, conversation.stableID, message.ordinal);
        message.conversationID = conversation.stableID;
        message.sourceMessageID = name(fragment.file);
        message.role = inferredRole(fragment.file);
        message.text = std::move(fragment.text);
        message.createdAt = fragment.createdAt;
        message.contentKind = MessageContentKind::text;
        message.metadataJSON =
            metadata(Json{{"path", fragment.file.native()}, {"source", "chatgpt-desktop-file"}});
        recovered.conversation.messages.push_back(std::move(message));
    }
    const auto& messages = recovered.conversation.messages;
    conversation.title = text::prefixGraphemes(messages.front().text, kTitleCharacters);
    conversation.subtitle = "Recovered from ChatGPT desktop files";
    conversation.sourceFilePath = folder.native();
    conversation.createdAt = messages.front().createdAt;
    conversation.updatedAt = messages.back().createdAt;
    conversation.confidence = 0.38;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON =
        metadata(Json{{"fileCount", files.size()}, {"source", "chatgpt-desktop-fallback"}});
    return recovered;
}

ConversationRole inferredRole(const fs::path& file) {
    struct Hint {
        std::string_view word;
        ConversationRole role;
    };
    static constexpr std::array<Hint, 6> hints = {{{"user", ConversationRole::user},
                                                   {"prompt", ConversationRole::user},
                                                   {"question", ConversationRole::user},
                                                   {"assistant", ConversationRole::assistant},
                                                   {"answer", ConversationRole::assistant},
                                                   {"response", ConversationRole::assistant}}};
    const std::string lowered = text::lowercased(name(file));
    for (const Hint& hint : hints) {
        if (lowered.find(hint.word) != std::string::npos) return hint.role;
    }
    return ConversationRole::unknown;
}

}  // namespace tolva::ChatGPTDesktopRecovery
