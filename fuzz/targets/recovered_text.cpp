// Recovered text: printable text, normalisation, readable segments and embedded JSON objects.
#include "FuzzSupport.h"
#include "SourceAdapters/Support/RecoveredText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view bytes = fuzzing::textOf(data, size);
    std::size_t seen = RecoveredText::strippedPrintableText(bytes).size();
    seen += RecoveredText::normalizedRecoveredText(bytes).size();
    seen += RecoveredText::readableSegments(bytes, 4).size();
    seen += RecoveredText::extractEmbeddedJSONObjects(bytes).size();
    return seen == static_cast<std::size_t>(-1);
}
