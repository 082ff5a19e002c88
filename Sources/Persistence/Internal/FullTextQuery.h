#pragma once
// Turns the user's search text into an FTS5 match expression. Internal to Persistence.
#include <optional>
#include <string>
#include <string_view>

namespace tolva::FullTextQuery {

// Splits the text at white space; removes every double quote from each word and trims punctuation
// from its ends; drops words left without any letter, number or private-use character (the only
// characters the full-text index holds, so such a word could never match and would empty the
// search). Each remaining word becomes a quoted prefix phrase ("word"*), joined with " AND " in
// text order. Absent when no word is left. The result is always well-formed: operators the user
// typed are searched as words.
std::optional<std::string> makeFTSQuery(std::string_view searchText);

}  // namespace tolva::FullTextQuery
