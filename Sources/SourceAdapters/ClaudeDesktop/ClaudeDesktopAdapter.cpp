/*
 * Picks the Claude app data folder, lists the table and log files of the chats' IndexedDB store
 * below it, and reads each file's raw bytes for chat drafts and for one blob of readable text.
 * importBatch first asks WholeStoreCursor whether the files are unchanged. If so, it rebuilds only
 * the blobs from the byte ranges saved in the cursor's "segments" extra and retains the previous
 * conversation IDs. Otherwise drafts are merged by id across all files, each becomes a
 * conversation whose user messages are its nonblank lines, and the ranges each blob used are saved
 * for the next import.
 */
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopAdapter.h"

#include <map>
#include <utility>

#include "AppCore/ToolDataFolders.h"
#include "Platform/FilePieces.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsAdapter.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopDraftScanner.h"
#include "SourceAdapters/Internal/Support/WebChatSupport.h"
#include "SourceAdapters/Internal/Support/WholeStoreCursor.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/BatchOrdering.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr SourceKind kClaudeDesktopKind = SourceKind::claudeDesktop;
constexpr std::size_t kDesktopTitleCharacters = 80;
// Passed to RecoveredText::readableSegmentRanges with kBlobSegments, giving the run length (80)
// and the most runs taken from one file (40).
constexpr std::size_t kSegmentLength = 80;
constexpr std::size_t kBlobSegments = 40;
// A readable run has no length limit: a table file of plain text would otherwise be copied whole.
constexpr std::size_t kDesktopBlobCharacters = 120000;
// The byte cap applied in segmentsText before the text is cut to kDesktopBlobCharacters graphemes,
// so that cut always has enough bytes to work from.
constexpr std::size_t kBlobBytes =
    2 * kDesktopBlobCharacters + 1;  // a character is one byte, or two for CR LF

// Whether a Claude app data folder is the app's: one that holds nothing but "skills" was made by
// installing Tolva's built-in skill there, not by the app. A folder that cannot be listed counts.
bool madeByTheApp(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that does not exist, or a path that is not a folder, is not the app's. Any other
    // listing error answers true, so that folder is chosen.
    if (error) return error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory;
    for (const fs::directory_entry& entry : entries) {
        // The first entry with another name decides; an empty folder, or one holding only
        // "skills", gives false.
        if (entry.path().filename() != "skills") return true;
    }
    return false;
}

fs::path storeFolder(const SourceInstallation& installation) {
    // Gives <root>/IndexedDB/<origin folder>, using the same origin folder name as
    // ClaudeChatsAdapter.
    return paths::join(paths::join(installation.rootPath, "IndexedDB"),
                       ClaudeChatsAdapter::originDirectoryName);
}

std::vector<fs::path> storeFiles(const SourceInstallation& installation) {
    return FileScanner::recursiveFiles(
        storeFolder(installation),
        [](const fs::path& file) {
            // The extension is lowercased first, so ".LDB" and ".Log" files count too.
            const std::string extension = text::lowercased(paths::extension(file.native()));
            return extension == "ldb" || extension == "log";
        },
        FileScanner::UnlistableFolders::fail);
}

// One draft as merged across files: its raw update number, the Date derived from it for
// comparisons, its nonblank lines and the file it came from.
struct Draft {
    std::string id;
    std::vector<std::string> lines;
    double updatedAt = 0;
    Date date = 0;
    std::string file;
};

std::optional<Draft> draftOf(const ClaudeDesktopDraftScanner::Match& match, const fs::path& file) {
    // An update time that does not parse becomes 0 before it is passed to dateFrom with
    // kDistantPast as the fallback.
    Draft draft{match.id, {}, numbers::parseDouble(match.updatedAt).value_or(0), 0, file.native()};
    draft.date = AdapterSupport::dateFrom(draft.updatedAt, kDistantPast);
    // The draft's text is a JSON string; some stores escape its line breaks once more, leaving a
    // backslash and an "n" once the string is decoded.
    const std::string decoded = decodedJsonStringBody(match.text);
    std::string text;
    // For example, decoded text a\nb, holding a real backslash and an "n", becomes "a", a line
    // break, then "b". A backslash-n the user typed is turned into a line break the same way.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded.compare(i, 2, "\\n") == 0) {
            text += '\n';
            ++i;
        } else {
            text += decoded[i];
        }
    }
    std::string_view rest = text;
    // Splits on line breaks and trims each piece; for example "hi\n\n  there " gives ["hi",
    // "there"].
    for (;;) {
        const std::size_t end = rest.find('\n');
        std::string line = text::trimmed(rest.substr(0, end));
        if (!line.empty()) draft.lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // A draft of only blank lines yields no conversation, so every Draft that leaves here has at
    // least one line.
    if (draft.lines.empty()) return std::nullopt;
    return draft;
}

ConversationRecord conversationOf(const Draft& draft, const std::string& installationID) {
    ConversationRecord conversation =
        WebChatSupport::cacheConversation(kClaudeDesktopKind, draft.id, installationID);
    // lines is never empty here, so front() and back() always exist. The title is the first line
    // cut to 80 graphemes, and the preview is the last line.
    conversation.title = text::prefixGraphemes(draft.lines.front(), kDesktopTitleCharacters);
    conversation.subtitle = "Recovered from desktop IndexedDB draft cache";
    conversation.sourceFilePath = draft.file;
    conversation.createdAt = conversation.updatedAt = draft.date;
    conversation.confidence = 0.45;
    conversation.messageCount = static_cast<std::int64_t>(draft.lines.size());
    conversation.lastMessagePreview = draft.lines.back();
    conversation.rawMetadataJSON = AdapterSupport::jsonString(Json{{"updatedAt", draft.updatedAt}});
    return conversation;
}

void appendMessages(const Draft& draft, const std::string& conversationID,
                    std::vector<MessageRecord>& messages) {
    for (std::size_t i = 0; i < draft.lines.size(); ++i) {
        MessageRecord message;
        // The message index drives the stable ID, the ordinal and the source ID, e.g. "abc:0",
        // "abc:1" for draft abc. Every line is a user message dated with the draft.
        message.stableID =
            AdapterSupport::stableMessageID(kClaudeDesktopKind, conversationID, static_cast<std::int64_t>(i));
        message.conversationID = conversationID;
        message.sourceMessageID = draft.id + ":" + std::to_string(i);
        message.role = ConversationRole::user;
        message.text = draft.lines[i];
        message.createdAt = draft.date;
        message.ordinal = static_cast<std::int64_t>(i);
        message.contentKind = MessageContentKind::text;
        messages.push_back(std::move(message));
    }
}

// A file's readable runs joined by a blank line, as much as the blob keeps, with the length used of
// each run (the same pieces read again give the same text).
struct SegmentsText {
    std::string content;
    std::vector<std::size_t> lengths;
};

// Example: runs of 200000 and 100000 bytes. The first is taken whole. "\n\n" then brings the
// content to 200002 bytes, so only 40000 bytes of the second fit, reaching 240001. lengths is
// {200000, 40000}, and the grapheme cut follows.
SegmentsText segmentsText(const std::vector<std::string_view>& segments) {
    SegmentsText joined;
    for (std::string_view segment : segments) {
        if (!joined.lengths.empty()) joined.content += "\n\n";
        // Checked after the separator is added, so a full blob stops here. Later runs get no entry
        // in lengths.
        if (joined.content.size() >= kBlobBytes) break;
        const std::size_t length = std::min(segment.size(), kBlobBytes - joined.content.size());
        joined.content.append(segment.substr(0, length));
        joined.lengths.push_back(length);
    }
    // lengths record bytes taken before this cut. Running the same pieces through this function
    // again gives the same content.
    joined.content = text::prefixGraphemes(joined.content, kDesktopBlobCharacters);
    return joined;
}

RawSourceBlob segmentsBlob(const SourceInstallation& installation, const std::string& file,
                           std::string content) {
    // The blob's ID is the installation ID, a colon, then the file's last path component.
    return {installation.id + ":" + paths::lastComponent(file),
            installation.id,
            std::nullopt,
            "leveldb-segments",
            file,
            std::move(content),
            currentDate()};
}

DiagnosticRecord betaWarning(const SourceInstallation& installation) {
    // One warning per installation, added to every batch, whether the blobs are reused or the
    // store is read again.
    return {
        "claude-desktop-beta-" + installation.id, installation.id, DiagnosticSeverity::warning,
        "Claude Desktop parsing is beta and currently prioritizes draft recovery plus raw cache inspection.",
        currentDate()};
}

// The blobs made again from the byte ranges the previous import took them from; absent when the
// record is not of that form or a file cannot be read.
std::optional<std::vector<RawSourceBlob>> blobsAgain(const SourceInstallation& installation,
                                                     const Json& extra) {
    // extra["segments"] maps each file path to a list of [offset, length] pairs. Any other shape,
    // or a file whose ranges cannot be read, gives nullopt, and importBatch then reads the whole
    // store.
    const Json* segments = jsonMember(extra, "segments");
    if (!segments || !segments->is_object()) return std::nullopt;
    std::vector<RawSourceBlob> blobs;
    for (const auto& [file, ranges] : segments->items()) {
        std::vector<std::pair<std::uint64_t, std::size_t>> wanted;
        if (!ranges.is_array()) return std::nullopt;
        for (const Json& range : ranges) {
            if (!range.is_array() || range.size() != 2 || !range[0].is_number_unsigned() ||
                !range[1].is_number_unsigned())
                return std::nullopt;
            wanted.emplace_back(range[0].get<std::uint64_t>(), range[1].get<std::size_t>());
        }
        const auto pieces = files::readRanges(file, wanted);
        if (!pieces) return std::nullopt;
        blobs.push_back(
            segmentsBlob(installation, file, segmentsText({pieces->begin(), pieces->end()}).content));
    }
    return blobs;
}

}  // namespace

std::vector<SourceInstallation> ClaudeDesktopAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    // With the beta setting off, nothing is discovered. searchedLocations also returns nothing
    // then.
    if (!settings.enableClaudeDesktopBeta) return {};
    const auto override = settings.rootOverride(kClaudeDesktopKind);
    fs::path root;
    if (override) {
        // An override is taken as the root without the madeByTheApp check.
        root = environment.resolving(*override);
    } else {
        for (const fs::path& folder : ToolDataFolders::claudeApp(environment)) {
            if (madeByTheApp(folder)) {
                root = folder;
                break;
            }
        }
    }
    // When no folder qualifies, or the chosen root does not exist, there is no installation.
    if (root.empty() || !files::status(root).exists) return {};
    return {WebChatSupport::cacheInstallation(
        kClaudeDesktopKind, "claude-desktop", root,
        "LevelDB extraction is best-effort and currently focused on drafts.")};
}

std::vector<std::filesystem::path> ClaudeDesktopAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    if (!settings.enableClaudeDesktopBeta) return {};
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, kClaudeDesktopKind,
                                                      ToolDataFolders::claudeApp(environment));
}

std::vector<std::filesystem::path> ClaudeDesktopAdapter::watchedLocations(
    const SourceInstallation& installation, const AppRuntimeEnvironment&) const {
    return {AdapterSupport::belowAbsoluteRoot(installation.rootPath,
                                              {"IndexedDB", ClaudeChatsAdapter::originDirectoryName})};
}

SourceImportBatch ClaudeDesktopAdapter::importBatch(const SourceInstallation& installation,
                                                    const SourceImportContext& context) const {
    const std::vector<fs::path> files = storeFiles(installation);
    const auto observation = WholeStoreCursor::observe(files, 0);

    SourceImportBatch batch;
    batch.installation = installation;
    batch.diagnostics.push_back(betaWarning(installation));
    // The shortcut is taken only when the cursor says nothing changed and blobsAgain succeeds.
    // Otherwise the store is read in full below, with the warning already in the batch.
    if (auto record = WholeStoreCursor::unchangedRecord(context.existingCursor, cursorKey, observation)) {
        if (auto blobs = blobsAgain(installation, record->extra)) {
            batch.rawBlobs = std::move(*blobs);
            batch.retainedConversationIDs.insert(record->conversationIDs.begin(),
                                                 record->conversationIDs.end());
            batch.cursor = WholeStoreCursor::cursor(installation.id, cursorKey, observation, *record);
            return batch;
        }
    }

    std::vector<Draft> drafts;  // one per id, in the order first found
    // Maps each draft id to its index in drafts, so a repeat is merged in place.
    std::map<std::string, std::size_t> byID;
    WholeStoreCursor::Record record;
    // Starts as an empty object, so a file with no readable runs gets no entry and no blob.
    record.extra["segments"] = Json::object();
    for (const fs::path& file : files) {
        // Any file may hold the newest copy of any draft: one that cannot be read fails the import.
        const auto bytes = AdapterSupport::loadStoreFile(file);
        // A file whose load gives no bytes contributes neither drafts nor a blob.
        if (!bytes) continue;
        for (const auto& match : ClaudeDesktopDraftScanner::scan(*bytes)) {
            auto draft = draftOf(match, file);
            if (!draft) continue;
            // A new id takes index drafts.size(). A repeat replaces the stored draft only with a
            // strictly later date, so of equal dates the first found stays.
            const auto [found, isNew] = byID.try_emplace(draft->id, drafts.size());
            if (isNew) {
                drafts.push_back(std::move(*draft));
            } else if (draft->date > drafts[found->second].date) {
                drafts[found->second] = std::move(*draft);
            }
        }
        const auto ranges = RecoveredText::readableSegmentRanges(*bytes, kSegmentLength, kBlobSegments);
        if (ranges.empty()) continue;
        std::vector<std::string_view> segments;
        for (const auto& [offset, length] : ranges)
            segments.push_back(std::string_view(*bytes).substr(offset, length));
        SegmentsText joined = segmentsText(segments);
        Json used = Json::array();
        // Only runs the blob actually used are saved, with the lengths it kept; ranges may hold
        // more entries than joined.lengths.
        for (std::size_t i = 0; i < joined.lengths.size(); ++i)
            used.push_back({ranges[i].first, joined.lengths[i]});
        record.extra["segments"][file.native()] = std::move(used);
        batch.rawBlobs.push_back(segmentsBlob(installation, file.native(), std::move(joined.content)));
    }

    // Conversations are built in first-found order. Their IDs go into the record so an unchanged
    // store can retain them next time.
    for (const Draft& draft : drafts) {
        batch.conversations.push_back(conversationOf(draft, installation.id));
        appendMessages(draft, batch.conversations.back().stableID, batch.messages);
        record.conversationIDs.push_back(batch.conversations.back().stableID);
    }
    // Sorted only after the IDs are recorded, so the record's order stays first-found.
    BatchOrdering::sortConversationsNewestFirst(batch.conversations);
    batch.cursor = WholeStoreCursor::cursor(installation.id, cursorKey, observation, record);
    return batch;
}

}  // namespace tolva
