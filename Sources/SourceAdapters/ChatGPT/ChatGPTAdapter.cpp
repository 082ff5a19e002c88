#include "SourceAdapters/Internal/ChatGPT/ChatGPTAdapter.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ChatGPT/ChatGPTCacheFiles.h"
#include "SourceAdapters/ChatGPT/ChatGPTConversationParser.h"
#include "SourceAdapters/ChatGPT/ChatGPTDesktopRecovery.h"
#include "SourceAdapters/Internal/Support/BatchCollector.h"
#include "SourceAdapters/Internal/Support/WebChatSupport.h"
#include "SourceAdapters/Internal/Support/WholeStoreCursor.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr SourceKind kChatGPTKind = SourceKind::chatgpt;
constexpr std::size_t kRecoveredBlobCharacters = 40000;

// What an import lists before reading: the cache files, the desktop folders with their files, and
// the date it falls back on.
struct Store {
    std::vector<fs::path> artifacts;
    std::vector<std::pair<fs::path, std::vector<fs::path>>> desktopFolders;
    Date fallbackDate = 0;

    std::vector<fs::path> allFiles() const {
        std::vector<fs::path> files = artifacts;
        for (const auto& [folder, folderFiles] : desktopFolders)
            files.insert(files.end(), folderFiles.begin(), folderFiles.end());
        return files;
    }
};

Store listStore(const SourceInstallation& installation) {
    const fs::path root = installation.rootPath;
    Store store;
    store.artifacts = WebChatSupport::artifacts(root);
    for (fs::path& folder : ChatGPTDesktopRecovery::desktopConversationDirectories(root)) {
        auto files = ChatGPTDesktopRecovery::desktopFiles(folder);
        store.desktopFolders.emplace_back(std::move(folder), std::move(files));
    }
    const files::FileInfo rootInfo = files::status(root);
    store.fallbackDate = rootInfo.exists ? rootInfo.modificationTime : currentDate();
    return store;
}

std::vector<RawSourceBlob> listingBlobs(const Store& store, const std::string& installationID) {
    std::vector<RawSourceBlob> blobs;
    for (const auto& [folder, files] : store.desktopFolders) {
        if (auto blob =
                ChatGPTDesktopRecovery::listingBlob(folder, files, installationID, store.fallbackDate)) {
            blobs.push_back(std::move(*blob));
        }
    }
    return blobs;
}

RawSourceBlob recoveredObjectBlob(const SourceInstallation& installation, std::string content,
                                  Date fallbackDate) {
    return WebChatSupport::installationBlob(installation, ":chatgpt-recovered", "json", std::move(content),
                                            fallbackDate);
}

DiagnosticRecord chatGPTDiagnostic(const SourceInstallation& installation, bool recoveredAny) {
    return WebChatSupport::importDiagnostic(installation, recoveredAny, "chatgpt",
                                            "ChatGPT import is beta and currently prefers full conversation "
                                            "JSON, with fallback recovery from ChatGPT "
                                            "desktop conversation files.",
                                            "No ChatGPT conversations were recovered from ");
}

// Reads one cache file, handing its conversation objects to `visit`. Any file may hold the newest
// copy of any conversation: one that exists but cannot be read fails the import.
void readArtifact(const fs::path& file, const ChatGPTCacheFiles::ObjectVisitor& visit) {
    auto bytes = AdapterSupport::loadStoreFile(file);
    if (!bytes || ChatGPTCacheFiles::visitDocument(*bytes, visit)) return;
    if (ChatGPTCacheFiles::isJSONLines(file)) {
        ChatGPTCacheFiles::visitLines(ChatGPTCacheFiles::decodedText(std::move(*bytes)), visit);
        return;
    }
    // Dropping what is not printable ASCII gives the same text from the bytes as from their decoding.
    const std::string printable = RecoveredText::strippedPrintableText(*bytes);
    bytes.reset();
    ChatGPTCacheFiles::visitEmbedded(printable, visit);
}

// Reads every file of the store in import order: the conversation objects go to `visit`, and the
// desktop folders' fallback conversations are returned.
std::vector<ChatGPTDesktopRecovery::RecoveredDesktopConversation> readStore(
    const Store& store, const std::string& installationID, const ChatGPTCacheFiles::ObjectVisitor& visit) {
    for (const fs::path& artifact : store.artifacts) readArtifact(artifact, visit);
    std::vector<ChatGPTDesktopRecovery::RecoveredDesktopConversation> recovered;
    for (const auto& [folder, files] : store.desktopFolders) {
        if (auto conversation = ChatGPTDesktopRecovery::recoverDesktopConversationDirectory(
                folder, files, installationID, store.fallbackDate, visit)) {
            recovered.push_back(std::move(*conversation));
        }
    }
    return recovered;
}

// Which copy of each conversation an import keeps, when exports or cache files hold it more than
// once: the one updated last, and of copies updated at the same time the first found. Learnt from
// one walk over every object, then asked of each object of a second walk in the same order.
class NewestCopies {
public:
    void observe(const Json& object, Date fallbackDate) {
        const auto updatedAt = ChatGPTConversationParser::conversationUpdatedAt(object, fallbackDate);
        if (!updatedAt) return;
        auto [found, isNew] =
            copies_.try_emplace(ChatGPTConversationParser::sourceConversationID(object), Copies{*updatedAt});
        Copies& copies = found->second;
        if (!isNew && *updatedAt > copies.newest) {
            copies.newest = *updatedAt;
            copies.kept = copies.seen;
        }
        ++copies.seen;
    }

    // Whether the next copy of this conversation in the second walk is the one kept.
    bool isKept(const std::string& sourceID) {
        const auto found = copies_.find(sourceID);
        return found != copies_.end() && found->second.kept == found->second.given++;
    }

private:
    struct Copies {
        Date newest;
        std::size_t kept = 0;   // which copy, counted from 0
        std::size_t seen = 0;   // copies seen in the first walk
        std::size_t given = 0;  // copies asked about in the second
    };
    std::unordered_map<std::string, Copies> copies_;
};

// One full import, handing conversations to the sink as their files are read.
class ChatGPTImport {
public:
    ChatGPTImport(const SourceInstallation& installation, const Store& store, ImportBatchSink& sink)
        : installation_(installation), store_(store), sink_(sink) {}

    void run(const WholeStoreCursor::Observation& observation) {
        readStore(store_, installation_.id,
                  [this](const Json& object) { newest_.observe(object, store_.fallbackDate); });
        auto recovered =
            readStore(store_, installation_.id, [this](const Json& object) { conversationObject(object); });
        // A conversation found as JSON anywhere replaces its desktop fallback. Two fallbacks of one
        // id (folders of one name in two places) would mix their lines: the first is kept.
        for (auto& fallback : recovered) {
            if (delivered_.insert(fallback.sourceConversationID).second)
                deliver(std::move(fallback.conversation));
        }

        ImportBatchEnd end;
        end.rawBlobs = listingBlobs(store_, installation_.id);
        WholeStoreCursor::Record record;
        record.conversationIDs = std::move(conversationIDs_);
        if (firstObject_) {
            end.rawBlobs.push_back(recoveredObjectBlob(installation_, *firstObject_, store_.fallbackDate));
            record.extra["firstObject"] = std::move(*firstObject_);
        }
        end.diagnostics.push_back(chatGPTDiagnostic(installation_, !record.conversationIDs.empty()));
        end.cursor =
            WholeStoreCursor::cursor(installation_.id, ChatGPTAdapter::cursorKey, observation, record);
        sink_.finish(std::move(end));
    }

private:
    void conversationObject(const Json& object) {
        if (!firstObject_) {
            firstObject_ = text::prefixGraphemes(AdapterSupport::jsonString(object).value_or(""),
                                                 kRecoveredBlobCharacters);
        }
        const std::string sourceID = ChatGPTConversationParser::sourceConversationID(object);
        if (delivered_.count(sourceID) || !newest_.isKept(sourceID)) return;
        auto conversation = ChatGPTConversationParser::parseConversation(
            object, installation_.id, installation_.rootPath, store_.fallbackDate);
        if (!conversation) return;
        delivered_.insert(sourceID);
        deliver(std::move(*conversation));
    }

    void deliver(ImportedConversation conversation) {
        conversationIDs_.push_back(conversation.conversation.stableID);
        sink_.conversation(std::move(conversation));
    }

    const SourceInstallation& installation_;
    const Store& store_;
    ImportBatchSink& sink_;
    NewestCopies newest_;
    std::set<std::string> delivered_;  // source ids
    std::vector<std::string> conversationIDs_;
    std::optional<std::string> firstObject_;
};

}  // namespace

const std::set<std::string>& ChatGPTAdapter::originDirectoryNames() {
    static const std::set<std::string> names = {"https_chatgpt.com_0.indexeddb.leveldb",
                                                "https_chat.openai.com_0.indexeddb.leveldb"};
    return names;
}

namespace {

// The application's own folders, then the browsers'.
std::vector<fs::path> defaultRoots(const AppRuntimeEnvironment& environment) {
    const std::string mac = environment.macApplicationSupportDirectory().native();
    std::vector<fs::path> defaults = {paths::join(mac, "com.openai.chat"), paths::join(mac, "ChatGPT")};
    for (fs::path& root : WebChatSupport::browserSearchRoots(environment))
        defaults.push_back(std::move(root));
    return defaults;
}

}  // namespace

std::vector<SourceInstallation> ChatGPTAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    std::vector<SourceInstallation> installations;
    for (const fs::path& origin :
         WebChatSupport::discoverOriginDirectories(environment, settings.rootOverride(kChatGPTKind),
                                                   defaultRoots(environment), originDirectoryNames(),
                                                   /*includeOverrideRoot=*/true)) {
        installations.push_back(
            WebChatSupport::cacheInstallation(kChatGPTKind, "chatgpt", origin,
                                              "Desktop-file and cache extraction are best-effort and "
                                              "currently recover whichever conversations are "
                                              "present in local desktop files, JSON, or IndexedDB blobs."));
    }
    return installations;
}

std::vector<std::filesystem::path> ChatGPTAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, kChatGPTKind,
                                                      defaultRoots(environment));
}

SourceImportBatch ChatGPTAdapter::importBatch(const SourceInstallation& installation,
                                              const SourceImportContext& context) const {
    return collectedBatch(*this, installation, context);
}

void ChatGPTAdapter::streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                                 ImportBatchSink& sink) const {
    const Store store = listStore(installation);
    const auto observation = WholeStoreCursor::observe(store.allFiles(), store.fallbackDate);
    if (const auto record =
            WholeStoreCursor::unchangedRecord(context.existingCursor, cursorKey, observation)) {
        ImportBatchEnd end;
        end.rawBlobs = listingBlobs(store, installation.id);
        if (const auto firstObject = jsonString(record->extra, "firstObject")) {
            end.rawBlobs.push_back(recoveredObjectBlob(installation, *firstObject, store.fallbackDate));
        }
        end.retainedConversationIDs.insert(record->conversationIDs.begin(), record->conversationIDs.end());
        end.diagnostics.push_back(chatGPTDiagnostic(installation, !record->conversationIDs.empty()));
        end.cursor = WholeStoreCursor::cursor(installation.id, cursorKey, observation, *record);
        sink.finish(std::move(end));
        return;
    }
    ChatGPTImport(installation, store, sink).run(observation);
}

}  // namespace tolva
