#pragma once
// What the tests of the cache adapters share.
#include <string>
#include <string_view>

namespace tolva::testing {

// ASCII text as a browser's IndexedDB stores it when it keeps two bytes a character (UTF-16LE).
inline std::string utf16(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace tolva::testing
