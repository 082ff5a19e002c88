#include "Platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tolva {
namespace {

// Deepest bracket nesting outside strings, stopping as soon as the cap is passed. For valid JSON
// this is exactly the nesting depth the parser will build; for invalid JSON the parser fails
// anyway, so the count only has to be exact on valid text.
bool nestingWithinCap(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return false;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

// The parser itself rejects invalid UTF-8, unpaired surrogate escapes, control characters in
// strings, trailing text and numbers that overflow to infinity.
std::optional<Json> parseChecked(std::string_view text, bool requireContainer,
                                 const Json::parser_callback_t& filter = nullptr) {
    if (!nestingWithinCap(text)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), filter, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    if (requireContainer && !value.is_object() && !value.is_array()) return std::nullopt;
    return value;
}

struct Utf8Step {
    std::size_t length;  // bytes consumed: the whole sequence, or its longest valid beginning
    bool valid;
};

// One UTF-8 sequence starting at a byte >= 0x80. An ill-formed sequence consumes its longest
// valid beginning (at least one byte), so each one becomes a single U+FFFD.
Utf8Step nextUtf8Sequence(const unsigned char* p, std::size_t available) {
    const unsigned char lead = p[0];
    std::size_t continuationCount;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuationCount = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuationCount = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuationCount = 3;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= continuationCount; ++i) {
        if (i >= available || p[i] < low || p[i] > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {continuationCount + 1, true};
}

// Bytes copied as they are: printable ASCII other than the quote, backslash and slash.
inline bool isPlainAscii(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '/';
}

void appendEscape(std::string& out, unsigned char c) {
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

void appendInteger(std::string& out, auto value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendValue(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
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
            appendJsonNumber(out, value.get<double>());
            return;
        case Json::value_t::string:
            appendJsonString(out, value.get_ref<const std::string&>());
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
                appendJsonString(out, key);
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
            return value.get<std::int64_t>() < 0;
        case Json::value_t::number_float: {
            constexpr double kTwoTo53 = 9007199254740992.0;
            const double number = value.get<double>();
            return std::isfinite(number) && !(std::fabs(number) < kTwoTo53 && std::trunc(number) == number);
        }
        case Json::value_t::string:
            return isValidUtf8Text(value.get_ref<const std::string&>());
        case Json::value_t::array:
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

bool forEachArrayElement(std::string_view text, const std::function<void(Json& element)>& visit) {
    if (!nestingWithinCap(text)) return false;
    bool isArray = false;
    const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 0 && event == Event::array_start) isArray = true;
        // An element is whole at its end (a container) or as it is read (a scalar): handed over and
        // left out of the array.
        const bool elementEnds =
            event == Event::object_end || event == Event::array_end || event == Event::value;
        if (!isArray || depth != 1 || !elementEnds) return true;
        visit(parsed);
        return false;
    };
    const Json document = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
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

void appendJsonString(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    out.reserve(out.size() + size + 2);
    out += '"';
    std::size_t i = 0;
    while (i < size) {
        std::size_t runEnd = i;
        while (runEnd < size && isPlainAscii(bytes[runEnd])) ++runEnd;
        out.append(text.data() + i, runEnd - i);
        i = runEnd;
        if (i == size) break;
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            appendEscape(out, c);
            ++i;
            continue;
        }
        const Utf8Step step = nextUtf8Sequence(bytes + i, size - i);
        if (step.valid) {
            out.append(text.data() + i, step.length);
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += step.length;
    }
    out += '"';
}

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    constexpr double kTwoTo53 = 9007199254740992.0;
    if (std::fabs(value) < kTwoTo53 && std::trunc(value) == value) {
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto& members = object.get_ref<const Json::object_t&>();
    const auto found = members.find(key);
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
    return member->get<double>();
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    if (!member || !member->is_boolean()) return std::nullopt;
    return member->get<bool>();
}

}  // namespace tolva
