// The Aider history parser: sections, their dates and their messages.
#include "FuzzSupport.h"
#include "SourceAdapters/Aider/AiderAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    std::size_t seen = 0;
    for (const auto& section : AiderAdapter::aiderSections(fuzzing::textOf(data, size))) {
        // A header with no readable date gives 0, so its messages are still parsed.
        const Date date = AiderAdapter::parsedSectionDate(section.header).value_or(0);
        for (const auto& message : AiderAdapter::parseMessages(section.body, "aider:fuzz", date))
            seen += message.text.size();
        seen += section.raw.size();
    }
    // seen never equals the maximum size, so this returns 0; comparing it keeps the reads live.
    return seen == static_cast<std::size_t>(-1);
}
