#include "SourceAdapters/ClaudeCode/ClaudeCodeFirstLine.h"

#include <cstring>

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva::ClaudeCodeFirstLine {
namespace {

// `invalid`: the full parse rejects the line too. `unsure`: the line uses something the pass does
// not follow (the full parse decides).
enum class Outcome { valid, invalid, unsure };

// Deeper nesting is left to the full parse, which caps it at kMaxJsonDepth; this keeps the
// recursion here shallow.
constexpr int kMaximumDepth = 64;
// An integer of more digits than this may not fit a double, which the full parse rejects.
constexpr std::ptrdiff_t kMaximumIntegerDigits = 300;

constexpr std::string_view kSessionKey = "sessionId";
constexpr std::string_view kSidechainKey = "isSidechain";

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// One value as the pass saw it: what the top-level members need to know of it.
struct Scanned {
    bool isText = false;
    bool isTrue = false;
    bool escaped = false;  // a text with an escape: its view is not its value
    std::string_view text;
};

// One left-to-right pass over strict JSON (the grammar the full parse accepts), remembering the
// last top-level "sessionId" and "isSidechain". It stops at the first thing it does not follow, so
// an error it finds before that point is an error of the full parse too.
class LineScanner {
public:
    explicit LineScanner(std::string_view line)
        : line_(line), p_(reinterpret_cast<const unsigned char*>(line.data())), end_(p_ + line.size()) {}

    Outcome scan() {
        skipSpace();
        // Arrays, scalars and a leading byte-order mark are left to the full parse.
        if (p_ == end_ || *p_ != '{') return Outcome::unsure;
        if (const Outcome outcome = object(1); outcome != Outcome::valid) return outcome;
        skipSpace();
        // Bytes above 0x7F can only stand inside texts, which ASCII quotes delimit: the texts are
        // well-formed UTF-8 exactly when the whole line is.
        if (p_ == end_) return !sawNonASCII_ || text::isValidUTF8(line_) ? Outcome::valid : Outcome::invalid;
        // The full parse takes a NUL byte for the end of the text.
        return *p_ == '\0' ? Outcome::unsure : Outcome::invalid;
    }

    std::optional<std::string_view> session;
    bool sidechain = false;

private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool at(unsigned char c) const { return p_ != end_ && *p_ == c; }

    Outcome value(int depth, Scanned& scanned) {
        skipSpace();
        if (p_ == end_) return Outcome::invalid;
        switch (*p_) {
            case '{':
                return object(depth + 1);
            case '[':
                return array(depth + 1);
            case '"':
                scanned.isText = true;
                return string(scanned.text, scanned.escaped);
            case 't':
                scanned.isTrue = true;
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    // An object or array at `p_`, `element` reading each of its members or elements.
    template <class Element>
    Outcome container(int depth, unsigned char close, const Element& element) {
        if (depth > kMaximumDepth) return Outcome::unsure;
        ++p_;
        skipSpace();
        if (!at(close)) {
            for (;;) {
                if (const Outcome outcome = element(); outcome != Outcome::valid) return outcome;
                skipSpace();
                if (!at(',')) break;
                ++p_;
            }
            if (!at(close)) return Outcome::invalid;
        }
        ++p_;
        return Outcome::valid;
    }

    Outcome object(int depth) {
        return container(depth, '}', [&] { return member(depth); });
    }

    Outcome array(int depth) {
        return container(depth, ']', [&] {
            Scanned element;
            return value(depth, element);
        });
    }

    Outcome member(int depth) {
        skipSpace();
        if (!at('"')) return Outcome::invalid;
        std::string_view key;
        bool keyEscaped = false;
        if (const Outcome outcome = string(key, keyEscaped); outcome != Outcome::valid) return outcome;
        // An escaped top-level key could spell one of the keys looked for.
        if (depth == 1 && keyEscaped) return Outcome::unsure;
        skipSpace();
        if (!at(':')) return Outcome::invalid;
        ++p_;
        Scanned scanned;
        if (const Outcome outcome = value(depth, scanned); outcome != Outcome::valid) return outcome;
        if (depth == 1 && !remember(key, scanned)) return Outcome::unsure;
        return Outcome::valid;
    }

    // False when the member's value cannot be read from the line as it stands.
    bool remember(std::string_view key, const Scanned& member) {
        if (key == kSessionKey) {
            if (member.isText && member.escaped) return false;
            session = member.isText ? std::optional<std::string_view>(member.text) : std::nullopt;
        } else if (key == kSidechainKey) {
            sidechain = member.isTrue;
        }
        return true;
    }

    Outcome string(std::string_view& text, bool& escaped) {
        const unsigned char* start = ++p_;
        while (p_ != end_) {
            const unsigned char c = *p_;
            if (c == '"') {
                text = std::string_view(reinterpret_cast<const char*>(start),
                                        static_cast<std::size_t>(p_ - start));
                ++p_;
                return Outcome::valid;
            }
            if (c == '\\') {
                if (++p_ == end_) return Outcome::invalid;
                if (*p_ == 'u') return Outcome::unsure;  // surrogate pairing is left to the full parse
                if (!std::strchr("\"\\/bfnrt", *p_) || *p_ == '\0') return Outcome::invalid;
                escaped = true;
                ++p_;
            } else if (c < 0x20) {
                return Outcome::invalid;
            } else {
                sawNonASCII_ = sawNonASCII_ || c >= 0x80;
                ++p_;
            }
        }
        return Outcome::invalid;
    }

    Outcome literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0)
            return Outcome::invalid;
        p_ += word.size();
        return Outcome::valid;
    }

    Outcome number() {
        if (at('-')) ++p_;
        if (at('0')) {
            ++p_;
        } else {
            const unsigned char* digits = p_;
            while (p_ != end_ && isDigit(*p_)) ++p_;
            if (p_ == digits) return Outcome::invalid;
            if (p_ - digits > kMaximumIntegerDigits) return Outcome::unsure;
        }
        if (at('.')) {
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return Outcome::invalid;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        // An exponent can take the number past the largest double.
        if (at('e') || at('E')) return Outcome::unsure;
        return Outcome::valid;
    }

    std::string_view line_;
    const unsigned char* p_;
    const unsigned char* end_;
    bool sawNonASCII_ = false;
};

}  // namespace

std::optional<std::string> sessionID(std::string_view line) {
    LineScanner scanner(line);
    switch (scanner.scan()) {
        case Outcome::valid:
            if (scanner.sidechain || !scanner.session) return std::nullopt;
            return std::string(*scanner.session);
        case Outcome::invalid:
            return std::nullopt;
        case Outcome::unsure:
            break;
    }
    return sessionIDByParsing(line);
}

std::optional<std::string> sessionIDByParsing(std::string_view line) {
    const auto object = parseJsonDocument(line);
    if (!object || !object->is_object() || jsonBool(*object, kSidechainKey).value_or(false))
        return std::nullopt;
    return jsonString(*object, kSessionKey);
}

}  // namespace tolva::ClaudeCodeFirstLine
