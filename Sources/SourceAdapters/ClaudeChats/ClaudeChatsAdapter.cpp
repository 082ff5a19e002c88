#include "SourceAdapters/ClaudeChats/ClaudeChatsAdapter.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "AppCore/ToolDataFolders.h"
#include "Platform/FilePieces.h"
#include "Platform/Files.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsRecovery.h"
#include "SourceAdapters/Internal/Support/WebChatSupport.h"
#include "SourceAdapters/Internal/Support/WholeStoreCursor.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/BatchOrdering.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHealthMessage =
    "IndexedDB extraction is best-effort and currently recovers chat metadata plus recovered summaries.";
constexpr std::size_t kReadBytes = std::size_t{1} << 20;
constexpr std::size_t kBlobCharacters = 120000;
constexpr std::size_t kTitleCharacters = 100;
constexpr std::size_t kPreviewCharacters = 320;
constexpr SourceKind kClaudeChatsKind = SourceKind::claudeChats;

// The recovered text's first characters, and how many bytes of which files gave them, so that they
// can be read again without the rest. Every character is one or two bytes (CR LF), so twice the
// characters plus one byte hold them.
class BlobText {
public:
    static constexpr std::size_t kBytes = 2 * kBlobCharacters + 1;

    void append(const fs::path& file, std::uint64_t fileBytesRead, std::string_view text) {
        if (text_.size() >= kBytes) return;
        text_.append(text.substr(0, kBytes - text_.size()));
        if (sources_.empty() || sources_.back().first != file.native())
            sources_.emplace_back(file.native(), 0);
        sources_.back().second = fileBytesRead;
    }

    bool empty() const { return text_.empty(); }
    std::string content() const { return text::prefixGraphemes(text_, kBlobCharacters); }
    const std::vector<std::pair<std::string, std::uint64_t>>& sources() const { return sources_; }

private:
    std::string text_;
    std::vector<std::pair<std::string, std::uint64_t>> sources_;
};

// A file that could not be read, and why.
struct ReadFailure {
    fs::path file;
    files::ReadProblem problem;
};

// The printable text of the files in order, joined with a line feed between files that have any,
// handed over piece by piece with the path and how many of its bytes have been read. A file with a
// limit is read up to that many bytes only. Stops at the first file that cannot be read and names
// it; a file that is gone meanwhile is passed over unless `goneFails`.
using TextSink = std::function<void(const fs::path& file, std::uint64_t bytesRead, std::string_view text)>;
std::optional<ReadFailure> readRecoveredText(
    const std::vector<std::pair<fs::path, std::optional<std::uint64_t>>>& files, const TextSink& sink,
    bool goneFails) {
    bool anyText = false;
    for (const auto& entry : files) {
        const fs::path& file = entry.first;
        const std::optional<std::uint64_t>& limit = entry.second;
        bool fileHasText = false;
        std::uint64_t bytesRead = 0;
        files::ReadProblem problem;
        const bool opened = files::readInChunks(
            file, kReadBytes, AdapterSupport::kMaximumLoadedFileBytes,
            [&](std::string_view piece) {
                if (limit)
                    piece = piece.substr(0, static_cast<std::size_t>(
                                                std::min<std::uint64_t>(piece.size(), *limit - bytesRead)));
                bytesRead += piece.size();
                const std::string printable = RecoveredText::strippedPrintableText(piece);
                if (!printable.empty()) {
                    if (!fileHasText && anyText) sink(file, bytesRead, "\n");
                    fileHasText = anyText = true;
                    sink(file, bytesRead, printable);
                }
                return !limit || bytesRead < *limit;
            },
            &problem);
        if (!opened && (goneFails || !problem.gone)) return ReadFailure{file, std::move(problem)};
    }
    return std::nullopt;
}

std::string metadata(std::string_view leafMessageID, std::string_view key, std::string_view value) {
    return AdapterSupport::jsonString(
               Json{{"currentLeafMessageID", leafMessageID}, {std::string(key), value}})
        .value_or("{}");
}

// The conversations of the chats (the latest copy of each) and the messages of those kept copies.
struct RecoveredChats {
    std::vector<ConversationRecord> conversations;
    std::vector<MessageRecord> messages;
};

RecoveredChats recoveredChats(const std::vector<ClaudeChatsRecovery::Chat>& chats,
                              const SourceInstallation& installation, Date fallbackDate) {
    struct Kept {
        const ClaudeChatsRecovery::Chat* chat;
        std::string title;
        std::string summary;
        Date date;
    };
    std::vector<Kept> kept;
    std::map<std::string_view, std::size_t> byUUID;
    for (const auto& chat : chats) {
        std::string title = text::trimmed(chat.name);
        if (title.empty()) continue;
        const Date date = AdapterSupport::dateFromISO8601(chat.dateText).value_or(fallbackDate);
        Kept candidate{&chat, std::move(title), RecoveredText::normalizedRecoveredText(chat.summary), date};
        const auto [found, isNew] = byUUID.try_emplace(chat.uuid, kept.size());
        if (isNew) {
            kept.push_back(std::move(candidate));
        } else if (date > kept[found->second].date) {
            kept[found->second] = std::move(candidate);
        }
    }
    RecoveredChats result;
    for (const Kept& entry : kept) {
        const auto& chat = *entry.chat;
        ConversationRecord conversation =
            WebChatSupport::cacheConversation(kClaudeChatsKind, chat.uuid, installation.id);
        conversation.title = text::prefixGraphemes(entry.title, kTitleCharacters);
        conversation.subtitle = "Recovered from Claude chat cache";
        conversation.sourceFilePath = installation.rootPath;
        conversation.createdAt = conversation.updatedAt = entry.date;
        conversation.confidence = entry.summary.empty() ? 0.55 : 0.72;
        conversation.messageCount = entry.summary.empty() ? 0 : 1;
        conversation.lastMessagePreview =
            text::prefixGraphemes(entry.summary.empty() ? entry.title : entry.summary, kPreviewCharacters);
        conversation.rawMetadataJSON = metadata(chat.leafMessageID, "recoveryMode", "summary");
        if (!entry.summary.empty()) {
            MessageRecord message;
            message.stableID = AdapterSupport::stableMessageID(kClaudeChatsKind, conversation.stableID, 0);
            message.conversationID = conversation.stableID;
            message.sourceMessageID = chat.leafMessageID;
            message.role = ConversationRole::assistant;
            message.text = entry.summary;
            message.createdAt = entry.date;
            message.ordinal = 0;
            message.contentKind = MessageContentKind::text;
            message.metadataJSON = metadata(chat.leafMessageID, "source", "claude-indexeddb-summary");
            result.messages.push_back(std::move(message));
        }
        result.conversations.push_back(std::move(conversation));
    }
    BatchOrdering::sortConversationsNewestFirst(result.conversations);
    return result;
}

RawSourceBlob recoveredTextBlob(const SourceInstallation& installation, std::string content,
                                Date fallbackDate) {
    return WebChatSupport::installationBlob(installation, ":claude-chats-recovered",
                                            "indexeddb-recovered-text", std::move(content), fallbackDate);
}

DiagnosticRecord claudeChatsDiagnostic(const SourceInstallation& installation, bool recoveredAny) {
    return WebChatSupport::importDiagnostic(
        installation, recoveredAny, "claude-chats",
        "Claude Chats import is beta and currently prioritizes recovered titles "
        "plus summary text from the local IndexedDB cache.",
        "No Claude chat summaries were recovered from ");
}

Json blobSourcesJSON(const std::vector<std::pair<std::string, std::uint64_t>>& sources) {
    Json list = Json::array();
    for (const auto& [path, bytes] : sources) list.push_back(Json::array({path, bytes}));
    return list;
}

// The blob's text read again from the bytes it came from; absent when they cannot be read as recorded.
std::optional<std::string> blobContentAgain(const Json& sources) {
    if (!sources.is_array()) return std::nullopt;
    std::vector<std::pair<fs::path, std::optional<std::uint64_t>>> files;
    for (const Json& source : sources) {
        if (!source.is_array() || source.size() != 2 || !source[0].is_string() ||
            !source[1].is_number_unsigned())
            return std::nullopt;
        files.emplace_back(source[0].get<std::string>(), source[1].get<std::uint64_t>());
    }
    BlobText blob;
    const auto failure = readRecoveredText(
        files,
        [&](const fs::path& file, std::uint64_t bytesRead, std::string_view text) {
            blob.append(file, bytesRead, text);
        },
        /*goneFails=*/true);
    if (failure || blob.empty()) return std::nullopt;
    return blob.content();
}

// The desktop application's folders, then the browsers'.
std::vector<fs::path> claudeChatsRoots(const AppRuntimeEnvironment& environment) {
    std::vector<fs::path> defaults = ToolDataFolders::claudeApp(environment);
    for (fs::path& root : WebChatSupport::browserSearchRoots(environment))
        defaults.push_back(std::move(root));
    return defaults;
}

}  // namespace

std::vector<SourceInstallation> ClaudeChatsAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    std::vector<SourceInstallation> installations;
    for (const fs::path& origin : WebChatSupport::discoverOriginDirectories(
             environment, settings.rootOverride(kClaudeChatsKind), claudeChatsRoots(environment),
             {std::string(originDirectoryName)},
             /*includeOverrideRoot=*/true)) {
        installations.push_back(
            WebChatSupport::cacheInstallation(kClaudeChatsKind, "claude-chats", origin, kHealthMessage));
    }
    return installations;
}

std::vector<std::filesystem::path> ClaudeChatsAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, kClaudeChatsKind,
                                                      claudeChatsRoots(environment));
}

SourceImportBatch ClaudeChatsAdapter::importBatch(const SourceInstallation& installation,
                                                  const SourceImportContext& context) const {
    const fs::path root = installation.rootPath;
    const std::vector<fs::path> artifacts = WebChatSupport::artifacts(root);
    const files::FileInfo rootInfo = files::status(root);
    const Date fallbackDate = rootInfo.exists ? rootInfo.modificationTime : currentDate();
    const auto observation = WholeStoreCursor::observe(artifacts, fallbackDate);

    SourceImportBatch batch;
    batch.installation = installation;
    if (auto record = WholeStoreCursor::unchangedRecord(context.existingCursor, cursorKey, observation)) {
        const Json* sources = jsonMember(record->extra, "blobSources");
        std::optional<std::string> content = sources ? blobContentAgain(*sources) : std::nullopt;
        if (!sources || content) {
            if (content)
                batch.rawBlobs.push_back(recoveredTextBlob(installation, std::move(*content), fallbackDate));
            batch.retainedConversationIDs.insert(record->conversationIDs.begin(),
                                                 record->conversationIDs.end());
            batch.diagnostics.push_back(
                claudeChatsDiagnostic(installation, !record->conversationIDs.empty()));
            batch.cursor = WholeStoreCursor::cursor(installation.id, cursorKey, observation, *record);
            return batch;
        }
    }

    ClaudeChatsRecovery recovery;
    BlobText blob;
    std::vector<std::pair<fs::path, std::optional<std::uint64_t>>> files;
    for (const fs::path& artifact : artifacts) files.emplace_back(artifact, std::nullopt);
    // A cache file that exists but cannot be read may hold any chat: the import fails rather than
    // take the chats it could not read for gone.
    const auto failure = readRecoveredText(
        files,
        [&](const fs::path& file, std::uint64_t bytesRead, std::string_view text) {
            recovery.feed(text);
            blob.append(file, bytesRead, text);
        },
        /*goneFails=*/false);
    if (failure) AdapterSupport::throwUnreadableFile(failure->file, failure->problem.reason);
    RecoveredChats chats = recoveredChats(recovery.finish(), installation, fallbackDate);

    WholeStoreCursor::Record record;
    for (const auto& conversation : chats.conversations)
        record.conversationIDs.push_back(conversation.stableID);
    if (!blob.empty()) {
        batch.rawBlobs.push_back(recoveredTextBlob(installation, blob.content(), fallbackDate));
        record.extra["blobSources"] = blobSourcesJSON(blob.sources());
    }
    batch.diagnostics.push_back(claudeChatsDiagnostic(installation, !chats.conversations.empty()));
    batch.conversations = std::move(chats.conversations);
    batch.messages = std::move(chats.messages);
    batch.cursor = WholeStoreCursor::cursor(installation.id, cursorKey, observation, record);
    return batch;
}

}  // namespace tolva
