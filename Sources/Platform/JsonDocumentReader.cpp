#include "Platform/Internal/JsonDocumentReader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "Platform/Internal/JsonStringBody.h"

namespace tolva {
namespace {

using namespace jsontext;

// Bytes a string holds as they are written: printable ASCII other than the quote and backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

bool JsonDocumentReader::object(Json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++at_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    if (!skipSpace()) return false;
    if (text_[at_] == '}') {
        ++at_;
        return true;
    }
    for (;;) {
        std::string key;
        if (text_[at_] != '"' || !string(key) || !skipSpace() || text_[at_] != ':') return false;
        ++at_;
        // A key given twice keeps its last value, as with the parser.
        if (!skipSpace() || !value(members[std::move(key)], depth) || !skipSpace()) return false;
        const char next = text_[at_++];
        if (next == '}') return true;
        if (next != ',' || !skipSpace()) return false;
    }
}

bool JsonDocumentReader::array(Json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++at_;
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    if (!skipSpace()) return false;
    if (text_[at_] == ']') {
        ++at_;
        return true;
    }
    for (;;) {
        if (!value(elements.emplace_back(), depth) || !skipSpace()) return false;
        const char next = text_[at_++];
        if (next == ']') return true;
        if (next != ',' || !skipSpace()) return false;
    }
}

bool JsonDocumentReader::string(std::string& out) {
    const std::size_t begin = ++at_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t plainEnd = begin;
    while (plainEnd < text_.size() && kPlainStringBytes[bytes[plainEnd]]) ++plainEnd;
    if (plainEnd < text_.size() && text_[plainEnd] == '"') {
        out.assign(text_.data() + begin, plainEnd - begin);
        at_ = plainEnd + 1;
        return true;
    }
    // Its closing quote: the first one no backslash escapes.
    std::size_t end = plainEnd;
    while (end < text_.size() && text_[end] != '"') end += text_[end] == '\\' ? 2 : 1;
    if (end >= text_.size()) return false;
    const std::string_view raw = text_.substr(begin, end - begin);
    at_ = end + 1;
    // Made at its exact size, as the parser makes its strings: the records keep these texts.
    const auto length = decodedJsonStringLength(raw);
    if (!length) return false;
    out = decodedJsonString(raw, *length);
    return true;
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
