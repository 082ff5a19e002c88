#pragma once
// A quick reader for the JSON texts an import reads by the hundred thousand. What is plainly JSON it
// reads into the very value the full parser makes of it, types and all; everything else it leaves
// to that parser: text the parser refuses, and text the parser reads by rules of its own (a
// byte-order mark, integers past 64 bits, numbers that round to zero or to infinity, nesting past
// kMaxJsonDepth). So it never decides otherwise than the parser would, and where it decides it
// reads each byte once, with no token copied on the way.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json.h"

namespace tolva {

class JsonDocumentReader {
public:
    // The value of `text` (any JSON value), or absent when the full parser must decide.
    static std::optional<Json> read(std::string_view text);

private:
    explicit JsonDocumentReader(std::string_view text) : text_(text) {}

    // Each reads the value at the reading position into `out` and moves past it; false where the
    // full parser must decide. `depth` counts the containers around the value.
    bool value(Json& out, int depth);
    bool object(Json& out, int depth);
    // The members or elements of the container that opens at the reading position, each read by
    // `element` (false where the full parser must decide), up to the `close` bracket.
    template <class Element>
    bool container(int depth, char close, Element element);
    bool array(Json& out, int depth);
    bool string(std::string& out);
    bool number(Json& out);
    bool literal(std::string_view word);
    // Moves past JSON white space; true when something other than the end follows.
    bool skipSpace();

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace tolva
