#include "AppUI/Transcript/TranscriptJsonSignals.h"

#include <array>
#include <cstddef>
#include <utility>

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

enum class Field { none, type, role, finish, phase, name, hook };

// Longest value any rule compares with: a longer text can match none of them (a character that
// lower-cases to ASCII takes at most three bytes).
constexpr std::size_t kLongestComparedValue = 3 * std::string_view("function_call_output").size();
// Bytes of a name looked at for the "mcp__" prefix.
constexpr std::size_t kNamePrefixBytes = 32;

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerB[i]) return false;
    }
    return true;
}

bool isAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Member names compare ignoring case: ASCII names directly, others after full lower-casing.
Field fieldOfKey(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, Field>, 9> kFields = {{
        {"type", Field::type},
        {"role", Field::role},
        {"finish", Field::finish},
        {"phase", Field::phase},
        {"name", Field::name},
        {"tool_name", Field::name},
        {"toolname", Field::name},
        {"hookevent", Field::hook},
        {"hookname", Field::hook},
    }};
    if (key.size() > 3 * std::string_view("hookevent").size()) return Field::none;
    std::string folded;
    if (!isAscii(key)) {
        folded = text::lowercased(key);
        key = folded;
    }
    for (const auto& [name, field] : kFields) {
        if (equalsIgnoringAsciiCase(key, name)) return field;
    }
    return Field::none;
}

// The value lower-cased, when it is short enough to equal a compared literal.
std::optional<std::string> comparable(std::string_view value) {
    if (value.size() > kLongestComparedValue) return std::nullopt;
    return text::lowercased(value);
}

std::uint32_t bit(TranscriptJsonMark mark) { return static_cast<std::uint32_t>(mark); }

std::uint32_t marksOfValue(Field field, std::string_view value) {
    using M = TranscriptJsonMark;
    if (field == Field::hook) return bit(M::hookValue);
    if (field == Field::name) {
        std::size_t cut = std::min(value.size(), kNamePrefixBytes);
        while (cut < value.size() && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        return text::lowercased(value.substr(0, cut)).starts_with("mcp__") ? bit(M::nameMcp) : 0;
    }
    const auto lower = comparable(value);
    if (!lower) return 0;
    const std::string_view v = *lower;
    switch (field) {
        case Field::type:
            if (v == "function_call_output" || v == "tool_result") return bit(M::typeToolResult);
            if (v == "function_call" || v == "tool_call" || v == "tool_use") return bit(M::typeToolCall);
            if (v == "reasoning" || v == "thinking") return bit(M::typeReasoning);
            if (v == "hook_progress") return bit(M::typeHookProgress);
            return 0;
        case Field::role:
            return v == "developer" ? bit(M::roleDeveloper) : 0;
        case Field::finish:
            return v == "tool-calls" ? bit(M::finishToolCalls) : 0;
        case Field::phase:
            return v == "commentary" ? bit(M::phaseCommentary) : 0;
        default:
            return 0;
    }
}

// The SAX receiver. A value event belongs to the member named by the key event just before it
// (keys occur only in objects, and every value event consumes the pending key), so no stack of
// containers is needed; the depth alone enforces the cap and finds top-level members.
class SignalCollector {
public:
    using Number = Json::number_integer_t;
    using Unsigned = Json::number_unsigned_t;
    using Float = Json::number_float_t;

    explicit SignalCollector(TranscriptJsonSignals& out) : out_(out) {}

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Number) { return scalar(); }
    bool number_unsigned(Unsigned) { return scalar(); }
    bool number_float(Float, const std::string&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool string(std::string& value) {
        if (depth_ == 0) return false;  // a scalar document
        if (field_ != Field::none) out_.marks |= marksOfValue(field_, value);
        if (markerKey_) out_.activityKindMarker = std::move(value);
        consumeKey();
        return true;
    }
    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        field_ = fieldOfKey(name);
        markerKey_ = depth_ == 1 && name == "tolva_internal_activity_kind";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar() {
        if (depth_ == 0) return false;
        if (markerKey_) out_.activityKindMarker.reset();
        consumeKey();
        return true;
    }
    bool open() {
        if (markerKey_) out_.activityKindMarker.reset();
        consumeKey();
        return ++depth_ <= kMaxJsonDepth;
    }
    bool close() {
        --depth_;
        return true;
    }
    void consumeKey() {
        field_ = Field::none;
        markerKey_ = false;
    }

    TranscriptJsonSignals& out_;
    int depth_ = 0;
    Field field_ = Field::none;
    bool markerKey_ = false;
};

}  // namespace

TranscriptJsonSignals scanTranscriptJson(std::string_view text) {
    TranscriptJsonSignals found;
    SignalCollector collector(found);
    // Strict: trailing text after the document is an error too.
    if (Json::sax_parse(text.begin(), text.end(), &collector, Json::input_format_t::json, true)) {
        found.readable = true;
        return found;
    }
    return {};
}

}  // namespace tolva
