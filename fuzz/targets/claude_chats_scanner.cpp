// The Claude web-chat cache scanner: record, identifier and date matches over printable text, from
// the start and from a later offset, and dates fed in two pieces.
#include "FuzzSupport.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view text = fuzzing::textOf(data, size);
    std::size_t seen = 0;
    for (const std::size_t from : {std::size_t{0}, size / 2}) {
        for (const bool complete : {false, true}) {
            const auto records = ClaudeChatsScanner::recoveryMatches(text, from, complete);
            for (const auto& match : records.matches)
                seen += match.name.of(text).size() + match.summary.of(text).size();
            if (records.resumeAt > size) __builtin_trap();
            const auto identifiers = ClaudeChatsScanner::identifierMatches(text, from, complete);
            for (const auto& match : identifiers.matches) seen += match.identifier.of(text).size();
        }
    }
    ClaudeChatsScanner::DateScanner dates([&](ClaudeChatsScanner::DateScanner::Match) { ++seen; });
    dates.feed(text.substr(0, size / 3));
    dates.feed(text.substr(size / 3));
    return seen == static_cast<std::size_t>(-1);
}
