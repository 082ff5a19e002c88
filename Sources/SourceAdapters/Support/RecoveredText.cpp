/*
 * Recovers readable text and JSON objects from byte buffers whose format is unknown, using free
 * functions that share no state. strippedPrintableText filters bytes one by one, and
 * normalizedRecoveredText splits at line ends, tidies each line and joins the non-blank ones.
 * readableSegments copies out the maximal runs of readable ASCII that readableSegmentRanges
 * locates. forEachEmbeddedJSONObject tracks brace depth outside JSON strings and parses each
 * outermost balanced span, and extractEmbeddedJSONObjects collects what it yields.
 */
#include "SourceAdapters/Support/RecoveredText.h"

#include <string_view>

#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/TextLines.h"

namespace tolva::RecoveredText {

namespace {

// The cap that readableSegments passes on; the scan stops as soon as this many runs are found.
constexpr std::size_t kMaximumReadableSegments = 400;

// Narrower in some ways than isReadable: vertical tab and form feed are not printable here, but
// every symbol from 0x20 to 0x7E is, such as '*' or '='.
bool isPrintable(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E); }

// Only the listed punctuation counts, so a '*' or '=' ends a run even though it is printable.
bool isReadable(unsigned char c) {
    if (c >= 0x80 || c == 0) return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return true;
    static constexpr std::string_view punctuation = ".,:;!?-_/@#()[]{}<>\"'";
    return punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// A run is all ASCII, so its user-perceived length is its byte count with each CR LF counted once.
std::size_t perceivedLength(std::string_view run) {
    std::size_t length = run.size();
    // Each CR directly followed by LF removes one from the count: "a\r\nb" has 4 bytes but length
    // 3.
    for (std::size_t i = 1; i < run.size(); ++i) {
        if (run[i - 1] == '\r' && run[i] == '\n') --length;
    }
    return length;
}

// Runs of spaces and tabs as one space, then trimmed.
std::string tidiedLine(std::string_view line) {
    std::string tidy;
    tidy.reserve(line.size());
    bool inBlank = false;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t';
        // A blank that follows another blank is skipped, so "a \t b" becomes "a b" before
        // trimming.
        if (blank && inBlank) continue;
        tidy += blank ? ' ' : c;
        inBlank = blank;
    }
    return text::trimmed(tidy);
}

}  // namespace

std::string strippedPrintableText(std::string_view textOrBytes) {
    // The output is never longer than the input, so one buffer of that size is enough.
    std::string kept(textOrBytes.size(), '\0');
    char* out = kept.data();
    for (char c : textOrBytes) {
        *out = c;
        // Every byte is written, but the pointer moves past it only when it is kept, so a dropped
        // byte is overwritten by the next one.
        out += isPrintable(static_cast<unsigned char>(c));
    }
    kept.resize(static_cast<std::size_t>(out - kept.data()));
    return kept;
}

std::string normalizedRecoveredText(std::string_view text) {
    std::string joined;
    const auto addLine = [&](std::string_view line) {
        std::string tidy = tidiedLine(line);
        if (tidy.empty()) return;
        // Separators go only between kept lines, so blank or dropped lines add no extra breaks.
        if (!joined.empty()) joined += "\n\n";
        joined += tidy;
    };
    // A carriage return breaks a line like a line feed; the empty lines this leaves are dropped.
    for (std::string_view line : TextLines::splitAtLineEnds(text, /*asciiLineEnds=*/true)) addLine(line);
    return text::trimmed(joined);
}

std::vector<std::string> readableSegments(std::string_view bytes, std::size_t minimumLength) {
    std::vector<std::string> segments;
    for (const auto& [offset, length] :
         readableSegmentRanges(bytes, minimumLength, kMaximumReadableSegments)) {
        segments.emplace_back(bytes.substr(offset, length));
    }
    return segments;
}

std::vector<std::pair<std::size_t, std::size_t>> readableSegmentRanges(std::string_view bytes,
                                                                       std::size_t minimumLength,
                                                                       std::size_t maximumCount) {
    // Decoding as UTF-8 first would change nothing: every byte outside ASCII, valid sequence or
    // not, belongs to a character that breaks a run.
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    std::size_t start = 0;
    const auto endRun = [&](std::size_t end) {
        const std::string_view run = bytes.substr(start, end - start);
        // Two unreadable bytes in a row give an empty run. With minimumLength 3, "a\r\nb"
        // (perceived length 3) is kept.
        if (!run.empty() && perceivedLength(run) >= minimumLength) segments.emplace_back(start, run.size());
    };
    // Once the cap is reached the rest of the input is not scanned.
    for (std::size_t i = 0; i < bytes.size() && segments.size() < maximumCount; ++i) {
        if (isReadable(static_cast<unsigned char>(bytes[i]))) continue;
        endRun(i);
        // The next run begins after the byte that broke this one.
        start = i + 1;
    }
    // The final run, which reaches the end of the input, is added only while the cap is not yet
    // reached.
    if (segments.size() < maximumCount) endRun(bytes.size());
    return segments;
}

std::vector<Json> extractEmbeddedJSONObjects(std::string_view text) {
    std::vector<Json> objects;
    forEachEmbeddedJSONObject(text, [&](Json& object) { objects.push_back(std::move(object)); });
    return objects;
}

void forEachEmbeddedJSONObject(std::string_view text, const std::function<void(Json& object)>& visit) {
    bool inString = false;
    bool escaped = false;
    std::size_t depth = 0;
    std::size_t start = std::string_view::npos;  // of the outermost open candidate
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        // A quote outside any brace also starts a string, so braces inside quoted text around the
        // JSON are skipped as well.
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (depth == 0) start = i;
            ++depth;
        } else if (c == '}' && depth > 0) {
            // Nested objects are never parsed on their own; they stand or fall with the outermost
            // candidate. In x {"a":"}"} y the '}' inside the string is skipped, and {"a":"}"} is
            // the one candidate parsed.
            if (depth > 1) {
                --depth;
                continue;
            }
            if (start != std::string_view::npos) {
                auto candidate = parseJsonDocument(text.substr(start, i - start + 1));
                if (candidate && candidate->is_object()) visit(*candidate);
            }
            // Resetting prepares for the next candidate, whether or not this one parsed.
            depth = 0;
            start = std::string_view::npos;
        }
    }
}

}  // namespace tolva::RecoveredText
