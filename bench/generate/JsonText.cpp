/*
 * Builds JSON text piece by piece in one string. It keeps a stack of open containers, and each
 * entry records whether that container already holds an element. Every key and value goes through
 * beforeValue, which adds the comma and, when indented, the line break and indentation. key sets a
 * flag so that the value right after it gets neither. Each begin call pushes a level and each end
 * call pops one, so every end call has to match an earlier begin call.
 */
#include "JsonText.h"

namespace tolva::bench {

JsonText::JsonText(bool indented, int depth) : indented_(indented), depth_(static_cast<std::size_t>(depth)) {}

// A value right after a key gets no separator, and neither does a top-level value outside any
// container. Indentation is two spaces per open level plus depth. For example, depth 1 inside one
// object gives 4 spaces.
void JsonText::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.hasElements) out_ += ',';
    level.hasElements = true;
    if (indented_) {
        out_ += '\n';
        out_.append((levels_.size() + depth_) * 2, ' ');
    }
}

void JsonText::open(char bracket) {
    beforeValue();
    out_ += bracket;
    levels_.push_back({});
}

void JsonText::close(char bracket) {
    // The level is popped before indenting, so the closing bracket lines up with the parent's
    // elements. An empty container has no line break and stays as {} or [].
    bool hadElements = levels_.back().hasElements;
    levels_.pop_back();
    if (indented_ && hadElements) {
        out_ += '\n';
        out_.append((levels_.size() + depth_) * 2, ' ');
    }
    out_ += bracket;
}

JsonText& JsonText::beginObject() {
    open('{');
    return *this;
}

JsonText& JsonText::endObject() {
    close('}');
    return *this;
}

JsonText& JsonText::beginArray() {
    open('[');
    return *this;
}

JsonText& JsonText::endArray() {
    close(']');
    return *this;
}

JsonText& JsonText::key(std::string_view name) {
    beforeValue();
    appendQuoted(out_, name);
    out_ += indented_ ? ": " : ":";
    afterKey_ = true;
    return *this;
}

JsonText& JsonText::string(std::string_view text) {
    beforeValue();
    appendQuoted(out_, text);
    return *this;
}

JsonText& JsonText::number(std::int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonText& JsonText::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonText& JsonText::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

JsonText& JsonText::raw(std::string_view json) {
    beforeValue();
    out_ += json;
    return *this;
}

std::string JsonText::quoted(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

void JsonText::appendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plainStart, i - plainStart);
        plainStart = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    out.append(text, plainStart, text.size() - plainStart);
    out += '"';
}

}  // namespace tolva::bench
