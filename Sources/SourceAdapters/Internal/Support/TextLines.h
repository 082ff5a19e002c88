#pragma once
// Line splitting shared by the adapter support's text operations (not for adapters themselves).
#include <string_view>
#include <vector>

namespace tolva::TextLines {

// The pieces of the text between line-end characters, each character a break of its own (so CR LF
// leaves an empty piece between); empty pieces are kept. The Unicode line ends NEL (U+0085), LS
// (U+2028) and PS (U+2029) always break; LF, VT, FF and CR only with `asciiLineEnds`.
std::vector<std::string_view> splitAtLineEnds(std::string_view text, bool asciiLineEnds);

}  // namespace tolva::TextLines
