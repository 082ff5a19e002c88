#pragma once
// Text that reads like what coding assistants and their users write: requests, answers with
// Markdown, reasoning, source code and the long outputs of tools (build logs, test runs, search
// hits, listings, file contents, diffs). Built from fixed word lists by a seeded random source, so
// the same source always gives the same text. A little of it is not ASCII.
#include <cstddef>
#include <string>
#include <string_view>

#include "SyntheticRandom.h"

namespace tolva::bench {

class SyntheticText {
public:
    // A word that appears in roughly one sentence in four thousand: a search with few hits.
    static constexpr std::string_view kRareWord = "zephyrine";
    // A word that appears in roughly one sentence in twenty: a search with many hits.
    static constexpr std::string_view kCommonWord = "parser";

    explicit SyntheticText(SyntheticRandom& random) : random_(random) {}

    std::string prompt();
    std::string title();
    // About `bytes` long (whole lines or sentences, so a little more).
    std::string prose(std::size_t bytes);
    std::string reasoning(std::size_t bytes);
    std::string code(std::size_t bytes);
    std::string toolOutput(std::size_t bytes);
    // A source file as the read tools print it: numbered lines.
    std::string numberedFile(std::size_t bytes);
    static std::string numbered(std::string_view code);
    // Letters and digits, as in the tools' message and call identifiers.
    std::string alphanumeric(std::size_t length);
    // Cut to at most `bytes` without splitting a UTF-8 sequence.
    static std::string truncated(std::string_view text, std::size_t bytes);

    std::string identifier();
    std::string relativePath();
    std::string shellCommand();
    std::string projectName();

private:
    void appendSentence(std::string& out);
    void appendWords(std::string& out, std::size_t count);
    void appendCodeLine(std::string& out, int indent);
    std::string buildLog(std::size_t bytes);
    std::string testLog(std::size_t bytes);
    std::string searchHits(std::size_t bytes);
    std::string listing(std::size_t bytes);
    std::string diff(std::size_t bytes);

    SyntheticRandom& random_;
};

}  // namespace tolva::bench
