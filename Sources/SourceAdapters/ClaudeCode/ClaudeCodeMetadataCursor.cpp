#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeMetadataCursor.h"

#include <cstdint>

#include "Platform/Numbers.h"
#include "SourceAdapters/Support/FileFingerprint.h"

namespace tolva::ClaudeCodeMetadataCursor {

namespace {

// Enough of the history's end to tell lines appended from a file rewritten.
constexpr std::size_t kTailBytes = 4096;

std::string tailDigest(std::string_view text, std::size_t end) {
    const std::size_t begin = end > kTailBytes ? end - kTailBytes : 0;
    return FileFingerprint::contentDigest(text.substr(begin, end - begin));
}

}  // namespace

std::string sessionDigest(const ClaudeIndexEntry* index, const ClaudeDesktopSessionEntry* desktop) {
    if (!index && !desktop) return "-";
    const Json entries{{"index", index ? index->dictionary() : Json::object()},
                       {"desktop", desktop ? desktop->dictionary() : Json::object()}};
    return FileFingerprint::contentDigest(entries.dump());
}

std::string historyEntry(std::string_view historyText, std::string_view fileFingerprint) {
    std::string entry =
        std::to_string(historyText.size()) + " " + tailDigest(historyText, historyText.size());
    entry += ' ';
    entry += fileFingerprint;
    return entry;
}

bool namesHistoryFile(std::string_view previousEntry, std::string_view fileFingerprint) {
    // "<size> <digest> <fingerprint>": the fingerprint may hold spaces of its own.
    const std::size_t first = previousEntry.find(' ');
    if (first == std::string_view::npos) return false;
    const std::size_t second = previousEntry.find(' ', first + 1);
    return second != std::string_view::npos && !fileFingerprint.empty() &&
           previousEntry.substr(second + 1) == fileFingerprint;
}

HistoryChange historyChange(std::optional<std::string_view> previousEntry,
                            const std::optional<std::string>& historyText, std::string_view fileFingerprint) {
    using Kind = HistoryChange::Kind;
    if (!previousEntry) return historyText ? HistoryChange{Kind::appended, 0} : HistoryChange{};
    if (!historyText) return {Kind::rewritten, 0};
    const std::size_t space = previousEntry->find(' ');
    const auto size = numbers::parseInt64(previousEntry->substr(0, space));
    if (space == std::string_view::npos || !size || *size < 0 ||
        static_cast<std::uint64_t>(*size) > historyText->size()) {
        return {Kind::rewritten, 0};
    }
    // The digest, then the file's fingerprint (which may hold spaces) in entries that have one.
    const std::string_view rest = previousEntry->substr(space + 1);
    const std::size_t fingerprintSpace = rest.find(' ');
    if (tailDigest(*historyText, static_cast<std::size_t>(*size)) != rest.substr(0, fingerprintSpace))
        return {Kind::rewritten, 0};
    if (static_cast<std::size_t>(*size) != historyText->size())
        return {Kind::appended, static_cast<std::size_t>(*size)};
    const bool sameFile = fingerprintSpace != std::string_view::npos && !fileFingerprint.empty() &&
                          rest.substr(fingerprintSpace + 1) == fileFingerprint;
    return {Kind::unchanged, 0, sameFile};
}

}  // namespace tolva::ClaudeCodeMetadataCursor
