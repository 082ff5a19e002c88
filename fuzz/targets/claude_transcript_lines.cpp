// Claude Code transcript lines: the first-line session id, then every object line as messages.
#include "FuzzSupport.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeFirstLine.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"
#include "SourceAdapters/Support/JSONLineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view text = fuzzing::textOf(data, size);
    // With no newline, find gives npos, so the whole input counts as the first line.
    std::size_t seen = ClaudeCodeFirstLine::sessionID(text.substr(0, text.find('\n'))).value_or("").size();
    // Shared by all lines, so each object's messages continue the numbering where the previous
    // object stopped.
    std::int64_t ordinal = 0;
    JSONLineReader::forEachTextLine(text, [&](std::string_view line) {
        return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& object, std::string_view) {
            const auto messages =
                ClaudeCodeTranscriptLines::importedMessages(std::move(object), "claude:fuzz", ordinal, 1.0);
            ordinal += static_cast<std::int64_t>(messages.size());
            for (const auto& message : messages) seen += message.text.size();
            // Returning true keeps reading the remaining objects and lines.
            return true;
        });
    });
    return seen == static_cast<std::size_t>(-1);
}
