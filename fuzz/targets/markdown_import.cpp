// The Markdown conversation import: title and messages.
#include "FuzzSupport.h"
#include "SourceAdapters/Support/MarkdownConversationImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view text = fuzzing::textOf(data, size);
    std::size_t seen = MarkdownConversationImport::markdownTitle(text).value_or("").size();
    for (const auto& message :
         MarkdownConversationImport::parseMarkdownMessages(text, "aider:fuzz", SourceKind::aider, 1.0))
        seen += message.text.size();
    return seen == static_cast<std::size_t>(-1);
}
