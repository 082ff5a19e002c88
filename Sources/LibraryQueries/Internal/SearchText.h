#pragma once
// How search matches words in text: tokens, scores and snippets. Matching ignores case (each code
// point lower-cased on its own) and compares canonically (composed and decomposed letters are the
// same); a token matches anywhere, also inside a longer word. Pure functions.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LibraryQueries/Internal/TokenMatcher.h"

namespace tolva::SearchText {

// The query split at white space (line breaks included), lower-cased, in query order; a word
// given twice is a token twice.
std::vector<std::string> tokens(std::string_view query);

// Lower-cased, canonically composed text, as tokens are; ASCII text takes a fast path.
std::string matchingForm(std::string_view text);

// The sum over the tokens of the number of non-overlapping occurrences of each token, counted
// from the left; 0 without tokens. All tokens are looked for in one pass over the text.
double score(const TokenMatcher& tokens, std::string_view text);

// The text around the first occurrence of the first token (in query order) that occurs at all:
// from 60 characters before it to 180 characters after it (characters being user-perceived
// characters), cut from the unchanged text and trimmed of white space. Without a match, the first
// 240 characters untrimmed; an empty text gives "".
std::string snippet(std::string_view text, const TokenMatcher& tokens);

// snippet() of texts joined by line feeds, reading only as many of them as it needs: `next` gives
// the texts in order (each valid until the next call), then std::nullopt as often as it is called.
std::string joinedSnippet(const std::function<std::optional<std::string_view>()>& next,
                          const TokenMatcher& tokens);

}  // namespace tolva::SearchText
