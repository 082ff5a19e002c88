#pragma once
// Writes JSON text straight into a string, the way the source tools write their logs: compact on
// one line (line-delimited logs) or indented by two spaces (whole-file JSON). Keys come out in the
// order they are written. Texts must be UTF-8; control characters are escaped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::bench {

class JsonText {
public:
    // `depth`: how deep in an indented document this value will be placed (with raw()), so that
    // its lines are indented to match.
    explicit JsonText(bool indented = false, int depth = 0);

    JsonText& beginObject();
    JsonText& endObject();
    JsonText& beginArray();
    JsonText& endArray();
    // Inside an object: the key of the value that follows.
    JsonText& key(std::string_view name);

    JsonText& string(std::string_view text);
    JsonText& number(std::int64_t value);
    JsonText& boolean(bool value);
    JsonText& null();
    // Already-written JSON text, inserted as one value.
    JsonText& raw(std::string_view json);

    // Key and value in one call.
    JsonText& field(std::string_view name, std::string_view text) { return key(name).string(text); }
    JsonText& field(std::string_view name, const char* text) { return key(name).string(text); }
    JsonText& field(std::string_view name, const std::string& text) { return key(name).string(text); }
    JsonText& field(std::string_view name, std::int64_t value) { return key(name).number(value); }
    JsonText& field(std::string_view name, int value) { return key(name).number(value); }
    JsonText& field(std::string_view name, bool value) { return key(name).boolean(value); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // The JSON string literal of a text, quotes included.
    static std::string quoted(std::string_view text);
    static void appendQuoted(std::string& out, std::string_view text);

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    struct Level {
        bool hasElements = false;
    };
    std::string out_;
    std::vector<Level> levels_;
    bool indented_;
    std::size_t depth_;
    bool afterKey_ = false;
};

}  // namespace tolva::bench
