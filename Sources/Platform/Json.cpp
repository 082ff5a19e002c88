/*
 * Parses and writes JSON on top of nlohmann-json. Parsing first tries JsonDocumentReader; when
 * that refuses the text, or a parser callback is wanted, the text goes to nlohmann's parser, but
 * only after nestingWithinCap has bounded its depth. In that parser's input, the bodies of long
 * string values are hidden by LongStringSkipper and decoded here at their exact size instead. The
 * writer is one template, appendValue, run over a std::string to write text or over CompactSize to
 * count its length. readsBackAsItself checks a value against the writer's rules, and the remaining
 * functions decode string bodies loosely or read typed object members.
 */
#include "Platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "Platform/Internal/JsonDocumentReader.h"
#include "Platform/Internal/JsonStringBody.h"

namespace tolva {
namespace {

using namespace jsontext;

// A long string value of a document: the places of its opening and closing quotes.
struct LongString {
    // The body is the text strictly between the two positions.
    std::size_t open, close;
};

// Deepest bracket nesting outside strings, stopping as soon as the cap is passed. For valid JSON
// this is exactly the nesting depth the parser will build; for invalid JSON the parser fails
// anyway, so the count only has to be exact on valid text. The strings of kLongStringBytes or more
// that are not keys are noted in `longStrings` on the way.
bool nestingWithinCap(std::string_view text, std::vector<LongString>* longStrings = nullptr) {
    int depth = 0;
    bool inString = false;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // The escaped character is stepped over, so an escaped quote never ends the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
                // i - opened counts the body plus the closing quote, so this holds for bodies of
                // kLongStringBytes bytes or more.
                if (longStrings && i - opened > kLongStringBytes) {
                    std::size_t next = i + 1;
                    while (next < text.size() && isJsonSpace(text[next])) ++next;
                    // A key is followed, after white space, by a colon; keys are not recorded.
                    if (next == text.size() || text[next] != ':') longStrings->push_back({opened, i});
                }
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                opened = i;
                break;
            case '[':
            case '{':
                // Returns at the first bracket past the cap: 512 nested arrays pass, 513 do not.
                if (++depth > kMaxJsonDepth) return false;
                break;
            case ']':
            case '}':
                // Can go below zero on invalid text, which the parser rejects anyway.
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

// The text as the parser is given it: each long string's body left out, so that it reads as an
// empty string. `pending` is the long string whose closing quote was the last character read, until
// its value is put in place; `position`, where the reading stands.
struct LongStringReading {
    std::string_view text;
    std::vector<LongString> strings;
    // One entry per entry of `strings`, at the same index.
    std::vector<std::size_t> lengths;  // decoded
    // Index of the next long string still to be skipped; strings are in text order, so one index
    // is enough.
    std::size_t next = 0;
    std::size_t position = 0;
    std::optional<std::size_t> pending;
};

class LongStringSkipper {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    LongStringSkipper() = default;
    LongStringSkipper(LongStringReading* reading, std::size_t position)
        : reading_(reading), position_(position) {}

    const char& operator*() const { return reading_->text[position_]; }
    LongStringSkipper& operator++() {
        LongStringReading& reading = *reading_;
        ++position_;
        // On stepping past a long string's opening quote, the iterator jumps straight to its
        // closing quote, so the parser reads an empty string. With open 5 and close 9000, the
        // character after position 5 is the quote at 9000.
        if (reading.next < reading.strings.size() && position_ == reading.strings[reading.next].open + 1) {
            position_ = reading.strings[reading.next].close;
            reading.pending = reading.next++;
        }
        // Shared with the parsing callback, which uses it to tell where the parser stands.
        reading.position = position_;
        return *this;
    }
    LongStringSkipper operator++(int) {
        LongStringSkipper before = *this;
        ++*this;
        return before;
    }
    // Only positions are compared; the end iterator stands at text.size().
    bool operator==(const LongStringSkipper& other) const { return position_ == other.position_; }

private:
    LongStringReading* reading_ = nullptr;
    std::size_t position_ = 0;
};

// The parser itself rejects invalid UTF-8, unpaired surrogate escapes, control characters in
// strings, trailing text and numbers that overflow to infinity. The long strings among
// `longStrings` that it would read are decoded here instead, each at its exact size, and put in
// place as the parser makes their values; the others are left to it.
Json parsedText(std::string_view text, const Json::parser_callback_t& filter,
                const std::vector<LongString>& longStrings) {
    LongStringReading reading;
    reading.text = text;
    for (const LongString& string : longStrings) {
        const auto length =
            decodedJsonStringLength(text.substr(string.open + 1, string.close - string.open - 1));
        // A body that does not decode is left whole to the parser, which then rejects or accepts
        // it on its own rules.
        if (!length) continue;
        reading.strings.push_back(string);
        reading.lengths.push_back(*length);
    }
    if (reading.strings.empty())
        return Json::parse(text.begin(), text.end(), filter, /*allow_exceptions=*/false);
    const Json::parser_callback_t placing = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // The empty string just read is taken as the pending long string only while the reading
        // stands right after that string's closing quote.
        if (event == Json::parse_event_t::value && reading.pending && parsed.is_string() &&
            reading.position == reading.strings[*reading.pending].close + 1) {
            const LongString& string = reading.strings[*reading.pending];
            parsed = decodedJsonString(text.substr(string.open + 1, string.close - string.open - 1),
                                       reading.lengths[*reading.pending]);
            reading.pending.reset();
        }
        // The caller's filter runs after placing, so it sees the decoded text; with no filter,
        // every value is kept.
        return !filter || filter(depth, event, parsed);
    };
    return Json::parse(LongStringSkipper(&reading, 0), LongStringSkipper(&reading, text.size()), placing,
                       /*allow_exceptions=*/false);
}

std::optional<Json> parseChecked(std::string_view text, bool requireContainer,
                                 const Json::parser_callback_t& filter = nullptr) {
    // A filter needs nlohmann's callbacks, so it skips the fast reader. Any text the reader turns
    // down is read again by the parser, which gives the final verdict.
    std::optional<Json> value = filter ? std::nullopt : JsonDocumentReader::read(text);
    if (!value) {
        std::vector<LongString> longStrings;
        // Bounds the parser's recursion before it starts, since the parser itself has no cap.
        if (!nestingWithinCap(text, &longStrings)) return std::nullopt;
        Json parsed = parsedText(text, filter, longStrings);
        if (parsed.is_discarded()) return std::nullopt;
        value = std::move(parsed);
    }
    // A scalar document is refused here even when it parsed.
    if (requireContainer && !value->is_object() && !value->is_array()) return std::nullopt;
    return value;
}

// Bytes copied as they are: printable ASCII other than the quote, backslash and slash.
inline bool isPlainAscii(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '/';
}

// The end of the run of bytes copied as they are that starts at `p`.
const char* writtenAsIsEnd(const char* p, const char* end) {
    return firstStop(
        p, end,
        [](std::uint64_t w) {
            // Sets a high bit for each byte equal to a quote, backslash or slash, below 0x20 (the
            // subtract-and-mask test), or at or above 0x80.
            return (bytesEqualTo(w, '"') | bytesEqualTo(w, '\\') | bytesEqualTo(w, '/') |
                    ((w - kEveryByte * 0x20) & ~w & kHighBits) | (w & kHighBits)) != 0;
        },
        [](unsigned char c) { return !isPlainAscii(c); });
}

// Counts what the writer would write, in place of a text.
class CompactSize {
public:
    // Does nothing, so appendValue can be run on it exactly as on a std::string.
    void reserve(std::size_t) {}
    std::size_t size() const { return size_; }
    void append(const char*, std::size_t count) { size_ += count; }
    void append(const char* begin, const char* end) { size_ += static_cast<std::size_t>(end - begin); }
    CompactSize& operator+=(char) {
        ++size_;
        return *this;
    }
    CompactSize& operator+=(std::string_view text) {
        size_ += text.size();
        return *this;
    }

private:
    std::size_t size_ = 0;
};

template <class Out>
void appendEscape(Out& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '/':
            out += "\\/";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
}

template <class Out>
void appendInteger(Out& out, auto value) {
    // 24 bytes hold the longest 64-bit integer, 20 digits plus a sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

template <class Out>
void appendString(Out& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Room for the text unescaped plus its two quotes; escapes may still grow the string.
    out.reserve(out.size() + size + 2);
    out += '"';
    std::size_t i = 0;
    while (i < size) {
        const std::size_t runEnd =
            static_cast<std::size_t>(writtenAsIsEnd(text.data() + i, text.data() + size) - text.data());
        out.append(text.data() + i, runEnd - i);
        i = runEnd;
        if (i == size) break;
        const unsigned char c = bytes[i];
        // The run stopped at an ASCII byte, so it is one that must be escaped.
        if (c < 0x80) {
            appendEscape(out, c);
            ++i;
            continue;
        }
        // A non-ASCII byte: a whole valid UTF-8 sequence is copied, and an invalid one becomes
        // U+FFFD.
        const Utf8Step step = nextUtf8Sequence(bytes + i, size - i);
        if (step.valid) {
            out.append(text.data() + i, step.length);
        } else {
            // U+FFFD in UTF-8.
            out += "\xEF\xBF\xBD";
        }
        i += step.length;
    }
    out += '"';
}

template <class Out>
void appendNumber(Out& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    constexpr double kTwoTo53 = 9007199254740992.0;
    // Whole numbers below 2^53 are written as integers: 3.0 as "3", and -0.0 as "0".
    if (std::fabs(value) < kTwoTo53 && std::trunc(value) == value) {
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

template <class Out>
void appendValue(Out& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        // Values JSON text cannot hold are written as null.
        case Json::value_t::discarded:
        case Json::value_t::binary:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            appendInteger(out, value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            appendInteger(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            appendNumber(out, value.get<double>());
            return;
        case Json::value_t::string:
            appendString(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : value.get_ref<const Json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                appendValue(out, element);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            // The object is a std::map with std::less<>: iteration is already in byte order.
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                appendString(out, key);
                out += ':';
                appendValue(out, member);
            }
            out += '}';
            return;
        }
    }
}

// By the writer's own decoder rather than text::isValidUTF8: exactly the texts appendJsonString
// writes unchanged.
bool isValidUtf8Text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = nextUtf8Sequence(bytes + i, text.size() - i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

// `depth` counts the containers holding the value, as nestingWithinCap counts brackets.
bool readsBackAsItselfAt(const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::boolean:
        case Json::value_t::number_unsigned:
            return true;
        case Json::value_t::number_integer:
            // A non-negative int64 is written as plain digits, which read back as number_unsigned.
            return value.get<std::int64_t>() < 0;
        case Json::value_t::number_float: {
            constexpr double kTwoTo53 = 9007199254740992.0;
            const double number = value.get<double>();
            // Floats that the writer turns into integers (2.0 becomes "2") or into null (NaN) come
            // back as another type.
            return std::isfinite(number) && !(std::fabs(number) < kTwoTo53 && std::trunc(number) == number);
        }
        case Json::value_t::string:
            return isValidUtf8Text(value.get_ref<const std::string&>());
        case Json::value_t::array:
            // The top-level container is counted as depth 1, matching nestingWithinCap's bracket
            // count.
            if (depth + 1 > kMaxJsonDepth) return false;
            for (const Json& element : value.get_ref<const Json::array_t&>()) {
                if (!readsBackAsItselfAt(element, depth + 1)) return false;
            }
            return true;
        case Json::value_t::object:
            if (depth + 1 > kMaxJsonDepth) return false;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!isValidUtf8Text(key) || !readsBackAsItselfAt(member, depth + 1)) return false;
            }
            return true;
        case Json::value_t::discarded:
        case Json::value_t::binary:
            return false;
    }
    return false;
}

}  // namespace

std::optional<Json> parseJsonDocument(std::string_view text) { return parseChecked(text, true); }

std::optional<Json> parseJsonDocument(std::string_view text, const Json::parser_callback_t& filter) {
    return parseChecked(text, true, filter);
}

std::optional<Json> parseJsonValue(std::string_view text) { return parseChecked(text, false); }

// No fast reader here: elements must reach `visit` through the parser's callback as they are read.
bool forEachArrayElement(std::string_view text, const std::function<void(Json& element)>& visit) {
    std::vector<LongString> longStrings;
    if (!nestingWithinCap(text, &longStrings)) return false;
    bool isArray = false;
    const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        // Only the outermost array opens at depth 0, so a top-level object or scalar leaves
        // isArray false.
        if (depth == 0 && event == Event::array_start) isArray = true;
        // An element is whole at its end (a container) or as it is read (a scalar): handed over and
        // left out of the array.
        const bool elementEnds =
            event == Event::object_end || event == Event::array_end || event == Event::value;
        // Values inside an element arrive at depth 2 or deeper and are kept until their element is
        // whole.
        if (!isArray || depth != 1 || !elementEnds) return true;
        visit(parsed);
        // Returning false drops the element from the array, so the array never grows past one
        // element.
        return false;
    };
    const Json document = parsedText(text, callback, longStrings);
    // The document is discarded on any parse error, including one that comes after elements were
    // already visited.
    return isArray && !document.is_discarded();
}

std::string writeJsonCompact(const Json& value) {
    std::string out;
    appendValue(out, value);
    // Grown by doubling: a text kept with each of a large import's messages would otherwise take up
    // to twice its size.
    if (out.capacity() - out.size() > out.size() / 8) out.shrink_to_fit();
    return out;
}

bool readsBackAsItself(const Json& value) { return readsBackAsItselfAt(value, 0); }

void appendJsonString(std::string& out, std::string_view text) { appendString(out, text); }

void appendJsonNumber(std::string& out, double value) { appendNumber(out, value); }

std::size_t compactJsonSize(const Json& value) {
    CompactSize size;
    appendValue(size, value);
    return size.size();
}

void appendJsonCompact(std::string& out, const Json& value) { appendValue(out, value); }

std::string decodedJsonStringBody(std::string_view body) {
    // Parallel strings: the escape letter at an index of kShortEscapes stands for the character at
    // the same index of kMeant.
    static constexpr std::string_view kShortEscapes = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::string text;
    text.reserve(body.size());
    std::size_t i = 0;
    for (std::size_t slash; (slash = body.find('\\', i)) != std::string_view::npos;) {
        text.append(body.substr(i, slash - i));
        i = slash;
        // A backslash at the very end reads '\0' as its next character, which matches no escape.
        const char next = i + 1 < body.size() ? body[i + 1] : '\0';
        if (const auto at = kShortEscapes.find(next); next != '\0' && at != std::string_view::npos) {
            text += kMeant[at];
            i += 2;
            continue;
        }
        const long unit = next == 'u' ? jsontext::hexUnit(body, i + 2) : -1;
        if (unit < 0) {
            text += '\\';
            ++i;
            continue;
        }
        i += 6;
        auto point = static_cast<std::uint32_t>(unit);
        // A low surrogate with no high one before it.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            point = kReplacement;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            const bool paired = i + 1 < body.size() && body[i] == '\\' && body[i + 1] == 'u';
            const long low = paired ? jsontext::hexUnit(body, i + 2) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point = static_cast<std::uint32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 6;
            } else {
                // An unpaired high surrogate is replaced; the text after it is left for the next
                // pass of the loop.
                point = kReplacement;
            }
        }
        jsontext::appendCodePoint(text, point);
    }
    // Copies everything after the last backslash.
    text.append(body.substr(i));
    return text;
}

const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto& members = object.get_ref<const Json::object_t&>();
    // The map's std::less<> allows lookup by string_view without building a std::string.
    const auto found = members.find(key);
    // Points into `object`, so it stays valid only while that member is in place.
    return found == members.end() ? nullptr : &found->second;
}

std::optional<std::string> jsonString(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    if (!member || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::optional<double> jsonNumber(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    if (!member || !member->is_number()) return std::nullopt;
    // Any number type is read as a double, integers included.
    return member->get<double>();
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    if (!member || !member->is_boolean()) return std::nullopt;
    return member->get<bool>();
}

}  // namespace tolva
