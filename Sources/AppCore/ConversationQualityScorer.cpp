/*
 * Scores a conversation's user messages for signs of frustration and of errors in the answers, and
 * explains the score by its strongest signals. score() orders the messages by ordinal and strips
 * injected blocks from each user message. It then runs every entry of kSignals through check(),
 * which prefilters with mayMatch() and counts regex matches on a lazily built MessageContext.
 * Finally it adds the repeated-prompt score from word-set Jaccard similarity. One Counters array,
 * shared by every step, collects per-signal counts that topSignals() turns into labels.
 */
#include "AppCore/ConversationQualityScorer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "Platform/Error.h"
#include "Platform/Regex.h"
#include "Platform/UnicodeText.h"

namespace tolva::ConversationQualityScorer {
namespace {

// Which of the two totals in score() a signal's points go to.
enum class Score { frustration, error };

// How a signal turns n matches into score and counter.
enum class Rule {
    // Example: "Explicit frustration" (multiplier 3) matching twice in one message adds 6 to
    // frustration and 2 to its counter.
    perMatch,            // n > 0: multiplier × n to the score, n to the counter
    // The multiplier is not applied here: six capitalised words add 4 to the score and 4 to the
    // counter, and a single one adds nothing.
    allCaps,             // n ≥ 2: min(n, 4) to both
    shortAfterAnswer,    // like perMatch, on the trimmed text, right after an assistant message
    questionAfterAnswer  // likewise, for a short question
};

struct Signal {
    std::string_view name;
    std::string_view pattern;
    Score score;
    Rule rule;
    std::int64_t multiplier;
    // Texts, separated by "|", of which every match holds one: in the case-folded text when the
    // pattern ignores case (a case-insensitive match folds to what the pattern folds to), else in
    // the text itself. A message holding none is not scanned, which spares most of them the
    // pattern. Empty: every message is scanned.
    std::string_view anchors;
};

// Inclusive limits in user-perceived characters of the trimmed message: 19 for a short response,
// 79 for a short question.
constexpr std::size_t kShortResponseLimit = 19;
constexpr std::size_t kShortQuestionLimit = 79;
// Each user message is compared with at most this many following user messages, and a pair counts
// only when its similarity is strictly above 0.6.
constexpr std::size_t kComparedFollowers = 3;
constexpr double kSimilarityThreshold = 0.6;
constexpr std::int64_t kRepeatScore = 2;
constexpr std::int64_t kMaxAllCaps = 4;
constexpr std::size_t kTopSignalCount = 3;

// The order of this table fixes the counter indices and breaks ties in topSignals(), so reordering
// it changes which names are reported.
constexpr std::array<Signal, 12> kSignals = {{
    {"Explicit frustration",
     R"((?i)\b(this is wrong|that's wrong|that is wrong|you're wrong|this doesn't work|that doesn't work|this is broken|you broke)\b)",
     Score::frustration, Rule::perMatch, 3,
     "this is wrong|that's wrong|that is wrong|you're wrong|this doesn't work|"
     "that doesn't work|this is broken|you broke"},
    {"Correction markers",
     R"((?im)^(no[,.]?\s|actually[,.]?\s|I said\b|I already\b|I told you\b|as I said\b|like I said\b|I meant\b|I specifically\b))",
     Score::frustration, Rule::perMatch, 2, "no|actually|i said|i already|i told you|i meant|i specifically"},
    {R"("You keep/always/never")", R"((?i)\byou (keep|always|never|still|again)\b)", Score::frustration,
     Rule::perMatch, 3, "you keep|you always|you never|you still|you again"},
    {"Stop/undo commands", R"((?im)^(stop|undo|revert|go back|roll back|don't do that|cancel)\b)",
     Score::frustration, Rule::perMatch, 2, "stop|undo|revert|go back|roll back|don't do that|cancel"},
    // Its condition, three capitals in a row, is checked apart.
    {"ALL CAPS", R"(\b[A-Z]{3,}\b)", Score::frustration, Rule::allCaps, 1, ""},
    {"Excessive punctuation", R"([?!]{2,}|\.{3,})", Score::frustration, Rule::perMatch, 1, "??|?!|!?|!!|..."},
    {"Short frustrated response", R"((?im)^(no|wrong|nope|not that|try again|still wrong|again)$?)",
     Score::frustration, Rule::shortAfterAnswer, 3, "no|wrong|again"},
    {"Bewildered questions", R"((?i)(why did you|what are you|did you even|how is that|that makes no sense))",
     Score::frustration, Rule::questionAfterAnswer, 2,
     "why did you|what are you|did you even|how is that|that makes no sense"},
    {"Direct correction",
     R"((?i)(that's not what I asked|that's not right|the correct .{1,30} is|it should be|you should have|the answer is|the right .{1,30} is))",
     Score::error, Rule::perMatch, 3,
     "that's not|the correct |it should be|you should have|the answer is|the right "},
    {"Retry requests",
     R"((?i)(try again|redo\b|do it again|one more time|let's try|start over|from scratch))", Score::error,
     Rule::perMatch, 2, "try again|redo|do it again|one more time|let's try|start over|from scratch"},
    {"Code/output rejection",
     R"((?i)(that code .{0,20}(wrong|broken|doesn't)|the output is wrong|this gives.{0,20}error|doesn't compile|doesn't run|syntax error|runtime error))",
     Score::error, Rule::perMatch, 3,
     "that code |the output is wrong|this gives|doesn't compile|doesn't run|syntax error|runtime error"},
    {"Contradicting", R"((?im)^(no,|nope\b|wrong\b|incorrect\b|that's incorrect))", Score::error,
     Rule::perMatch, 2, "no,|nope|wrong|incorrect"},
}};
// Label of the counter kept in the last slot of Counters, after every kSignals entry.
constexpr std::string_view kRepeatedPromptsSignal = "Repeated similar prompts";

// Open and close tags of blocks that stripInjectedContent() removes before any signal reads a
// message.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kInjectedBlocks = {{
    {"<system-reminder>", "</system-reminder>"},
    {"<command-name>", "</command-name>"},
    {"<claudeMd>", "</claudeMd>"},
}};

// The signal patterns, compiled once; a pattern that does not compile matches nothing.
const std::array<std::unique_ptr<Regex>, kSignals.size()>& compiledSignals() {
    // A function-local static, so the patterns are compiled once on first use; C++ makes that
    // first initialisation thread-safe.
    static const auto compiled = [] {
        std::array<std::unique_ptr<Regex>, kSignals.size()> patterns;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            try {
                // An Error leaves the slot null, and matchCount() then returns 0 for that signal.
                patterns[i] = std::make_unique<Regex>(kSignals[i].pattern);
            } catch (const Error&) {
            }
        }
        return patterns;
    }();
    return compiled;
}

std::int64_t matchCount(std::size_t signal, const Regex::Subject& text) {
    const auto& pattern = compiledSignals()[signal];
    return pattern ? static_cast<std::int64_t>(pattern->countMatches(text)) : 0;
}

// Signal counters in the order of kSignals, the repeated-prompt counter last.
using Counters = std::array<std::int64_t, kSignals.size() + 1>;

// One user message as the signals read it: the text without injected blocks, converted once for
// every pattern, and its trimmed form with its length in user-perceived characters, converted only
// when a short-message rule reads it.
class MessageContext {
public:
    // Holds only a view of `cleaned`, so that text must outlive the context. The grapheme count is
    // taken only after an assistant message, because no short-message rule reads it otherwise.
    MessageContext(std::string_view cleaned, bool afterAssistant)
        : afterAssistant(afterAssistant),
          cleaned_(cleaned),
          trimmed_(text::trimmed(cleaned)),
          trimmedLength_(afterAssistant ? text::graphemeCount(trimmed_) : 0) {}

    bool isBlank() const { return trimmed_.empty(); }
    std::string_view cleaned() const { return cleaned_; }
    // Case-folded on first request and cached; only mayMatch() asks for it, and only for
    // case-insensitive signals.
    const std::string& folded() const {
        if (!folded_) folded_ = text::caseFolded(cleaned_);
        return *folded_;
    }
    const std::string& trimmed() const { return trimmed_; }
    std::size_t trimmedLength() const { return trimmedLength_; }
    // Converted to the regex subject at most once, however many signals scan the message.
    const Regex::Subject& cleanedSubject() const {
        if (!cleanedSubject_) cleanedSubject_.emplace(cleaned_);
        return *cleanedSubject_;
    }
    const Regex::Subject& trimmedSubject() const {
        if (!trimmedSubject_) trimmedSubject_.emplace(trimmed_);
        return *trimmedSubject_;
    }

    const bool afterAssistant;

private:
    std::string_view cleaned_;
    std::string trimmed_;
    std::size_t trimmedLength_;
    mutable std::optional<std::string> folded_;
    mutable std::optional<Regex::Subject> cleanedSubject_;
    mutable std::optional<Regex::Subject> trimmedSubject_;
};

// Only ASCII capitals count, and they must be contiguous: "ABC" passes while "AB C" does not. This
// check spares most messages the ALL CAPS pattern.
bool holdsThreeCapitals(std::string_view text) {
    std::size_t run = 0;
    for (char c : text) {
        run = c >= 'A' && c <= 'Z' ? run + 1 : 0;
        if (run == 3) return true;
    }
    return false;
}

// Whether the message holds what every match of the signal's pattern holds.
bool mayMatch(const Signal& signal, const MessageContext& message) {
    if (signal.rule == Rule::allCaps) return holdsThreeCapitals(message.cleaned());
    if (signal.anchors.empty()) return true;
    // Patterns starting "(?im" also start "(?i", so every case-insensitive pattern is checked
    // against the folded text, where the lower-case anchors can be found.
    const std::string_view text = signal.pattern.starts_with("(?i") ? message.folded() : message.cleaned();
    std::string_view anchors = signal.anchors;
    while (!anchors.empty()) {
        const std::size_t end = anchors.find('|');
        if (text.find(anchors.substr(0, end)) != std::string_view::npos) return true;
        // An anchor with no '|' after it is the last one; an empty remainder ends the loop.
        anchors = end == std::string_view::npos ? std::string_view() : anchors.substr(end + 1);
    }
    return false;
}

// What one signal adds to its score for one message, recording its counter.
std::int64_t check(std::size_t index, const MessageContext& message, Counters& counters) {
    // A false result from the prefilter means no match is possible, so the score and counter stay
    // untouched and no regex runs.
    const Signal& signal = kSignals[index];
    if (!mayMatch(signal, message)) return 0;
    std::int64_t n = 0;
    switch (signal.rule) {
        case Rule::perMatch:
        case Rule::allCaps:
            n = matchCount(index, message.cleanedSubject());
            break;
        case Rule::shortAfterAnswer:
            // Short-response rules scan the trimmed text, and only when the previous message, of
            // any role, was the assistant's.
            if (message.afterAssistant && message.trimmedLength() <= kShortResponseLimit) {
                n = matchCount(index, message.trimmedSubject());
            }
            break;
        case Rule::questionAfterAnswer:
            if (message.afterAssistant && message.trimmedLength() <= kShortQuestionLimit &&
                text::suffixGraphemes(message.trimmed(), 1) == "?") {
                n = matchCount(index, message.trimmedSubject());
            }
            break;
    }
    // ALL CAPS needs two matches, and its score equals its capped counter. Every other rule scales
    // by the multiplier.
    if (signal.rule == Rule::allCaps) {
        if (n < 2) return 0;
        n = std::min(n, kMaxAllCaps);
        counters[index] += n;
        return n;
    }
    if (n == 0) return 0;
    counters[index] += n;
    return signal.multiplier * n;
}

// The set of words of a text: maximal runs of letters and numbers, lower-cased, sorted and
// distinct. A combining mark stays with the character before it, as it does in a user-perceived
// character.
using WordSet = std::vector<std::string>;

WordSet wordSet(std::string_view text) {
    // Lower-cased first, so "Fix" and "fix" are the same word.
    const std::string lower = text::lowercased(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    WordSet words;
    std::string word;
    bool inWord = false;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        // ASCII bytes are classified directly without UTF-8 decoding. Example: "Don't stop" gives
        // the words "don", "t" and "stop".
        if (bytes[i] < 0x80) {
            // No ASCII character is a mark, and only letters and digits are letters or numbers.
            const uint8_t c = bytes[i];
            inWord = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            ++i;
        } else {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            // Invalid UTF-8 decodes negative and is treated as U+FFFD, a symbol, so it ends any
            // current word.
            if (c < 0) c = 0xFFFD;
            const uint32_t category = U_GET_GC_MASK(c);
            // U+200D (zero width joiner) counts as a mark so joined sequences are not split. A
            // mark leaves inWord as it was: after a letter it is appended to the word, and after
            // anything else it starts none.
            const bool mark = (category & U_GC_M_MASK) != 0 || c == 0x200D;
            if (!mark) inWord = (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
        }
        if (inWord) {
            word.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // Sorted and deduplicated so jaccardOfSets() can merge the two sets in one pass.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

double jaccardOfSets(const WordSet& first, const WordSet& second) {
    // Two empty sets give 0, not 1, so two blank messages are never counted as similar; otherwise
    // `all` is at least 1.
    if (first.empty() && second.empty()) return 0;
    std::size_t shared = 0;
    // Merge walk over two sorted sets: equal words advance both sides and count once as shared.
    for (auto a = first.begin(), b = second.begin(); a != first.end() && b != second.end();) {
        const int order = a->compare(*b);
        if (order == 0) ++shared;
        if (order <= 0) ++a;
        if (order >= 0) ++b;
    }
    const std::size_t all = first.size() + second.size() - shared;
    // Example: "fix the login bug" against "fix the login bug please" shares 4 of 5 distinct
    // words, giving 0.8.
    return static_cast<double>(shared) / static_cast<double>(all);
}

// Each cleaned user message against the next three; each word set is made once.
std::int64_t checkRepeatedPrompts(const std::vector<std::string>& cleaned, Counters& counters) {
    // Each cleaned user message gets one word set, including blank ones, so they still take up
    // places in the three-message window.
    std::vector<WordSet> words;
    words.reserve(cleaned.size());
    for (const std::string& text : cleaned) words.push_back(wordSet(text));
    std::int64_t added = 0;
    for (std::size_t a = 0; a < words.size(); ++a) {
        for (std::size_t b = a + 1; b < words.size() && b <= a + kComparedFollowers; ++b) {
            // Each qualifying pair adds 1 to the last counter and 2 to the error score, so one
            // message similar to all three followers adds 6.
            if (jaccardOfSets(words[a], words[b]) > kSimilarityThreshold) {
                ++counters.back();
                added += kRepeatScore;
            }
        }
    }
    return added;
}

// "<name> (<count>x)" for the strongest signals; ties keep the signal table's order.
std::vector<std::string> topSignals(const Counters& counters) {
    // Only signals that fired are reported, so at most three entries, possibly none.
    std::vector<std::size_t> fired;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        if (counters[i] > 0) fired.push_back(i);
    }
    // Stable, so equal counts keep table order with the repeated-prompt counter after every
    // kSignals entry.
    std::stable_sort(fired.begin(), fired.end(),
                     [&](std::size_t a, std::size_t b) { return counters[a] > counters[b]; });
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < fired.size() && i < kTopSignalCount; ++i) {
        const std::size_t signal = fired[i];
        const std::string_view name =
            signal < kSignals.size() ? kSignals[signal].name : kRepeatedPromptsSignal;
        entries.push_back(std::string(name) + " (" + std::to_string(counters[signal]) + "x)");
    }
    return entries;
}

}  // namespace

bool isFlagged(const ConversationQualityScore& score) {
    // Either score alone reaching flagThreshold flags the conversation; the total is not
    // consulted.
    return score.frustrationScore >= flagThreshold || score.errorScore >= flagThreshold;
}

double jaccardSimilarity(std::string_view a, std::string_view b) {
    return jaccardOfSets(wordSet(a), wordSet(b));
}

std::string stripInjectedContent(std::string_view text) {
    std::string result(text);
    // Each tag pair is removed in its own pass over the result of the previous pass.
    for (const auto& [open, close] : kInjectedBlocks) {
        std::string stripped;
        std::size_t from = 0;
        while (true) {
            // Removes each block from its open tag through the first close tag after it, tags
            // included: "a<x>b</x>c" becomes "ac".
            const std::size_t start = result.find(open, from);
            const std::size_t end =
                start == std::string::npos ? start : result.find(close, start + open.size());
            // An open tag with no close after it ends the scan, and it and everything after it are
            // kept unchanged.
            if (end == std::string::npos) break;
            stripped.append(result, from, start - from);
            from = end + close.size();
        }
        stripped.append(result, from, std::string::npos);
        result = std::move(stripped);
    }
    return result;
}

ConversationQualityScore score(const ConversationRecord& conversation,
                               const std::vector<MessageRecord>& messages) {
    std::vector<const MessageRecord*> sorted;
    sorted.reserve(messages.size());
    for (const MessageRecord& message : messages) sorted.push_back(&message);
    // Stable, so messages sharing an ordinal keep their given order, and that order decides which
    // one counts as "after" the assistant.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MessageRecord* a, const MessageRecord* b) { return a->ordinal < b->ordinal; });

    std::vector<std::string> cleaned;  // of each user message
    std::int64_t frustration = 0, error = 0;
    Counters counters{};
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->role != ConversationRole::user) continue;
        // Pushed before the blank check, so blank user messages still count in userMessageCount
        // and in the repeated-prompt comparison.
        cleaned.push_back(stripInjectedContent(sorted[i]->text));
        // The view is into cleaned.back() and is used only before the next push_back, which may
        // reallocate the vector.
        const MessageContext context(cleaned.back(),
                                     i > 0 && sorted[i - 1]->role == ConversationRole::assistant);
        // A message that is empty after trimming is skipped by every signal.
        if (context.isBlank()) continue;
        for (std::size_t signal = 0; signal < kSignals.size(); ++signal) {
            const std::int64_t added = check(signal, context, counters);
            (kSignals[signal].score == Score::frustration ? frustration : error) += added;
        }
    }
    // Runs after the loop because it needs every cleaned message, and it always adds to the error
    // score.
    error += checkRepeatedPrompts(cleaned, counters);

    ConversationQualityScore result;
    result.conversationID = conversation.stableID;
    result.conversationTitle = conversation.title;
    result.sourceKind = conversation.sourceKind;
    result.projectPath = conversation.projectPath;
    result.frustrationScore = frustration;
    result.errorScore = error;
    result.userMessageCount = static_cast<std::int64_t>(cleaned.size());
    // The total is the plain sum of both scores, repeated prompts included.
    result.totalScore = frustration + error;
    result.topSignals = topSignals(counters);
    return result;
}

}  // namespace tolva::ConversationQualityScorer
