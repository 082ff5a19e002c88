#pragma once
// Regular expressions with ICU syntax and semantics (inline flags, look-around, lazy repetition,
// Unicode classes). A Regex compiles its pattern once and may be shared between threads; every
// call makes its own matcher over a text it keeps alive for the duration of the call.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool dotMatchesLineSeparators = false;
        bool anchorsMatchLines = false;
    };

    // One match: group 0 is the whole match. A group that did not take part is absent.
    // Offsets are byte offsets into the UTF-8 text given to the call.
    struct Match {
        std::vector<std::optional<std::string>> groups;
        std::vector<std::size_t> starts;  // npos for a group that did not take part
        std::vector<std::size_t> ends;
        const std::optional<std::string>& group(std::size_t i) const { return groups.at(i); }
    };

    // Throws tolva::Error when the pattern does not compile.
    explicit Regex(std::string_view pattern, Options options = {});
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Every non-overlapping match, left to right.
    std::vector<Match> allMatches(std::string_view text) const;
    std::optional<Match> firstMatch(std::string_view text) const;
    // Does the pattern match somewhere in the text?
    bool search(std::string_view text) const;
    // Does the pattern match the whole text?
    bool matchesWhole(std::string_view text) const;
    // Every match replaced; the replacement uses ICU's "$1" group syntax.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolva
