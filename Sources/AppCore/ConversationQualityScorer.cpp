#include "AppCore/ConversationQualityScorer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "Platform/Error.h"
#include "Platform/Regex.h"
#include "Platform/UnicodeText.h"

namespace tolva::ConversationQualityScorer {
namespace {

enum class Score { frustration, error };

// How a signal turns n matches into score and counter.
enum class Rule {
    perMatch,            // n > 0: multiplier × n to the score, n to the counter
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
};

constexpr std::size_t kShortResponseLimit = 19;
constexpr std::size_t kShortQuestionLimit = 79;
constexpr std::size_t kComparedFollowers = 3;
constexpr double kSimilarityThreshold = 0.6;
constexpr std::int64_t kRepeatScore = 2;
constexpr std::int64_t kMaxAllCaps = 4;
constexpr std::size_t kTopSignalCount = 3;

constexpr std::array<Signal, 12> kSignals = {{
    {"Explicit frustration",
     R"((?i)\b(this is wrong|that's wrong|that is wrong|you're wrong|this doesn't work|that doesn't work|this is broken|you broke)\b)",
     Score::frustration, Rule::perMatch, 3},
    {"Correction markers",
     R"((?im)^(no[,.]?\s|actually[,.]?\s|I said\b|I already\b|I told you\b|as I said\b|like I said\b|I meant\b|I specifically\b))",
     Score::frustration, Rule::perMatch, 2},
    {R"("You keep/always/never")", R"((?i)\byou (keep|always|never|still|again)\b)", Score::frustration,
     Rule::perMatch, 3},
    {"Stop/undo commands", R"((?im)^(stop|undo|revert|go back|roll back|don't do that|cancel)\b)",
     Score::frustration, Rule::perMatch, 2},
    {"ALL CAPS", R"(\b[A-Z]{3,}\b)", Score::frustration, Rule::allCaps, 1},
    {"Excessive punctuation", R"([?!]{2,}|\.{3,})", Score::frustration, Rule::perMatch, 1},
    {"Short frustrated response", R"((?im)^(no|wrong|nope|not that|try again|still wrong|again)$?)",
     Score::frustration, Rule::shortAfterAnswer, 3},
    {"Bewildered questions", R"((?i)(why did you|what are you|did you even|how is that|that makes no sense))",
     Score::frustration, Rule::questionAfterAnswer, 2},
    {"Direct correction",
     R"((?i)(that's not what I asked|that's not right|the correct .{1,30} is|it should be|you should have|the answer is|the right .{1,30} is))",
     Score::error, Rule::perMatch, 3},
    {"Retry requests",
     R"((?i)(try again|redo\b|do it again|one more time|let's try|start over|from scratch))", Score::error,
     Rule::perMatch, 2},
    {"Code/output rejection",
     R"((?i)(that code .{0,20}(wrong|broken|doesn't)|the output is wrong|this gives.{0,20}error|doesn't compile|doesn't run|syntax error|runtime error))",
     Score::error, Rule::perMatch, 3},
    {"Contradicting", R"((?im)^(no,|nope\b|wrong\b|incorrect\b|that's incorrect))", Score::error,
     Rule::perMatch, 2},
}};
constexpr std::string_view kRepeatedPromptsSignal = "Repeated similar prompts";

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kInjectedBlocks = {{
    {"<system-reminder>", "</system-reminder>"},
    {"<command-name>", "</command-name>"},
    {"<claudeMd>", "</claudeMd>"},
}};

// The signal patterns, compiled once; a pattern that does not compile matches nothing.
const std::array<std::unique_ptr<Regex>, kSignals.size()>& compiledSignals() {
    static const auto compiled = [] {
        std::array<std::unique_ptr<Regex>, kSignals.size()> patterns;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            try {
                patterns[i] = std::make_unique<Regex>(kSignals[i].pattern);
            } catch (const Error&) {
            }
        }
        return patterns;
    }();
    return compiled;
}

std::int64_t matchCount(std::size_t signal, std::string_view text) {
    const auto& pattern = compiledSignals()[signal];
    return pattern ? static_cast<std::int64_t>(pattern->allMatches(text).size()) : 0;
}

// Signal counters in the order of kSignals, the repeated-prompt counter last.
using Counters = std::array<std::int64_t, kSignals.size() + 1>;

struct MessageContext {
    std::string_view cleaned;
    std::string_view trimmed;
    bool afterAssistant;
};

// What one signal adds to its score for one message, recording its counter.
std::int64_t check(std::size_t index, const MessageContext& message, Counters& counters) {
    const Signal& signal = kSignals[index];
    std::int64_t n = 0;
    switch (signal.rule) {
        case Rule::perMatch:
        case Rule::allCaps:
            n = matchCount(index, message.cleaned);
            break;
        case Rule::shortAfterAnswer:
            if (message.afterAssistant && text::graphemeCount(message.trimmed) <= kShortResponseLimit) {
                n = matchCount(index, message.trimmed);
            }
            break;
        case Rule::questionAfterAnswer:
            if (message.afterAssistant && text::graphemeCount(message.trimmed) <= kShortQuestionLimit &&
                text::suffixGraphemes(message.trimmed, 1) == "?") {
                n = matchCount(index, message.trimmed);
            }
            break;
    }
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

std::int64_t checkRepeatedPrompts(const std::vector<const MessageRecord*>& userMessages, Counters& counters) {
    std::vector<std::string> cleaned;
    cleaned.reserve(userMessages.size());
    for (const MessageRecord* message : userMessages) cleaned.push_back(stripInjectedContent(message->text));
    std::int64_t added = 0;
    for (std::size_t a = 0; a < cleaned.size(); ++a) {
        for (std::size_t b = a + 1; b < cleaned.size() && b <= a + kComparedFollowers; ++b) {
            if (jaccardSimilarity(cleaned[a], cleaned[b]) > kSimilarityThreshold) {
                ++counters.back();
                added += kRepeatScore;
            }
        }
    }
    return added;
}

// "<name> (<count>x)" for the strongest signals; ties keep the signal table's order.
std::vector<std::string> topSignals(const Counters& counters) {
    std::vector<std::size_t> fired;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        if (counters[i] > 0) fired.push_back(i);
    }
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

// The set of words of a text: maximal runs of letters and numbers, lower-cased. A combining mark
// stays with the character before it, as it does in a user-perceived character.
std::set<std::string> wordSet(std::string_view text) {
    const std::string lower = text::lowercased(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    std::set<std::string> words;
    std::string word;
    bool inWord = false;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        const bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 || c == 0x200D;
        const bool wordCharacter = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
        if (!mark) inWord = wordCharacter;
        if (inWord) {
            word.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        } else if (!word.empty()) {
            words.insert(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.insert(std::move(word));
    return words;
}

}  // namespace

bool isFlagged(const ConversationQualityScore& score) {
    return score.frustrationScore >= flagThreshold || score.errorScore >= flagThreshold;
}

double jaccardSimilarity(std::string_view a, std::string_view b) {
    const std::set<std::string> first = wordSet(a), second = wordSet(b);
    if (first.empty() && second.empty()) return 0;
    std::size_t shared = 0;
    for (const std::string& word : first) shared += second.count(word);
    const std::size_t all = first.size() + second.size() - shared;
    return static_cast<double>(shared) / static_cast<double>(all);
}

std::string stripInjectedContent(std::string_view text) {
    std::string result(text);
    for (const auto& [open, close] : kInjectedBlocks) {
        std::string stripped;
        std::size_t from = 0;
        while (true) {
            const std::size_t start = result.find(open, from);
            const std::size_t end =
                start == std::string::npos ? start : result.find(close, start + open.size());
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
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MessageRecord* a, const MessageRecord* b) { return a->ordinal < b->ordinal; });

    std::vector<const MessageRecord*> userMessages;
    std::int64_t frustration = 0, error = 0;
    Counters counters{};
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->role != ConversationRole::user) continue;
        userMessages.push_back(sorted[i]);
        const std::string cleaned = stripInjectedContent(sorted[i]->text);
        const std::string trimmed = text::trimmed(cleaned);
        if (trimmed.empty()) continue;
        const MessageContext context{cleaned, trimmed,
                                     i > 0 && sorted[i - 1]->role == ConversationRole::assistant};
        for (std::size_t signal = 0; signal < kSignals.size(); ++signal) {
            const std::int64_t added = check(signal, context, counters);
            (kSignals[signal].score == Score::frustration ? frustration : error) += added;
        }
    }
    error += checkRepeatedPrompts(userMessages, counters);

    ConversationQualityScore result;
    result.conversationID = conversation.stableID;
    result.conversationTitle = conversation.title;
    result.sourceKind = conversation.sourceKind;
    result.projectPath = conversation.projectPath;
    result.frustrationScore = frustration;
    result.errorScore = error;
    result.userMessageCount = static_cast<std::int64_t>(userMessages.size());
    result.totalScore = frustration + error;
    result.topSignals = topSignals(counters);
    return result;
}

}  // namespace tolva::ConversationQualityScorer
