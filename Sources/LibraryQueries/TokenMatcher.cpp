#include "LibraryQueries/Internal/TokenMatcher.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "LibraryQueries/Internal/QueryOrderings.h"

namespace tolva {
namespace {

// Up to this many distinct tokens, a search for each on its own (std::string_view::find, which
// skips ahead with memchr) beats one byte-at-a-time pass of the automaton.
constexpr std::size_t kMostTokensSearchedEach = 3;

std::size_t nonOverlapping(std::string_view text, std::string_view token) {
    std::size_t count = 0;
    for (std::size_t at = text.find(token); at != std::string_view::npos;
         at = text.find(token, at + token.size())) {
        ++count;
    }
    return count;
}

}  // namespace

TokenMatcher::TokenMatcher(std::vector<std::string> tokens, Method method) : tokens_(std::move(tokens)) {
    std::unordered_map<std::string_view, std::size_t> indexOf;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        allASCII_ = allASCII_ && QueryOrderings::isASCII(tokens_[i]);
        if (tokens_[i].empty()) continue;
        auto [found, isNew] = indexOf.try_emplace(tokens_[i], patterns_.size());
        if (isNew) patterns_.push_back({tokens_[i], 0, i});
        ++patterns_[found->second].multiplicity;
    }
    useAutomaton_ = method == Method::automaton ||
                    (method == Method::automatic && patterns_.size() > kMostTokensSearchedEach);
    if (useAutomaton_) buildAutomaton();
}

void TokenMatcher::buildAutomaton() {
    for (const Pattern& pattern : patterns_) {
        for (char c : pattern.text) {
            auto& cls = classOf_[static_cast<unsigned char>(c)];
            if (cls == 0) cls = static_cast<std::uint16_t>(classes_++);
        }
    }
    // The trie, its missing edges -1 for now.
    next_.assign(classes_, -1);
    pattern_.assign(1, -1);
    for (std::size_t p = 0; p < patterns_.size(); ++p) {
        std::size_t state = 0;
        for (char c : patterns_[p].text) {
            std::int32_t& edge = next_[state * classes_ + classOf_[static_cast<unsigned char>(c)]];
            if (edge < 0) {
                edge = static_cast<std::int32_t>(pattern_.size());
                pattern_.push_back(-1);
                next_.resize(next_.size() + classes_, -1);
            }
            state =
                static_cast<std::size_t>(next_[state * classes_ + classOf_[static_cast<unsigned char>(c)]]);
        }
        pattern_[state] = static_cast<std::int32_t>(p);
    }
    // Breadth first: each state's failure state is complete before its children need it, so a
    // missing edge takes the failure state's.
    const std::size_t states = pattern_.size();
    std::vector<std::int32_t> failure(states, 0);
    output_.assign(states, -1);
    std::deque<std::size_t> queue;
    for (std::size_t c = 0; c < classes_; ++c) {
        std::int32_t& edge = next_[c];
        if (edge < 0) {
            edge = 0;
        } else {
            queue.push_back(static_cast<std::size_t>(edge));
        }
    }
    while (!queue.empty()) {
        const std::size_t state = queue.front();
        queue.pop_front();
        const auto fail = static_cast<std::size_t>(failure[state]);
        output_[state] = pattern_[fail] >= 0 ? static_cast<std::int32_t>(fail) : output_[fail];
        for (std::size_t c = 0; c < classes_; ++c) {
            std::int32_t& edge = next_[state * classes_ + c];
            const std::int32_t fallback = next_[fail * classes_ + c];
            if (edge < 0) {
                edge = fallback;
            } else {
                failure[static_cast<std::size_t>(edge)] = fallback;
                queue.push_back(static_cast<std::size_t>(edge));
            }
        }
    }
}

template <class Found>
void TokenMatcher::scan(std::string_view text, Found&& found) const {
    std::size_t state = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = text.size(); i < n; ++i) {
        state = static_cast<std::size_t>(next_[state * classes_ + classOf_[bytes[i]]]);
        std::int32_t ending = pattern_[state] >= 0 ? static_cast<std::int32_t>(state) : output_[state];
        for (; ending >= 0; ending = output_[static_cast<std::size_t>(ending)]) {
            const auto p = static_cast<std::size_t>(pattern_[static_cast<std::size_t>(ending)]);
            found(p, i + 1 - patterns_[p].text.size());
        }
    }
}

std::size_t TokenMatcher::occurrences(std::string_view text) const {
    std::size_t total = 0;
    if (!useAutomaton_) {
        for (const Pattern& pattern : patterns_)
            total += pattern.multiplicity * nonOverlapping(text, pattern.text);
        return total;
    }
    // Where each pattern's next counted occurrence may start; an occurrence overlapping the last
    // one counted is skipped, as a search from the left would. Per thread, reset lazily by
    // generation, so a text costs nothing for the patterns it does not hold.
    struct Scratch {
        std::vector<std::uint64_t> generation;
        std::vector<std::size_t> nextStart;
        std::uint64_t current = 0;
    };
    thread_local Scratch scratch;
    if (scratch.generation.size() < patterns_.size()) {
        scratch.generation.resize(patterns_.size(), 0);
        scratch.nextStart.resize(patterns_.size(), 0);
    }
    const std::uint64_t generation = ++scratch.current;
    scan(text, [&](std::size_t p, std::size_t start) {
        if (scratch.generation[p] != generation) {
            scratch.generation[p] = generation;
            scratch.nextStart[p] = 0;
        }
        if (start < scratch.nextStart[p]) return;
        scratch.nextStart[p] = start + patterns_[p].text.size();
        total += patterns_[p].multiplicity;
    });
    return total;
}

std::optional<TokenMatcher::Match> TokenMatcher::firstMatch(std::string_view text) const {
    std::optional<Match> best;
    if (!useAutomaton_) {
        // Patterns stand in the order of their first tokens.
        for (const Pattern& pattern : patterns_) {
            if (std::size_t at = text.find(pattern.text); at != std::string_view::npos)
                return Match{pattern.firstToken, at};
        }
        return best;
    }
    // A pattern's first report is its first occurrence: reports come in the order of their ends.
    scan(text, [&](std::size_t p, std::size_t start) {
        if (!best || patterns_[p].firstToken < best->token) best = Match{patterns_[p].firstToken, start};
    });
    return best;
}

}  // namespace tolva
