#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionMetadata.h"

#include <algorithm>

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

// Session id → the last entry of the JSON-object lines `parsed` lets through.
template <class LineTest>
std::map<std::string, ClaudeHistoryEntry> historyEntries(std::string_view historyText,
                                                         const LineTest& parsed) {
    std::map<std::string, ClaudeHistoryEntry> entries;
    JSONLineReader::forEachTextLine(historyText, [&](std::string_view line) {
        if (!parsed(line)) return true;
        return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& object, std::string_view) {
            if (auto sessionID = jsonString(object, "sessionId")) {
                entries.insert_or_assign(*sessionID,
                                         ClaudeHistoryEntry{*sessionID, jsonString(object, "display"),
                                                            jsonString(object, "project")});
            }
            return true;
        });
    });
    return entries;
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
    std::map<std::string, ClaudeIndexEntry> entries;
    for (const auto& file : files) {
        const auto document = AdapterSupport::loadJSONObject(file);
        if (!document) continue;
        const Json* list = indexEntries(*document);
        if (!list) continue;
        for (const Json& object : *list) {
            auto sessionID = jsonString(object, "sessionId");
            if (!sessionID) continue;
            entries.insert_or_assign(*sessionID, indexEntry(object, *sessionID));
        }
    }
    return entries;
}

std::map<std::string, ClaudeHistoryEntry> loadHistoryEntries(std::string_view historyText) {
    return historyEntries(historyText, [](std::string_view) { return true; });
}

std::map<std::string, ClaudeHistoryEntry> loadHistoryEntries(
    std::string_view historyText, const std::vector<std::string_view>& sessionIDs) {
    const bool anyEscaped = std::any_of(sessionIDs.begin(), sessionIDs.end(), [](std::string_view id) {
        return std::any_of(id.begin(), id.end(), [](char c) {
            return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
        });
    });
    const bool anySlash = std::any_of(sessionIDs.begin(), sessionIDs.end(), [](std::string_view id) {
        return id.find('/') != std::string_view::npos;
    });
    const auto mayName = [&](std::string_view line) {
        if (anyEscaped || line.find("\\u") != std::string_view::npos) return true;
        if (anySlash && line.find("\\/") != std::string_view::npos) return true;
        return std::any_of(sessionIDs.begin(), sessionIDs.end(),
                           [&](std::string_view id) { return line.find(id) != std::string_view::npos; });
    };
    std::map<std::string, ClaudeHistoryEntry> entries = historyEntries(historyText, mayName);
    std::erase_if(entries, [&](const auto& entry) {
        return std::find(sessionIDs.begin(), sessionIDs.end(), entry.first) == sessionIDs.end();
    });
    return entries;
}

std::vector<ClaudeDesktopSessionEntry> loadDesktopSessionEntries(
    const std::vector<std::filesystem::path>& files) {
    std::vector<ClaudeDesktopSessionEntry> entries;
    for (const auto& file : files) {
        const auto object = AdapterSupport::loadJSONObject(file);
        if (!object) continue;
        auto sessionID = jsonString(*object, "sessionId");
        if (!sessionID) continue;
        auto cwd = jsonString(*object, "cwd");
        if (!cwd) cwd = jsonString(*object, "originCwd");
        entries.push_back({std::move(*sessionID), jsonString(*object, "cliSessionId"), std::move(cwd),
                           jsonString(*object, "title")});
    }
    return entries;
}

}  // namespace ClaudeCodeSessionMetadata
}  // namespace tolva
