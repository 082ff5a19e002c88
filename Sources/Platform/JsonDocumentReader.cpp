#include "Platform/Internal/JsonDocumentReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "Platform/Internal/JsonStringBody.h"

namespace tolva {
namespace {

using namespace jsontext;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct StringExtent {
    const char* close;   // the closing quote
    std::size_t length;  // of the text once its escapes are decoded
};

// Where the text of a string that goes on at `p` ends, and its decoded length: absent where it is
// not closed or an escape is cut short. Whatever else is wrong with it, decoding refuses.
std::optional<StringExtent> stringExtent(const char* p, const char* end) {
    const char* from = p;
    std::size_t shorter = 0;  // than its escaped text
    for (;;) {
        p = nextQuoteOrBackslash(p, end);
        if (p == end) return std::nullopt;
        if (*p == '"') return StringExtent{p, static_cast<std::size_t>(p - from) - shorter};
        if (end - p < 2) return std::nullopt;
        if (p[1] != 'u') {
            shorter += 1;
            p += 2;
            continue;
        }
        const std::string_view escape(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, 12)));
        const long unit = hexUnit(escape, 2);
        if (unit < 0) return std::nullopt;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const long low =
            high && escape.size() == 12 && escape[6] == '\\' && escape[7] == 'u' ? hexUnit(escape, 8) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            shorter += 12 - 4;
            p += 12;
        } else {
            shorter += 6 - codePointLength(static_cast<std::uint32_t>(unit));
            p += 6;
        }
    }
}

}  // namespace

std::optional<Json> JsonDocumentReader::read(std::string_view text) {
    JsonDocumentReader reader(text);
    Json value;
    if (!reader.skipSpace() || !reader.value(value, 0) || reader.skipSpace()) return std::nullopt;
    return value;
}

bool JsonDocumentReader::skipSpace() {
    while (at_ < text_.size() && isJsonSpace(text_[at_])) ++at_;
    return at_ < text_.size();
}

bool JsonDocumentReader::value(Json& out, int depth) {
    switch (text_[at_]) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text)) return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default:
            return number(out);
    }
}

template <class Element>
bool JsonDocumentReader::container(int depth, char close, Element element) {
    if (depth > kMaxJsonDepth) return false;
    ++at_;
    if (!skipSpace()) return false;
    if (text_[at_] == close) {
        ++at_;
        return true;
    }
    for (;;) {
        if (!element() || !skipSpace()) return false;
        const char next = text_[at_++];
        if (next == close) return true;
        if (next != ',' || !skipSpace()) return false;
    }
}

bool JsonDocumentReader::object(Json& out, int depth) {
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    return container(depth, '}', [&] {
        std::string key;
        if (text_[at_] != '"' || !string(key) || !skipSpace() || text_[at_] != ':') return false;
        ++at_;
        // A key given twice keeps its last value, as with the parser.
        return skipSpace() && value(members[std::move(key)], depth);
    });
}

bool JsonDocumentReader::array(Json& out, int depth) {
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    return container(depth, ']', [&] { return value(elements.emplace_back(), depth); });
}

bool JsonDocumentReader::string(std::string& out) {
    const char* begin = text_.data() + ++at_;
    const char* end = text_.data() + text_.size();
    const char* run = plainRunEnd(begin, end);
    if (run < end && *run == '"') {
        out.assign(begin, run);
        at_ = static_cast<std::size_t>(run + 1 - text_.data());
        return true;
    }
    const std::optional<StringExtent> rest = stringExtent(run, end);
    if (!rest) return false;
    at_ = static_cast<std::size_t>(rest->close + 1 - text_.data());
    // Made at its exact size, as the parser makes its strings: the records keep these texts.
    return decodeJsonString(std::string_view(begin, static_cast<std::size_t>(rest->close - begin)),
                            static_cast<std::size_t>(run - begin) + rest->length, out);
}

bool JsonDocumentReader::number(Json& out) {
    const std::size_t begin = at_;
    const auto digits = [&] {
        const std::size_t first = at_;
        while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
        return at_ > first;
    };
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ == text_.size() || !isDigit(text_[at_])) return false;
    if (text_[at_] == '0') {
        ++at_;
    } else {
        digits();
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        if (!digits()) return false;
        integral = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        if (!digits()) return false;
        integral = false;
    }
    const char* first = text_.data() + begin;
    const char* last = text_.data() + at_;
    // The parser's types: a whole number with a sign is signed, one without unsigned ("-0" too is a
    // signed 0), any other a double; numbers out of these ranges it reads its own way.
    const auto readAs = [&](auto number) {
        const auto [end, problem] = std::from_chars(first, last, number);
        if (problem != std::errc() || end != last) return false;
        out = number;
        return true;
    };
    if (!integral) return readAs(0.0);
    return negative ? readAs(std::int64_t{0}) : readAs(std::uint64_t{0});
}

bool JsonDocumentReader::literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
}

}  // namespace tolva
