// A ChatGPT cache file read every way the import reads one: as a whole JSON document, as JSON lines
// and as objects embedded in its printable text, with the bytes decoded as UTF-8 or ISO Latin-1.
#include "FuzzSupport.h"
#include "SourceAdapters/ChatGPT/ChatGPTCacheFiles.h"
#include "SourceAdapters/Support/RecoveredText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view bytes = fuzzing::textOf(data, size);
    std::size_t seen = 0;
    const auto visit = [&](const Json& object) { seen += object.size(); };
    ChatGPTCacheFiles::visitDocument(bytes, visit);
    const std::string text = ChatGPTCacheFiles::decodedText(std::string(bytes));
    ChatGPTCacheFiles::visitLines(text, visit);
    ChatGPTCacheFiles::visitEmbedded(RecoveredText::strippedPrintableText(text), visit);
    return seen == static_cast<std::size_t>(-1);
}
