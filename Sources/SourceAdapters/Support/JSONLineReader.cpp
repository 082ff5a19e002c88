#include "SourceAdapters/Support/JSONLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Files.h"
#include "SourceAdapters/Internal/Support/TextLines.h"

namespace tolva::JSONLineReader {

namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;

bool isLineEnd(unsigned char c) { return c >= 0x0A && c <= 0x0D; }  // LF, VT, FF, CR

// The first line end in [p, end), or end. Eight bytes at a time: a word with no byte in
// 0x0A…0x0D is skipped whole (the test below is exact for every byte value).
const char* findLineEnd(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t low7 = word & ~highs;
        // High bit set in a byte iff its low seven bits lie in 0x0A…0x0D, then masked to ASCII bytes.
        const std::uint64_t above = (low7 + ones * (0x80 - 0x0A)) & highs;    // low7 >= 0x0A
        const std::uint64_t below = ((ones * (0x80 + 0x0D)) - low7) & highs;  // low7 <= 0x0D
        if (above & below & ~word) break;
        p += 8;
    }
    while (p < end && !isLineEnd(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Splits a stream of bytes into lines, handing complete lines to the visitor. A line that would
// outgrow the cap is dropped as it arrives, so memory stays bounded by the cap.
class LineSplitter {
public:
    LineSplitter(const std::function<bool(std::string_view)>& visit, std::size_t maximumLineBytes)
        : visit_(visit), maximum_(maximumLineBytes) {}

    // Returns false once the visitor asked to stop. With `whole`, the bytes are all there is: a last
    // line without a line end is visited where it stands rather than held for finish().
    bool feed(std::string_view bytes, bool whole = false) {
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (p < end) {
            const char* lineEnd = findLineEnd(p, end);
            if (lineEnd == end && whole && carry_.empty() && !skipping_)
                return finishLine(std::string_view(p, static_cast<std::size_t>(end - p)));
            if (lineEnd == end) {
                hold(std::string_view(p, static_cast<std::size_t>(end - p)));
                break;
            }
            if (!finishLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)))) return false;
            p = lineEnd + 1;
        }
        return true;
    }

    // The last line, which had no line end.
    bool finish() { return finishLine({}); }

    LineReadSummary summary;

private:
    void hold(std::string_view piece) {
        if (skipping_) return;
        if (carry_.size() + piece.size() > maximum_) {
            startSkipping();
            return;
        }
        carry_.append(piece);
    }

    void startSkipping() {
        skipping_ = true;
        ++summary.oversizedLines;
        std::string().swap(carry_);
    }

    bool finishLine(std::string_view piece) {
        if (skipping_) {
            skipping_ = false;
            return true;
        }
        std::string_view line = piece;
        if (!carry_.empty()) {
            if (carry_.size() + piece.size() > maximum_) {
                ++summary.oversizedLines;
                carry_.clear();
                return true;
            }
            carry_.append(piece);
            line = carry_;
        } else if (line.size() > maximum_) {
            ++summary.oversizedLines;
            return true;
        }
        bool keepGoing = true;
        if (!line.empty()) {
            ++summary.lines;
            keepGoing = visit_(line);
            if (!keepGoing) summary.stoppedEarly = true;
        }
        carry_.clear();
        return keepGoing;
    }

    const std::function<bool(std::string_view)>& visit_;
    std::size_t maximum_;
    std::string carry_;
    bool skipping_ = false;
};

std::optional<Json> parsedObject(std::string_view text) {
    auto document = parseJsonDocument(text);
    if (document && document->is_object()) return document;
    return std::nullopt;
}

}  // namespace

bool forEachJSONObjectInLine(std::string_view line,
                             const std::function<bool(Json&, std::string_view)>& visit) {
    if (auto object = parsedObject(line)) return visit(*object, line);
    // Only the Unicode line ends that may stand raw inside JSON strings are tried here.
    const auto pieces = TextLines::splitAtLineEnds(line, /*asciiLineEnds=*/false);
    if (pieces.size() == 1) return true;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        if (auto object = parsedObject(piece)) {
            if (!visit(*object, piece)) return false;
        }
    }
    return true;
}

bool holdsUnicodeLineEnd(std::string_view line) {
    if (line.empty()) return false;
    // One memchr pass for each lead byte: a search for either byte at once goes a byte at a time.
    const auto holds = [&](char lead, auto endsLine) {
        const char* end = line.data() + line.size();
        for (const char* at = line.data();
             (at = static_cast<const char*>(std::memchr(at, lead, static_cast<std::size_t>(end - at))));
             ++at) {
            if (endsLine(std::string_view(at, static_cast<std::size_t>(end - at)))) return true;
        }
        return false;
    };
    return holds('\xC2', [](std::string_view rest) { return rest.starts_with("\xC2\x85"); }) ||
           holds('\xE2', [](std::string_view rest) {
               return rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9");
           });
}

LineReadSummary forEachTextLine(std::string_view text,
                                const std::function<bool(std::string_view line)>& visit,
                                std::size_t maximumLineBytes) {
    LineSplitter splitter(visit, maximumLineBytes);
    if (splitter.feed(text, /*whole=*/true)) splitter.finish();
    return splitter.summary;
}

std::optional<LineReadSummary> forEachFileLine(const std::filesystem::path& file,
                                               const std::function<bool(std::string_view line)>& visit,
                                               std::size_t maximumLineBytes) {
    const files::FileDescriptor fd = files::openRegularFile(file);
    if (!fd.valid()) return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    LineSplitter splitter(visit, maximumLineBytes);
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // end of file, or a read error: keep what was read
        if (!splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
            return splitter.summary;
        }
    }
    splitter.finish();
    return splitter.summary;
}

std::optional<LineReadSummary> forEachJSONObjectLine(
    const std::filesystem::path& file, const std::function<bool(Json& object, std::string_view line)>& visit,
    std::size_t maximumLineBytes) {
    return forEachFileLine(
        file, [&](std::string_view line) { return forEachJSONObjectInLine(line, visit); }, maximumLineBytes);
}

std::vector<std::string_view> wholeLineSlices(std::string_view text, std::size_t sliceBytes) {
    std::vector<std::string_view> slices;
    while (!text.empty()) {
        const std::size_t feed =
            text.size() > sliceBytes ? text.find('\n', sliceBytes) : std::string_view::npos;
        const std::size_t length = feed == std::string_view::npos ? text.size() : feed + 1;
        slices.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return slices;
}

std::vector<Json> parseJSONLines(std::string_view text) {
    std::vector<Json> objects;
    forEachTextLine(text, [&](std::string_view line) {
        return forEachJSONObjectInLine(line, [&](Json& object, std::string_view) {
            objects.push_back(std::move(object));
            return true;
        });
    });
    return objects;
}

}  // namespace tolva::JSONLineReader
