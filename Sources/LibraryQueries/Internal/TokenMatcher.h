#pragma once
// Every token of a search found in one pass over a text: an Aho–Corasick automaton over bytes, so
// that the cost of scoring a text does not grow with the number of words searched for. A search of
// a few tokens looks for each on its own instead (memchr-fast on a text), with the same results.
// Texts and tokens are compared byte for byte, both in matching form (SearchText). Immutable after
// construction: one matcher serves several threads at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

class TokenMatcher {
public:
    enum class Method {
        automatic,  // each token on its own for a few distinct tokens, else the automaton
        eachToken,
        automaton,
    };

    explicit TokenMatcher(std::vector<std::string> tokens, Method method = Method::automatic);

    const std::vector<std::string>& tokens() const { return tokens_; }
    bool empty() const { return tokens_.empty(); }
    // True when every token is ASCII.
    bool allASCII() const { return allASCII_; }

    // The sum over the tokens of the number of non-overlapping occurrences of each token in
    // `text`, counted from the left; a token given twice counts twice.
    std::size_t occurrences(std::string_view text) const;

    // The first token in query order that occurs in `text`, and the byte offset of its first
    // occurrence.
    struct Match {
        std::size_t token = 0;
        std::size_t at = 0;
    };
    std::optional<Match> firstMatch(std::string_view text) const;

private:
    struct Pattern {
        std::string text;
        std::size_t multiplicity = 0;  // how many tokens are this text
        std::size_t firstToken = 0;    // the lowest index of those tokens
    };

    void buildAutomaton();
    // Calls found(pattern, start) for every occurrence, overlapping ones included, in the order of
    // their ends.
    template <class Found>
    void scan(std::string_view text, Found&& found) const;

    std::vector<std::string> tokens_;
    std::vector<Pattern> patterns_;
    bool allASCII_ = true;
    bool useAutomaton_ = false;

    // The automaton: bytes mapped to classes (the bytes the patterns use, and one for all others),
    // a full transition table, the pattern each state ends (or -1), and the next state along the
    // failure links that ends one.
    std::uint16_t classOf_[256] = {};
    std::size_t classes_ = 1;
    std::vector<std::int32_t> next_;
    std::vector<std::int32_t> pattern_;
    std::vector<std::int32_t> output_;
};

}  // namespace tolva
