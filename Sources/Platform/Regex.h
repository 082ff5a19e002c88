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
    // Offsets are byte offsets into the UTF-8 text given to the call, and a group's text is that
    // slice of it (each invalid UTF-8 sequence is matched as one U+FFFD).
    struct Match {
        std::vector<std::optional<std::string>> groups;
        std::vector<std::size_t> starts;  // npos for a group that did not take part
        std::vector<std::size_t> ends;
        const std::optional<std::string>& group(std::size_t i) const { return groups.at(i); }
    };

    // Throws tolva::Error when the pattern does not compile. (Two constructors rather than a
    // defaulted `Options` argument: GCC rejects `= {}` for a nested type with member initializers.)
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // A text converted once for scans by several patterns: a call given the UTF-8 text converts it
    // anew each time. Keeps no reference to the text.
    class Subject {
    public:
        explicit Subject(std::string_view text);
        ~Subject();
        Subject(Subject&&) noexcept;
        Subject& operator=(Subject&&) noexcept;

    private:
        friend class Regex;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // Every non-overlapping match, left to right. A scan that exhausts ICU's backtracking memory
    // ends there as if nothing further matched. Each call converts the text to UTF-16 once.
    std::vector<Match> allMatches(std::string_view text) const;
    // How many matches allMatches would give, without making them.
    std::size_t countMatches(const Subject& text) const;
    std::optional<Match> firstMatch(std::string_view text) const;
    // Does the pattern match somewhere in the text?
    bool search(std::string_view text) const;
    // Does the pattern match the whole text?
    bool matchesWhole(std::string_view text) const;
    // Every match replaced; the replacement uses ICU's "$1" group syntax (throws tolva::Error for a
    // reference to a group the pattern lacks). The result is well-formed UTF-8.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolva
