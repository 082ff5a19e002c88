#pragma once
// The three searches that recover Claude web chats from the printable text of an IndexedDB cache,
// written as scanners that find exactly the matches of their ICU patterns ("." matching line ends,
// a CR LF pair counting as one character, as ICU counts it) in time linear in the text. ICU's
// backtracking over the recovery pattern's three lazy gaps grows with the product of the gap
// lengths on text that almost matches, which a large or hostile cache reaches easily.
//
// The text is ASCII (printable characters, tab, CR and LF): offsets are byte offsets, which there
// are also ICU's UTF-16 offsets. The recovery and identifier scans work on a window of a longer
// text: with `complete` false they decide only the matches that the window's end cannot change
// and say where to resume once more text has arrived.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::ClaudeChatsScanner {

// A chat record: its current leaf message id (group 1), name (group 2) and summary (group 3).
inline constexpr std::string_view recoveryPattern =
    R"(current_leaf_message_uuid"\$?([0-9a-f\-]{36}).{0,400}?name"[*]?([^"\n]{3,180}).{0,12000}?summary[c]?(.{0,1600}?)(?:claude-(?:sonnet|opus|haiku)|created_at"|settingso"))";
// A "uuid" key with its identifier (group 1).
inline constexpr std::string_view identifierPattern = R"(uuid"\$?([0-9a-f\-]{36}))";
// An internet date-time (group 1).
inline constexpr std::string_view datePattern = R"(([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:\.]{8,}Z))";

// The longest text one recovery match can span: every gap of its three lazy repetitions made of
// CR LF pairs, the name and the longest terminator.
inline constexpr std::size_t kMaximumRecoveryMatchBytes =
    26 + 1 + 36 + 2 * 400 + 5 + 1 + 180 + 2 * 12000 + 7 + 1 + 2 * 1600 + 13;

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
    bool operator==(const Span&) const = default;
};

struct RecoveryMatch {
    Span whole;
    Span leafMessageID;
    Span name;
    Span summary;
    bool operator==(const RecoveryMatch&) const = default;
};

struct IdentifierMatch {
    Span whole;
    Span identifier;
    bool operator==(const IdentifierMatch&) const = default;
};

// Matches found in a window, and the offset from which the next scan must start (the first
// candidate not yet decided, or the end of the text when `complete`).
template <class Match>
struct Scan {
    std::vector<Match> matches;
    std::size_t resumeAt = 0;
};

// The non-overlapping matches of `recoveryPattern` starting at or after `from`, left to right.
// Cost: linear in the window, plus a logarithmic search per candidate and name key.
Scan<RecoveryMatch> recoveryMatches(std::string_view text, std::size_t from, bool complete);

// The matches of `identifierPattern` starting at or after `from`, left to right.
Scan<IdentifierMatch> identifierMatches(std::string_view text, std::size_t from, bool complete);

// The matches of `datePattern` in a text handed over in pieces, each byte seen once. A match's text
// is kept whole up to 64 bytes; a longer one is kept as its first 64 bytes followed by "Z" when all
// it holds beyond them are digits (the fraction of seconds, of which a date reader keeps three),
// and is absent otherwise, so that reading the kept text gives what reading the whole would.
class DateScanner {
public:
    struct Match {
        std::uint64_t begin = 0;
        std::optional<std::string> text;
    };
    using Found = std::function<void(Match)>;

    explicit DateScanner(Found found) : found_(std::move(found)) {}

    void feed(std::string_view text);

private:
    static constexpr std::size_t kKeptBytes = 64;
    static constexpr std::size_t kDateLength = 10;  // "yyyy-MM-dd"

    void keep(char c);
    std::optional<std::string> dateBefore(std::string_view text, std::size_t t) const;

    Found found_;
    std::uint64_t position_ = 0;  // of the first byte of the next piece
    std::string recent_;          // the last (up to ten) characters before it
    bool inRun_ = false;
    std::uint64_t runBegin_ = 0;  // of the match being read
    std::size_t runLength_ = 0;   // of its characters after "T"
    std::string kept_;
    bool spoiled_ = false;
};

}  // namespace tolva::ClaudeChatsScanner
