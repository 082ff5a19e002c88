#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionMetadata.h"

#include <algorithm>
#include <unordered_map>

#include "Platform/UnicodeText.h"
#include "Platform/WorkerPool.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva {

namespace {

Json textOrEmpty(const std::optional<std::string>& text) { return text ? *text : std::string(); }

// "entries" when it is an array of objects only.
const Json* indexEntries(const Json& document) {
    const Json* entries = jsonMember(document, "entries");
    if (!entries || !entries->is_array()) return nullptr;
    for (const Json& entry : *entries) {
        if (!entry.is_object()) return nullptr;
    }
    return entries;
}

bool isSlashCommand(std::string_view display) { return text::trimmedView(display).starts_with('/'); }

// Session id → the last entry of the JSON-object lines `parsed` lets through, of the lines that
// `forEachLine(visit)` gives in order.
template <class ForEachLine, class LineTest>
std::map<std::string, ClaudeHistoryEntry> historyEntriesOfLines(const ForEachLine& forEachLine,
                                                                const LineTest& parsed) {
    std::map<std::string, ClaudeHistoryEntry> entries;
    forEachLine([&](std::string_view line) {
        if (!parsed(line)) return true;
        return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& object, std::string_view) {
            auto sessionID = jsonString(object, "sessionId");
            if (!sessionID) return true;
            ClaudeHistoryEntry& entry = entries[*sessionID];
            entry.sessionID = std::move(*sessionID);
            entry.display = jsonString(object, "display");
            entry.project = jsonString(object, "project");
            if (entry.display && !isSlashCommand(*entry.display)) entry.typedDisplay = entry.display;
            return true;
        });
    });
    return entries;
}

template <class LineTest>
std::map<std::string, ClaudeHistoryEntry> historyEntries(std::string_view historyText,
                                                         const LineTest& parsed) {
    return historyEntriesOfLines(
        [&](const auto& visit) { JSONLineReader::forEachTextLine(historyText, visit); }, parsed);
}

ClaudeIndexEntry indexEntry(const Json& object, std::string sessionID) {
    ClaudeIndexEntry entry;
    entry.sessionID = std::move(sessionID);
    entry.firstPrompt = jsonString(object, "firstPrompt");
    entry.summary = jsonString(object, "summary");
    entry.projectPath = jsonString(object, "projectPath");
    entry.modified = AdapterSupport::dateFrom(jsonMember(object, "modified"), kDistantPast);
    entry.isSidechain = jsonBool(object, "isSidechain").value_or(false);
    if (auto archived = jsonBool(object, "isArchived")) {
        entry.isArchived = *archived;
    } else {
        entry.isArchived = jsonBool(object, "archived").value_or(false);
    }
    return entry;
}

// Whether a text can name one of a few sessions in JSON: it holds one's id as it stands, or an
// escape ("\u…", or "\/" for an id with "/") that could spell it; an id with a character JSON
// must escape makes every text count.
class MayNameSessions {
public:
    explicit MayNameSessions(const std::vector<std::string_view>& sessionIDs) : sessionIDs_(sessionIDs) {
        anyEscaped_ = std::any_of(sessionIDs.begin(), sessionIDs.end(), [](std::string_view id) {
            return std::any_of(id.begin(), id.end(), [](char c) {
                return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
            });
        });
        anySlash_ = std::any_of(sessionIDs.begin(), sessionIDs.end(),
                                [](std::string_view id) { return id.find('/') != std::string_view::npos; });
    }

    bool operator()(std::string_view text) const {
        if (anyEscaped_ || text.find("\\u") != std::string_view::npos) return true;
        if (anySlash_ && text.find("\\/") != std::string_view::npos) return true;
        return std::any_of(sessionIDs_.begin(), sessionIDs_.end(),
                           [&](std::string_view id) { return text.find(id) != std::string_view::npos; });
    }

    // Whether `sessionID` is one of those asked for.
    bool asks(std::string_view sessionID) const {
        return std::find(sessionIDs_.begin(), sessionIDs_.end(), sessionID) != sessionIDs_.end();
    }

private:
    const std::vector<std::string_view>& sessionIDs_;
    bool anyEscaped_ = false;
    bool anySlash_ = false;
};

// The history entries of the given sessions alone, of the lines `forEachLine(visit)` gives.
template <class ForEachLine>
std::map<std::string, ClaudeHistoryEntry> historyEntriesNaming(
    const ForEachLine& forEachLine, const std::vector<std::string_view>& sessionIDs) {
    const MayNameSessions mayName(sessionIDs);
    std::map<std::string, ClaudeHistoryEntry> entries = historyEntriesOfLines(forEachLine, mayName);
    std::erase_if(entries, [&](const auto& entry) { return !mayName.asks(entry.first); });
    return entries;
}

// The file's JSON object, as loadJSONObject reads it, when its text can name one of the sessions.
std::optional<Json> objectNamingSessions(const std::filesystem::path& file, const MayNameSessions& mayName) {
    const auto bytes = AdapterSupport::loadDataFile(file);
    if (!bytes || !mayName(*bytes)) return std::nullopt;
    auto document = parseJsonDocument(*bytes);
    if (!document || !document->is_object()) return std::nullopt;
    return document;
}

void addIndexEntries(const Json& document, std::map<std::string, ClaudeIndexEntry>& entries) {
    const Json* list = indexEntries(document);
    if (!list) return;
    for (const Json& object : *list) {
        auto sessionID = jsonString(object, "sessionId");
        if (!sessionID) continue;
        entries.insert_or_assign(*sessionID, indexEntry(object, *sessionID));
    }
}

void addDesktopEntry(const Json& object, std::vector<ClaudeDesktopSessionEntry>& entries) {
    auto sessionID = jsonString(object, "sessionId");
    if (!sessionID) return;
    auto cwd = jsonString(object, "cwd");
    if (!cwd) cwd = jsonString(object, "originCwd");
    entries.push_back({std::move(*sessionID), jsonString(object, "cliSessionId"), std::move(cwd),
                       jsonString(object, "title")});
}

// Entries gathered in parts, in order, as one: a session's entry in a later part wins, as a later
// line or file does when read in one pass. Each earlier part adds only the sessions later ones lack.
template <class Entry>
std::map<std::string, Entry> laterWin(std::vector<std::map<std::string, Entry>> parts) {
    std::map<std::string, Entry> entries;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) entries.merge(*part);
    return entries;
}

}  // namespace

Json ClaudeIndexEntry::dictionary() const {
    return Json{{"sessionId", sessionID},
                {"firstPrompt", textOrEmpty(firstPrompt)},
                {"summary", textOrEmpty(summary)},
                {"projectPath", textOrEmpty(projectPath)},
                {"modified", modified},
                {"isSidechain", isSidechain},
                {"isArchived", isArchived}};
}

Json ClaudeHistoryEntry::dictionary() const {
    return Json{
        {"sessionId", sessionID}, {"display", textOrEmpty(display)}, {"project", textOrEmpty(project)}};
}

Json ClaudeDesktopSessionEntry::dictionary() const {
    return Json{{"sessionId", sessionID},
                {"cliSessionId", textOrEmpty(cliSessionID)},
                {"cwd", textOrEmpty(cwd)},
                {"title", textOrEmpty(title)}};
}

namespace ClaudeCodeSessionMetadata {

std::map<std::string, ClaudeIndexEntry> loadIndexEntries(const std::vector<std::filesystem::path>& files) {
    // A store of many projects has as many index files: read side by side.
    std::vector<std::map<std::string, ClaudeIndexEntry>> parts(files.size());
    runSideBySide(files.size(), [&](std::size_t i) {
        if (const auto document = AdapterSupport::loadJSONObject(files[i]))
            addIndexEntries(*document, parts[i]);
    });
    return laterWin(std::move(parts));
}

std::map<std::string, ClaudeIndexEntry> loadIndexEntries(const std::vector<std::filesystem::path>& files,
                                                         const std::vector<std::string_view>& sessionIDs) {
    const MayNameSessions mayName(sessionIDs);
    std::map<std::string, ClaudeIndexEntry> entries;
    for (const auto& file : files) {
        if (const auto document = objectNamingSessions(file, mayName)) addIndexEntries(*document, entries);
    }
    std::erase_if(entries, [&](const auto& entry) { return !mayName.asks(entry.first); });
    return entries;
}

std::map<std::string, ClaudeHistoryEntry> loadHistoryEntries(std::string_view historyText) {
    // A history of some megabytes is parsed before any transcript is read: its slices are parsed
    // side by side.
    const std::vector<std::string_view> slices = JSONLineReader::wholeLineSlices(historyText, 512 << 10);
    std::vector<std::map<std::string, ClaudeHistoryEntry>> parts(slices.size());
    runSideBySide(slices.size(), [&](std::size_t i) {
        parts[i] = historyEntries(slices[i], [](std::string_view) { return true; });
    });
    // A session's typed line may lie slices before its last line.
    std::unordered_map<std::string_view, const std::string*> typedSoFar;
    for (auto& part : parts) {
        for (auto& [session, entry] : part) {
            if (entry.typedDisplay) {
                typedSoFar.insert_or_assign(session, &*entry.typedDisplay);
            } else if (auto earlier = typedSoFar.find(session); earlier != typedSoFar.end()) {
                entry.typedDisplay = *earlier->second;
            }
        }
    }
    return laterWin(std::move(parts));
}

std::map<std::string, ClaudeHistoryEntry> loadHistoryEntries(
    std::string_view historyText, const std::vector<std::string_view>& sessionIDs) {
    return historyEntriesNaming(
        [&](const auto& visit) { JSONLineReader::forEachTextLine(historyText, visit); }, sessionIDs);
}

std::map<std::string, ClaudeHistoryEntry> loadHistoryFileEntries(
    const std::filesystem::path& historyFile, const std::vector<std::string_view>& sessionIDs) {
    return historyEntriesNaming(
        [&](const auto& visit) { JSONLineReader::forEachFileLine(historyFile, visit); }, sessionIDs);
}

std::vector<ClaudeDesktopSessionEntry> loadDesktopSessionEntries(
    const std::vector<std::filesystem::path>& files) {
    std::vector<ClaudeDesktopSessionEntry> entries;
    for (const auto& file : files) {
        if (const auto object = AdapterSupport::loadJSONObject(file)) addDesktopEntry(*object, entries);
    }
    return entries;
}

std::vector<ClaudeDesktopSessionEntry> loadDesktopSessionEntries(
    const std::vector<std::filesystem::path>& files, const std::vector<std::string_view>& sessionIDs) {
    const MayNameSessions mayName(sessionIDs);
    std::vector<ClaudeDesktopSessionEntry> entries;
    for (const auto& file : files) {
        if (const auto object = objectNamingSessions(file, mayName)) addDesktopEntry(*object, entries);
    }
    std::erase_if(entries, [&](const ClaudeDesktopSessionEntry& entry) {
        return !mayName.asks(entry.sessionID) && !(entry.cliSessionID && mayName.asks(*entry.cliSessionID));
    });
    return entries;
}

}  // namespace ClaudeCodeSessionMetadata
}  // namespace tolva
