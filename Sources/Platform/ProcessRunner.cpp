/*
 * Turns pipe bytes into trimmed lines and gives the consumer a cancellable view of a run's event
 * channel. OutputLineSplitter keeps the bytes after the last line feed in its buffer, so append
 * scans only the new bytes and finish flushes the tail, and both pass each line through
 * decodedLine. ProcessOutputStream takes events from the shared channel; on the first cancel it
 * finishes the channel and runs the cancel callback.
 */
#include "Platform/ProcessRunner.h"

#include <array>

#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// The newline characters a line loses at its ends, as UTF-8.
constexpr std::array<std::string_view, 7> kNewlines = {"\n",       "\v",           "\f",          "\r",
                                                       "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

std::string_view withoutLeadingNewline(std::string_view text) {
    for (std::string_view newline : kNewlines) {
        if (text.starts_with(newline)) return text.substr(newline.size());
    }
    return text;
}

std::string_view withoutTrailingNewline(std::string_view text) {
    for (std::string_view newline : kNewlines) {
        if (text.ends_with(newline)) return text.substr(0, text.size() - newline.size());
    }
    return text;
}

// Strips one newline at a time from each end until none is left, so "\r\n" takes two rounds and
// "\n\rabc\v" gives "abc".
std::string_view trimmedNewlines(std::string_view text) {
    for (std::string_view shorter = withoutLeadingNewline(text); shorter.size() < text.size();
         shorter = withoutLeadingNewline(text)) {
        text = shorter;
    }
    for (std::string_view shorter = withoutTrailingNewline(text); shorter.size() < text.size();
         shorter = withoutTrailingNewline(text)) {
        text = shorter;
    }
    return text;
}

}  // namespace

std::optional<std::string> OutputLineSplitter::decodedLine(std::string_view bytes) {
    const std::string decoded = text::sanitizedUTF8(bytes);
    // The view points into decoded, so it is copied into a new string before decoded goes out of
    // scope.
    std::string_view line = trimmedNewlines(decoded);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

std::vector<std::string> OutputLineSplitter::append(std::string_view chunk) {
    std::vector<std::string> lines;
    // Only the new bytes can hold a line feed: the buffer never keeps one.
    std::size_t searchFrom = buffer_.size();
    buffer_.append(chunk);
    std::size_t lineStart = 0;
    for (std::size_t end = buffer_.find('\n', searchFrom); end != std::string::npos;
         end = buffer_.find('\n', lineStart)) {
        if (auto line = decodedLine(std::string_view(buffer_).substr(lineStart, end - lineStart))) {
            lines.push_back(std::move(*line));
        }
        lineStart = end + 1;
    }
    // Erases only the bytes up to the last line feed, which keeps the buffer free of line feeds
    // for the next append.
    buffer_.erase(0, lineStart);
    return lines;
}

std::optional<std::string> OutputLineSplitter::finish() {
    std::optional<std::string> line = decodedLine(buffer_);
    buffer_.clear();
    return line;
}

ProcessOutputStream::ProcessOutputStream(std::shared_ptr<Events> events, std::function<void()> onCancel)
    : events_(std::move(events)), onCancel_(std::move(onCancel)) {}

ProcessOutputStream::~ProcessOutputStream() { cancel(); }

std::optional<ProcessOutputEvent> ProcessOutputStream::next() {
    if (cancelled_) return std::nullopt;
    std::optional<ProcessOutputEvent> event = events_->receive();
    // A cancel() from another thread may have woken the receive: what is left is not delivered.
    if (cancelled_) return std::nullopt;
    return event;
}

void ProcessOutputStream::cancel() {
    // exchange lets only the first caller, whether another thread or the destructor, finish the
    // channel and run onCancel_.
    if (cancelled_.exchange(true)) return;
    // Finishing the channel from this end makes the producer's later events vanish.
    events_->finish();
    if (onCancel_) onCancel_();
}

}  // namespace tolva
