#include "Persistence/Internal/FullTextQuery.h"

#include "Platform/Regex.h"

namespace tolva::FullTextQuery {
namespace {

// Runs of anything but white space and newlines (Zs, tab, U+000A–U+000D, U+0085, U+2028, U+2029).
const Regex& words() {
    static const Regex regex(R"([^\p{Zs}\t\n\x{0B}\f\r\x{85}\x{2028}\x{2029}]+)");
    return regex;
}

const Regex& edgePunctuation() {
    static const Regex regex(R"(^\p{P}+|\p{P}+$)");
    return regex;
}

// The characters the full-text tokenizer indexes: letters, numbers and private-use characters.
const Regex& indexedCharacter() {
    static const Regex regex(R"([\p{L}\p{N}\p{Co}])");
    return regex;
}

std::string withoutDoubleQuotes(std::string word) {
    std::erase(word, '"');
    return word;
}

}  // namespace

std::optional<std::string> makeFTSQuery(std::string_view searchText) {
    std::string expression;
    for (const auto& match : words().allMatches(searchText)) {
        std::string word = edgePunctuation().replaceAll(withoutDoubleQuotes(*match.group(0)), "");
        if (!indexedCharacter().search(word)) continue;
        if (!expression.empty()) expression += " AND ";
        expression += "\"" + word + "\"*";
    }
    if (expression.empty()) return std::nullopt;
    return expression;
}

}  // namespace tolva::FullTextQuery
