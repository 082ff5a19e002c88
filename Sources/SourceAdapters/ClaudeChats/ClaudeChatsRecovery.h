#pragma once
// The chat records in the printable text of a Claude web cache, recovered from text that arrives in
// pieces (the cache's files one after another) and is never held whole: a window of about 1 MB plus
// the longest span of a record is kept, so memory stays bounded whatever the cache's size.
//
// Each record is a match of ClaudeChatsScanner::recoveryPattern. Its chat identifier is the
// identifier of the last "uuid" key ending at or before the record (however far back, across
// files), else the record's leaf message id; its date text is that of the first date at or after
// the record's start, when there is one. Identifiers and dates are found in one pass each and
// consulted in order, so the work stays linear in the text.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SourceAdapters/ClaudeChats/ClaudeChatsScanner.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva {

class ClaudeChatsRecovery {
public:
    struct Chat {
        std::string leafMessageID;
        std::string name;     // as matched, untrimmed
        std::string summary;  // as matched, before any normalising
        std::string uuid;
        std::optional<std::string> dateText;  // absent: no date follows, or it cannot be kept
        bool operator==(const Chat&) const = default;
    };

    ClaudeChatsRecovery();
    ClaudeChatsRecovery(const ClaudeChatsRecovery&) = delete;
    ClaudeChatsRecovery& operator=(const ClaudeChatsRecovery&) = delete;

    // More of the text (ASCII: what RecoveredText::strippedPrintableText keeps).
    void feed(std::string_view text);

    // Ends the text; every record, in the order of the text.
    std::vector<Chat> finish();

private:
    struct Identifier {
        std::uint64_t end;
        std::string text;
    };

    void scan(bool complete);
    void add(const ClaudeChatsScanner::RecoveryMatch& match);
    void dateFound(ClaudeChatsScanner::DateScanner::Match date);

    ClaudeChatsScanner::DateScanner dates_;
    std::string window_;
    std::uint64_t windowStart_ = 0;              // offset of window_'s first byte in the whole text
    std::uint64_t recoveryNext_ = 0;             // where the record scan resumes
    std::uint64_t identifierNext_ = 0;           // where the identifier scan resumes
    std::deque<Identifier> identifiers_;         // found and not yet behind the record scan
    std::optional<std::string> lastIdentifier_;  // the last one behind it
    std::deque<ClaudeChatsScanner::DateScanner::Match> datesAhead_;  // found, not behind the record scan
    std::vector<std::size_t> undated_;  // records found before any date after them
    std::vector<Chat> chats_;
};

}  // namespace tolva
