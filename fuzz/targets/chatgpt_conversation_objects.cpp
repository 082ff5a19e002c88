// Finding ChatGPT conversation objects: a file's whole contents decoded as a JSON container and
// every conversation object nested in it.
#include "FuzzSupport.h"
#include "SourceAdapters/ChatGPT/ChatGPTConversationObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto container = ChatGPTConversationObjects::decodeJSONContainer(fuzzing::textOf(data, size));
    if (!container) return 0;
    std::size_t seen = 0;
    for (const Json* object : ChatGPTConversationObjects::collectConversationObjects(*container)) {
        if (!ChatGPTConversationObjects::isConversationObject(*object)) __builtin_trap();
        seen += object->size();
    }
    return seen == static_cast<std::size_t>(-1);
}
