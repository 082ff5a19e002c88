#include "Persistence/FullTextQuery.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "Platform/UnicodeText.h"

namespace tolva::FullTextQuery {
namespace {

// One code point of a word with the byte range it came from.
struct CodePoint {
    UChar32 value;
    std::size_t begin;
    std::size_t end;
};

std::vector<CodePoint> codePoints(std::string_view text) {
    std::vector<CodePoint> result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        result.push_back({c < 0 ? 0xFFFD : c, static_cast<std::size_t>(start), static_cast<std::size_t>(i)});
    }
    return result;
}

bool isPunctuation(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; }

// The characters the full-text tokenizer indexes: letters, numbers and private-use characters.
bool isIndexed(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_CO_MASK)) != 0; }

// The word without double quotes and without punctuation at its ends; empty when nothing indexable
// is left.
std::string searchableWord(const std::vector<CodePoint>& word, std::string_view text) {
    std::vector<CodePoint> kept;
    for (const auto& c : word) {
        if (c.value != '"') kept.push_back(c);
    }
    std::size_t first = 0, last = kept.size();
    while (first < last && isPunctuation(kept[first].value)) ++first;
    while (last > first && isPunctuation(kept[last - 1].value)) --last;
    std::string result;
    bool indexable = false;
    for (std::size_t i = first; i < last; ++i) {
        result.append(text.substr(kept[i].begin, kept[i].end - kept[i].begin));
        indexable = indexable || isIndexed(kept[i].value);
    }
    return indexable ? result : std::string();
}

}  // namespace

std::optional<std::string> makeFTSQuery(std::string_view searchText) {
    std::string expression;
    std::vector<CodePoint> word;
    auto finishWord = [&] {
        std::string searchable = searchableWord(word, searchText);
        word.clear();
        if (searchable.empty()) return;
        if (!expression.empty()) expression += " AND ";
        expression += "\"" + searchable + "\"*";
    };
    for (const auto& c : codePoints(searchText)) {
        if (text::isWhitespaceOrNewline(static_cast<char32_t>(c.value))) {
            finishWord();
        } else {
            word.push_back(c);
        }
    }
    finishWord();
    if (expression.empty()) return std::nullopt;
    return expression;
}

}  // namespace tolva::FullTextQuery
