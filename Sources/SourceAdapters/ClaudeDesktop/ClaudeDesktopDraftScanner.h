#pragma once
// The chat drafts in the raw bytes of the Claude desktop application's IndexedDB LevelDB files.
//
// Finds exactly the matches of `pattern` (ICU, "." matching line ends) in the bytes read as UTF-8
// (each invalid sequence one U+FFFD) with every NUL removed, which turns UTF-16 text of ASCII
// characters into that text. ICU's lazy gaps make that search quadratic on draft keys with no later
// "text" field; this scanner reads each byte once. Its groups come out as ICU's would: an id, the
// draft text (the whole JSON string, its escapes as written, so an escaped quote stays in it), the
// update time's digits.
//
// Why one pass suffices: once a draft key has been read, the pattern can only match with the first
// "text" field after the id, the first quote after that which no escape takes (a backslash and the
// character after it go together) and the first update time after that quote (the id's characters
// cannot begin a key or field), and if any of these is missing, every later key lacks it too: the
// first failure ends the search. A string left open to the end holds no later "text" field, since
// the quote after "text" would have closed it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

class ClaudeDesktopDraftScanner {
public:
    static constexpr std::string_view pattern =
        R"re(store:chat-draft:([A-Za-z0-9_\-]+).*?"text":"((?:[^"\\]|\\.)*)".*?"updatedAt":([0-9]{10,13}))re";

    struct Match {
        std::string id;
        std::string text;
        std::string updatedAt;  // 10 to 13 digits
        bool operator==(const Match&) const = default;
    };

    ClaudeDesktopDraftScanner();

    // More bytes of the file, in order.
    void feed(std::string_view bytes);
    // Ends the bytes; every match, in order.
    std::vector<Match> finish();

    // The matches in bytes given whole.
    static std::vector<Match> scan(std::string_view bytes);

private:
    // A literal found one character at a time (Knuth–Morris–Pratt).
    class Literal {
    public:
        explicit Literal(std::string_view text);
        // Does `c` complete the literal? It then starts over.
        bool step(char c);
        void reset() { matched_ = 0; }
        bool atStart() const { return matched_ == 0; }

    private:
        std::string_view text_;
        std::vector<std::size_t> border_;  // longest proper border of each prefix
        std::size_t matched_ = 0;
    };

    enum class State { key, id, textKey, text, updatedKey, digits };

    std::size_t skipAhead(std::string_view bytes, std::size_t at);
    void step(char c);
    void startKeySearch(char c);
    void emit();

    State state_ = State::key;
    Literal key_;
    Literal textKey_;
    Literal updatedKey_;
    std::string id_;
    std::string text_;      // raw bytes, NULs and invalid sequences included
    bool escaped_ = false;  // the text's last character is a backslash that escapes the next
    std::string digits_;
    std::vector<Match> matches_;
};

}  // namespace tolva
