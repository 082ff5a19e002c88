// The local quality scorer over generated conversations: ten user messages each between assistant
// answers, of a few words to a few hundred, a few holding the phrases, capitals and punctuation
// the signals look for, some repeating the prompt before. The figure is user messages scored a
// second (items_per_second).
//
// Links: AppCore
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "AppCore/ConversationQualityScorer.h"

namespace {

using tolva::ConversationRecord;
using tolva::ConversationRole;
using tolva::MessageRecord;

// Each conversation alternates user and assistant messages, 2 × kUserMessages in all, so it holds
// exactly this many user messages; the throughput figure multiplies by this count too.
constexpr std::size_t kUserMessages = 10;

std::vector<std::vector<MessageRecord>> conversations(std::size_t count) {
    static constexpr std::array<const char*, 28> vocabulary = {
        "the",    "build",  "fails", "because", "function", "returns", "null",   "when", "config", "file",
        "is",     "please", "check", "tests",   "and",      "update",  "parser", "so",   "that",   "it",
        "errors", "café",   "naïve", "日本語",  "JSON",     "API",     "ok",     "done"};
    static constexpr std::array<const char*, 8> signals = {
        "this is wrong", "you keep breaking it", "No, ",          "WHY??",
        "try again",     "it should be",         "STOP THAT NOW", "doesn't compile"};
    // A fixed seed makes every run score the same conversations.
    std::mt19937 random(17);
    // Draws uniformly from 0 to bound − 1; bound must be positive, which every call here meets
    // with a constant or an array size.
    auto below = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    std::vector<std::vector<MessageRecord>> result(count);
    for (auto& messages : result) {
        std::string previous;
        for (std::size_t m = 0; m < 2 * kUserMessages; ++m) {
            MessageRecord message;
            message.ordinal = static_cast<std::int64_t>(m);
            message.role = m % 2 == 0 ? ConversationRole::user : ConversationRole::assistant;
            if (message.role == ConversationRole::user) {
                // About one user message in eight repeats the previous user message word for word;
                // the first never does, since previous starts empty.
                if (!previous.empty() && below(8) == 0) {
                    message.text = previous;
                } else {
                    // One message in four is long, 100 to 399 words; the rest hold 3 to 32.
                    const std::size_t words = below(4) == 0 ? 100 + below(300) : 3 + below(30);
                    for (std::size_t w = 0; w < words; ++w) {
                        // Roughly one gap in fourteen becomes a sentence break, so longer messages
                        // span several sentences.
                        if (w > 0) message.text += below(14) == 0 ? ".\n" : " ";
                        // About one word in forty is replaced by a whole signal phrase, so most
                        // short messages hold none.
                        message.text += below(40) == 0 ? signals[below(signals.size())]
                                                       : vocabulary[below(vocabulary.size())];
                    }
                }
                previous = message.text;
            } else {
                message.text = "Here is the change.";
            }
            messages.push_back(std::move(message));
        }
    }
    return result;
}

void ScoreConversations(benchmark::State& state) {
    // Built before the timed loop, so generation cost stays out of the figure.
    const auto all = conversations(2000);
    // One record with only stableID set serves every conversation.
    ConversationRecord conversation;
    conversation.stableID = "claude:benchmark";
    for (auto _ : state) {
        for (const auto& messages : all)
            benchmark::DoNotOptimize(tolva::ConversationQualityScorer::score(conversation, messages));
    }
    // items_per_second: user messages scored a second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(all.size() * kUserMessages));
}

BENCHMARK(ScoreConversations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
