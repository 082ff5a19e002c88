#include "SourceAdapters/ClaudeChats/ClaudeChatsScanner.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tolva::ClaudeChatsScanner {

namespace {

constexpr std::string_view kLeafKey = "current_leaf_message_uuid\"";
constexpr std::string_view kNameKey = "name\"";
constexpr std::string_view kSummaryKey = "summary";
constexpr std::size_t kIdentifierLength = 36;
constexpr std::size_t kLeafGap = 400;
constexpr std::size_t kMinimumName = 3;
constexpr std::size_t kMaximumName = 180;
constexpr std::size_t kNameGap = 12000;
constexpr std::size_t kSummaryGap = 1600;
// Bytes past a "summary" key within which its terminator must lie: the key, an optional "c", the
// gap made of CR LF pairs and the longest terminator.
constexpr std::size_t kSummaryReach = 7 + 1 + 2 * kSummaryGap + 13;

bool isIdentifierCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; }

bool isIdentifierAt(std::string_view text, std::size_t at) {
    if (at + kIdentifierLength > text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                       text.begin() + static_cast<std::ptrdiff_t>(at + kIdentifierLength),
                       isIdentifierCharacter);
}

// The length of the terminator that begins at `at` ("claude-sonnet", "claude-opus", "claude-haiku",
// "created_at\"" or "settingso\""), or 0.
std::size_t terminatorLengthAt(std::string_view text, std::size_t at) {
    static constexpr std::array<std::string_view, 5> terminators = {
        "claude-sonnet", "claude-opus", "claude-haiku", "created_at\"", "settingso\""};
    const std::string_view rest = text.substr(at);
    for (std::string_view terminator : terminators) {
        if (rest.starts_with(terminator)) return terminator.size();
    }
    return 0;
}

std::vector<std::size_t> occurrences(std::string_view text, std::size_t from, std::string_view literal) {
    std::vector<std::size_t> found;
    for (std::size_t at = text.find(literal, from); at != std::string_view::npos;
         at = text.find(literal, at + 1)) {
        found.push_back(at);
    }
    return found;
}

// Where the keys and terminators of the recovery pattern stand in one window, and the "summary" keys
// from which a terminator is in reach: enough to decide each candidate with a few binary searches.
class Occurrences {
public:
    Occurrences(std::string_view text, std::size_t from, bool complete)
        : text_(text), crlf_(occurrences(text, from, "\r\n")), names_(occurrences(text, from, kNameKey)) {
        for (std::string_view start : {"claude-", "created_at\"", "settingso\""}) {
            for (std::size_t at : occurrences(text, from, start)) {
                if (const std::size_t length = terminatorLengthAt(text, at))
                    terminators_.push_back({at, length});
            }
        }
        std::sort(terminators_.begin(), terminators_.end(),
                  [](const Terminator& a, const Terminator& b) { return a.at < b.at; });
        for (std::size_t at : occurrences(text, from, kSummaryKey)) {
            if (!complete && at + kSummaryReach > text.size()) break;
            if (auto summary = summaryAt(at)) summaries_.push_back(*summary);
        }
    }

    // How many characters "." steps over from `from` to reach `to` (no line feed at `to`): one for
    // each character, one for each CR LF pair.
    std::size_t units(std::size_t from, std::size_t to) const {
        if (to <= from + 1) return to - from;
        const auto first = std::lower_bound(crlf_.begin(), crlf_.end(), from);
        const auto last = std::lower_bound(first, crlf_.end(), to - 1);
        return (to - from) - static_cast<std::size_t>(last - first);
    }

    // The name keys at or after `at`, in order.
    std::vector<std::size_t>::const_iterator namesFrom(std::size_t at) const {
        return std::lower_bound(names_.begin(), names_.end(), at);
    }
    std::vector<std::size_t>::const_iterator namesEnd() const { return names_.end(); }

    // A "summary" key whose summary and terminator follow within reach.
    struct Summary {
        std::size_t at = 0;
        Span text;
        std::size_t end = 0;  // of the terminator
    };

    // The name ends in [lowest, highest] from which the lazy gap reaches a summary: the pattern takes
    // the longest name, so the highest such end, with the first summary it reaches.
    std::optional<std::pair<std::size_t, const Summary*>> longestName(std::size_t lowest,
                                                                      std::size_t highest) const {
        const auto byPosition = [](const Summary& summary, std::size_t at) { return summary.at < at; };
        const auto next = std::lower_bound(summaries_.begin(), summaries_.end(), highest, byPosition);
        if (next != summaries_.end() && units(highest, next->at) <= kNameGap)
            return std::pair{highest, &*next};
        // From any shorter end the gap to that summary is longer still: only a summary standing
        // inside the name's run itself is reached, the last one.
        if (next != summaries_.begin() && std::prev(next)->at >= lowest) {
            const Summary& inside = *std::prev(next);
            return std::pair{inside.at, &inside};
        }
        return std::nullopt;
    }

private:
    struct Terminator {
        std::size_t at;
        std::size_t length;
    };

    // The first terminator at or after `at` within the summary's gap.
    const Terminator* terminatorFrom(std::size_t at) const {
        const auto found =
            std::lower_bound(terminators_.begin(), terminators_.end(), at,
                             [](const Terminator& t, std::size_t position) { return t.at < position; });
        if (found == terminators_.end() || units(at, found->at) > kSummaryGap) return nullptr;
        return &*found;
    }

    // "summary", then a "c" when one follows (taken if the rest then matches), then the summary up to
    // the first terminator.
    std::optional<Summary> summaryAt(std::size_t at) const {
        const std::size_t afterKey = at + kSummaryKey.size();
        if (afterKey < text_.size() && text_[afterKey] == 'c') {
            if (const Terminator* t = terminatorFrom(afterKey + 1)) {
                return Summary{at, {afterKey + 1, t->at}, t->at + t->length};
            }
        }
        if (const Terminator* t = terminatorFrom(afterKey))
            return Summary{at, {afterKey, t->at}, t->at + t->length};
        return std::nullopt;
    }

    std::string_view text_;
    std::vector<std::size_t> crlf_;  // of each CR that a LF follows
    std::vector<std::size_t> names_;
    std::vector<Terminator> terminators_;
    std::vector<Summary> summaries_;
};

std::size_t nameRunLength(std::string_view text, std::size_t at) {
    std::size_t length = 0;
    while (length < kMaximumName && at + length < text.size() && text[at + length] != '"' &&
           text[at + length] != '\n') {
        ++length;
    }
    return length;
}

// The pattern's match at `start`, which holds the leaf key: in the order ICU tries them, the nearest
// name key, an asterisk taken before it is left, the longest name, then the nearest summary.
std::optional<RecoveryMatch> recoveryMatchAt(std::string_view text, std::size_t start,
                                             const Occurrences& occurrences) {
    std::size_t leaf = start + kLeafKey.size();
    if (leaf < text.size() && text[leaf] == '$') ++leaf;  // without it the identifier would start with "$"
    if (!isIdentifierAt(text, leaf)) return std::nullopt;
    const std::size_t afterLeaf = leaf + kIdentifierLength;
    for (auto name = occurrences.namesFrom(afterLeaf); name != occurrences.namesEnd(); ++name) {
        if (occurrences.units(afterLeaf, *name) > kLeafGap) break;
        const std::size_t afterKey = *name + kNameKey.size();
        // An asterisk after the key is taken first, then left to the name.
        const bool asterisk = afterKey < text.size() && text[afterKey] == '*';
        const std::array<std::size_t, 2> nameStarts = {afterKey + 1, afterKey};
        for (std::size_t i = asterisk ? 0 : 1; i < nameStarts.size(); ++i) {
            const std::size_t nameStart = nameStarts[i];
            const std::size_t run = nameRunLength(text, nameStart);
            if (run < kMinimumName) continue;
            if (const auto found = occurrences.longestName(nameStart + kMinimumName, nameStart + run)) {
                const auto& [nameEnd, summary] = *found;
                return RecoveryMatch{
                    {start, summary->end}, {leaf, afterLeaf}, {nameStart, nameEnd}, summary->text};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Scan<RecoveryMatch> recoveryMatches(std::string_view text, std::size_t from, bool complete) {
    Scan<RecoveryMatch> scan;
    const Occurrences occurrences(text, from, complete);
    std::size_t at = from;
    for (;;) {
        at = text.find(kLeafKey, at);
        if (at == std::string_view::npos) {
            scan.resumeAt = complete
                                ? text.size()
                                : std::max(from, text.size() - std::min(text.size(), kLeafKey.size() - 1));
            return scan;
        }
        if (!complete && at + kMaximumRecoveryMatchBytes > text.size()) {
            scan.resumeAt = at;
            return scan;
        }
        if (auto match = recoveryMatchAt(text, at, occurrences)) {
            at = match->whole.end;
            scan.matches.push_back(*match);
        } else {
            ++at;
        }
    }
}

Scan<IdentifierMatch> identifierMatches(std::string_view text, std::size_t from, bool complete) {
    static constexpr std::string_view key = "uuid\"";
    Scan<IdentifierMatch> scan;
    std::size_t at = from;
    for (;;) {
        at = text.find(key, at);
        if (at == std::string_view::npos) {
            scan.resumeAt =
                complete ? text.size() : std::max(from, text.size() - std::min(text.size(), key.size() - 1));
            return scan;
        }
        if (!complete && at + key.size() + 1 + kIdentifierLength > text.size()) {
            scan.resumeAt = at;
            return scan;
        }
        std::size_t identifier = at + key.size();
        if (identifier < text.size() && text[identifier] == '$') ++identifier;
        if (isIdentifierAt(text, identifier)) {
            scan.matches.push_back(
                {{at, identifier + kIdentifierLength}, {identifier, identifier + kIdentifierLength}});
            at = identifier + kIdentifierLength;
        } else {
            ++at;
        }
    }
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isRunCharacter(char c) { return isDigit(c) || c == ':' || c == '.'; }

}  // namespace

void DateScanner::feed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (inRun_) {
            for (; i < text.size() && isRunCharacter(text[i]); ++i) keep(text[i]);
            if (i == text.size()) break;
            inRun_ = false;
            if (text[i] == 'Z' && runLength_ >= 8) {
                std::optional<std::string> kept;
                if (!spoiled_) kept = kept_ + 'Z';
                found_({runBegin_, std::move(kept)});
                ++i;
                continue;
            }
            // No match began at runBegin_; the character that ended its time may close another date.
        }
        // A "T" closes a date and opens a time when the ten characters before it are a date.
        const void* found = std::memchr(text.data() + i, 'T', text.size() - i);
        if (!found) break;
        const std::size_t t = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (const auto date = dateBefore(text, t)) {
            inRun_ = true;
            runBegin_ = position_ + t - kDateLength;
            runLength_ = 0;
            kept_ = *date;
            kept_ += 'T';
            spoiled_ = false;
        }
        i = t + 1;
    }
    // The last characters seen, which the next piece's first dates may begin with.
    recent_ += text.substr(text.size() - std::min(text.size(), kDateLength));
    if (recent_.size() > kDateLength) recent_.erase(0, recent_.size() - kDateLength);
    position_ += text.size();
}

void DateScanner::keep(char c) {
    ++runLength_;
    if (kept_.size() < kKeptBytes) {
        kept_ += c;
    } else if (!isDigit(c)) {
        spoiled_ = true;
    }
}

// The ten characters before offset `t` of the piece (taken partly from earlier pieces) when they
// read "dddd-dd-dd" (d a digit).
std::optional<std::string> DateScanner::dateBefore(std::string_view text, std::size_t t) const {
    std::string before;
    if (t >= kDateLength) {
        before = text.substr(t - kDateLength, kDateLength);
    } else if (recent_.size() + t >= kDateLength) {
        before = recent_.substr(recent_.size() - (kDateLength - t));
        before += text.substr(0, t);
    } else {
        return std::nullopt;
    }
    static constexpr std::string_view shape = "dddd-dd-dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !isDigit(before[i]) : before[i] != shape[i]) return std::nullopt;
    }
    return before;
}

}  // namespace tolva::ClaudeChatsScanner
