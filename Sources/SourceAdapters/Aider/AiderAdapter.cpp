/*
 * Finds Aider's markdown chat histories and turns them into conversations. Discovery takes the
 * override or the usual workspace folders, drops missing ones and those that are a folder already
 * taken, and reports each root holding at least one history file as a read-only beta installation.
 * Import walks the root again and hands each file to SessionLogSupport's file loop. It splits the
 * text into sessions at "# aider chat started at" lines and each session into messages by line
 * prefix, adding per session a conversation, its messages and the raw markdown. Conversation IDs
 * come from the resolved file path and the session's position in the file.
 */
#include "SourceAdapters/Aider/AiderAdapter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Locale.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Internal/Support/TextLines.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileScanner.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHistoryFileName = ".aider.chat.history.md";
constexpr std::string_view kHeaderPrefix = "# aider chat started at ";
constexpr std::string_view kUnknownHeader = "# aider chat started at unknown";
// The root's own entries are at depth 1, and a folder is entered only below this depth, so no file
// deeper than six components is found.
constexpr int kMaximumDepth = 6;

// Every line-end character separates two lines, so CR LF gives an empty line between them.
std::vector<std::string_view> lines(std::string_view text) {
    return TextLines::splitAtLineEnds(text, /*asciiLineEnds=*/true);
}

std::string joined(const std::vector<std::string_view>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // A newline goes between pieces only, none trailing; no pieces give an empty string.
        if (i > 0) text += '\n';
        text += pieces[i];
    }
    return text;
}

// History files at most six components below `folder`'s root; hidden folders are entered, links
// are neither followed nor taken, unreadable folders are passed over.
void collectHistoryFiles(const fs::path& folder, int depth, std::vector<fs::path>& found) {
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // A listing error ends this folder's walk but keeps what it found so far; an entry whose type
    // cannot be read is just skipped.
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const fs::file_type type = it->symlink_status(typeError).type();
        if (typeError) continue;
        if (type == fs::file_type::directory && depth < kMaximumDepth) {
            collectHistoryFiles(it->path(), depth + 1, found);
        } else if (type == fs::file_type::regular && it->path().filename() == kHistoryFileName) {
            found.push_back(it->path());
        }
    }
}

// The history files of a root; throws when the root exists but cannot be listed (folders below it
// are not the source's own, and one that cannot be listed is passed over).
std::vector<fs::path> historyFiles(const fs::path& root) {
    // A root naming the history file itself is taken as the one file, without listing its folder.
    if (paths::lastComponent(root.string()) == kHistoryFileName) return {root};
    FileScanner::requireListableFolder(root);
    std::vector<fs::path> found;
    collectHistoryFiles(root, 1, found);
    // Files are sorted by path text, so they, and so the import, come in a fixed order whatever
    // the listing order.
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

// The folders under the home folder where workspaces usually lie, searched for chat histories: a
// Mac's names, then their lower-case forms usual on Linux.
const std::vector<fs::path> kWorkspaceFolders = {"~/Projects", "~/projects", "~/Code",
                                                 "~/code",     "~/src",      "~/Developer"};

bool isSameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// The override, else the workspace folders, where they exist. A folder that is one already found
// (a link to it, or the same name on a file system that ignores case) is not searched again.
std::vector<fs::path> aiderRoots(const AppSettingsSnapshot& settings,
                                 const AppRuntimeEnvironment& environment) {
    std::vector<fs::path> roots;
    for (fs::path& folder : AdapterSupport::overrideOrDefaultLocations(
             settings, environment, SourceKind::aider, kWorkspaceFolders)) {
        // Missing locations are dropped before the comparison with roots already taken.
        if (!files::status(folder).exists) continue;
        const bool found = std::any_of(roots.begin(), roots.end(),
                                       [&](const fs::path& root) { return isSameFolder(root, folder); });
        if (!found) roots.push_back(std::move(folder));
    }
    return roots;
}

std::string displayName(const fs::path& root) {
    const std::string path = root.string();
    // A root that is a history file is named after its folder: "/w/app/.aider.chat.history.md"
    // gives "Aider (app)", "/w/Projects" gives "Aider (Projects)".
    const std::string folder = paths::lastComponent(path) == kHistoryFileName
                                   ? paths::lastComponent(paths::deletingLastComponent(path))
                                   : paths::lastComponent(path);
    return "Aider (" + folder + ")";
}

// The local date-time of "yyyy-MM-dd HH:mm:ss", strictly and wholly, in the current time zone.
std::optional<Date> parsedLocalDateTime(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale keeps the fixed pattern's digits and separators independent of the user's
    // locale.
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss"), icu::Locale("en_US_POSIX"),
                                 status);
    if (U_FAILURE(status)) return std::nullopt;
    // Non-lenient parsing rejects out-of-range fields, such as a thirteenth month, instead of
    // rolling them over.
    format.setLenient(false);
    const std::string zoneID = locale::currentTimeZoneID();
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)));
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(input, position);
    // The error index must be unset and the whole input consumed, so any text after the seconds
    // fails the parse.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // ICU's result is milliseconds since 1970; dividing by 1000 gives the seconds Date holds here.
    return parsed / 1000.0;
}

struct HistoryFile {
    fs::path found;        // the path as the walk found it
    std::string resolved;  // links resolved
    std::string folder;    // the folder holding the resolved file, ending in "/"
    // This stays the distant past when the file's status cannot be read.
    Date modificationDate = kDistantPast;
};

HistoryFile describe(const fs::path& file) {
    HistoryFile history{file, file.string(), {}, kDistantPast};
    std::error_code error;
    const fs::path canonical = fs::canonical(file, error);
    // If resolving fails, resolved keeps the path as found.
    if (!error) history.resolved = canonical.string();
    history.folder = paths::deletingLastComponent(history.resolved);
    // Only the file-system root already ends in "/": "/w/app/x.md" gives "/w/app/", "/x.md" gives
    // "/".
    if (history.folder != "/") history.folder += "/";
    if (const auto info = files::status(file); info.exists) history.modificationDate = info.modificationTime;
    return history;
}

void importSection(const AiderAdapter::Section& section, std::size_t index, const HistoryFile& file,
                   const std::string& installationID, SourceImportBatch& batch) {
    // A header without a parseable date, the unknown header included, falls back to the file's
    // modification time; every message of the session gets this date.
    const Date date = AiderAdapter::parsedSectionDate(section.header).value_or(file.modificationDate);
    // The ID is the resolved path plus the session's position, as in
    // ".../.aider.chat.history.md#2". A file reached through a link gives the same IDs, and a
    // session's IDs follow its position in the file.
    const std::string sourceID = file.resolved + "#" + std::to_string(index);
    const std::string conversationID = AdapterSupport::stableConversationID(SourceKind::aider, sourceID);
    auto messages = AiderAdapter::parseMessages(section.body, conversationID, date);

    const auto firstUserText = AdapterSupport::firstUserText(messages);
    const std::string foundFolderName =
        paths::lastComponent(paths::deletingLastComponent(file.found.string()));

    ConversationRecord conversation;
    conversation.stableID = conversationID;
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::aider;
    conversation.sourceConversationID = sourceID;
    // The folder name comes from the path as found, not resolved, so a linked file is titled by
    // the link's folder.
    conversation.title = AdapterSupport::titleFrom({firstUserText, foundFolderName}, "Aider Session", 100);
    conversation.subtitle = file.folder;
    conversation.projectPath = file.folder;
    conversation.sourceFilePath = file.resolved;
    conversation.createdAt = date;
    conversation.updatedAt = date;
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = false;
    // An empty session still becomes a conversation, at lower confidence.
    conversation.confidence = messages.empty() ? 0.4 : 0.82;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON = AdapterSupport::jsonString(
        Json{{"historyFile", file.resolved}, {"sessionIndex", index}, {"header", section.header}});

    batch.conversations.push_back(std::move(conversation));
    for (auto& message : messages) batch.messages.push_back(std::move(message));
    // The raw blob keeps the session's header and lines as read, trimmed at both ends, under the
    // ID conversationID + ":markdown".
    batch.rawBlobs.push_back({conversationID + ":markdown", installationID, conversationID, "markdown",
                              file.resolved, section.raw, date});
}

}  // namespace

std::vector<AiderAdapter::Section> AiderAdapter::aiderSections(std::string_view text) {
    std::vector<Section> sections;
    std::optional<std::string> header;
    std::vector<std::string_view> pending;
    // Closes the current section: body is the pending lines joined and trimmed, raw is the header
    // plus those lines; before any header it does nothing.
    const auto close = [&] {
        if (!header) return;
        std::string body = text::trimmed(joined(pending));
        std::vector<std::string_view> rawLines{*header};
        rawLines.insert(rawLines.end(), pending.begin(), pending.end());
        sections.push_back({*header, std::move(body), text::trimmed(joined(rawLines))});
        pending.clear();
    };
    // Text before the first header forms a section under the unknown header once a non-blank line
    // appears; leading blank lines alone make no section.
    for (std::string_view line : lines(text)) {
        if (line.starts_with(kHeaderPrefix)) {
            close();
            header = std::string(line);
        } else if (header) {
            pending.push_back(line);
        } else if (!text::isBlank(line)) {
            header = std::string(kUnknownHeader);
            pending.push_back(line);
        }
    }
    // The last section has no header after it, so it is closed here.
    close();
    return sections;
}

std::optional<Date> AiderAdapter::parsedSectionDate(std::string_view header) {
    // Only a header with the prefix is parsed; the unknown header's "unknown" fails the strict
    // date parse.
    if (!header.starts_with(kHeaderPrefix)) return std::nullopt;
    return parsedLocalDateTime(header.substr(kHeaderPrefix.size()));
}

std::vector<MessageRecord> AiderAdapter::parseMessages(std::string_view body,
                                                       const std::string& conversationID, Date createdAt) {
    std::vector<MessageRecord> messages;
    std::optional<ConversationRole> role;
    std::vector<std::string> pending;
    // Ends the current run: its lines are joined, trimmed, and kept only when not empty. The
    // ordinal is the count kept so far, so dropped runs leave no gap.
    const auto close = [&] {
        if (!role) return;
        std::string text;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (i > 0) text += '\n';
            text += pending[i];
        }
        text = text::trimmed(text);
        pending.clear();
        if (text.empty()) return;
        MessageRecord message;
        message.ordinal = static_cast<std::int64_t>(messages.size());
        message.stableID =
            AdapterSupport::stableMessageID(SourceKind::aider, conversationID, message.ordinal);
        message.conversationID = conversationID;
        message.role = *role;
        message.text = std::move(text);
        message.createdAt = createdAt;
        message.contentKind = MessageContentKind::text;
        messages.push_back(std::move(message));
    };
    // A tool or assistant line extends a run of its own role; otherwise it closes the run and
    // starts a new one.
    const auto continueRun = [&](ConversationRole runRole) {
        if (role != runRole) {
            close();
            role = runRole;
        }
    };
    for (std::string_view line : lines(body)) {
        const std::string trimmedLine = text::trimmed(line);
        // Each "#### " line is a user message of its own, even right after another. Prefixes are
        // checked on the trimmed line, so indented ones count too.
        if (trimmedLine.starts_with("#### ")) {
            close();
            role = ConversationRole::user;
            pending.push_back(trimmedLine.substr(5));
        } else if (trimmedLine.starts_with("> ")) {
            continueRun(ConversationRole::tool);
            pending.push_back(trimmedLine.substr(2));
        } else {
            continueRun(ConversationRole::assistant);
            // Assistant lines keep their indentation, and blank lines join the assistant run too.
            // The lines "#### fix", "", "> Applied", "Done" give user "fix", tool "Applied" and
            // assistant "Done", the blank run being empty and dropped.
            pending.emplace_back(line);
        }
    }
    close();
    return messages;
}

std::vector<SourceInstallation> AiderAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    std::vector<SourceInstallation> installations;
    for (const auto& root : aiderRoots(settings, environment)) {
        // A root that cannot be listed is not reported: its stored installation keeps what it holds.
        try {
            // historyFiles throws when the root cannot be listed; such a root is skipped like one
            // without histories.
            if (historyFiles(root).empty()) continue;
        } catch (const Error&) {
            continue;
        }
        SourceInstallation installation;
        installation.id = "aider:" + root.string();
        installation.kind = SourceKind::aider;
        installation.displayName = displayName(root);
        installation.rootPath = root.string();
        installation.accessMode = SourceAccessMode::readOnly;
        installation.isBeta = true;
        installation.isEnabled = true;
        // Every root is reported degraded, with the note on how to narrow the search.
        installation.healthStatus = SourceHealthStatus::degraded;
        installation.healthMessage =
            "Aider history is imported from markdown chat logs. Set a root override to scan a specific "
            "workspace tree.";
        installations.push_back(std::move(installation));
    }
    return installations;
}

std::vector<std::filesystem::path> AiderAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    // The candidate locations are returned unfiltered, missing folders included, unlike in
    // discovery.
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::aider,
                                                      kWorkspaceFolders);
}

SourceImportBatch AiderAdapter::importBatch(const SourceInstallation& installation,
                                            const SourceImportContext& context) const {
    const SessionLogSupport::SessionFileSource source{
        "aider-history-markdown-v2",
        "aider-empty-",
        "No Aider chat history files were found under " + installation.rootPath + ".",
        [&](const fs::path& path, SourceImportBatch& part) {
            using SessionLogSupport::FileRead;
            FileRead outcome = FileRead::read;
            const auto text =
                SessionLogSupport::loadSessionFile(path, SessionLogSupport::kMaximumSessionFileBytes,
                                                   "aider-file-unreadable-", installation.id, part, outcome);
            // Without text, the outcome the loader set is returned as is.
            if (!text) return outcome;
            // A file that is not valid UTF-8 counts as read but adds nothing.
            if (!text::isValidUTF8(*text)) return FileRead::read;
            const HistoryFile file = describe(path);
            const auto sections = aiderSections(*text);
            for (std::size_t index = 0; index < sections.size(); ++index) {
                importSection(sections[index], index, file, installation.id, part);
            }
            return FileRead::read;
        },
        {}};
    // The root is walked afresh here, and a root that cannot be listed throws out of the import
    // rather than being skipped.
    return SessionLogSupport::importSessionFiles(installation, context.existingCursor,
                                                 historyFiles(installation.rootPath), source);
}

}  // namespace tolva
