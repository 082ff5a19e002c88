// The ChatGPT conversation parser over one JSON value: ids and titles, a mapping or a message list,
// roles, dates, and the update time that tells the newer of two copies.
#include "FuzzSupport.h"
#include "SourceAdapters/ChatGPT/ChatGPTConversationParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto value = parseJsonValue(fuzzing::textOf(data, size));
    if (!value || !value->is_object()) return 0;
    std::size_t seen = ChatGPTConversationParser::sourceConversationID(*value).size();
    const auto updatedAt = ChatGPTConversationParser::conversationUpdatedAt(*value, 1700000000);
    if (auto conversation =
            ChatGPTConversationParser::parseConversation(*value, "chatgpt:/fuzz", "/fuzz", 1700000000)) {
        seen += fuzzing::touch(*conversation);
        // The cheap update time is the one the conversation gets.
        if (!updatedAt || *updatedAt != conversation->conversation.updatedAt) __builtin_trap();
    } else if (updatedAt) {
        __builtin_trap();
    }
    seen += static_cast<std::size_t>(ChatGPTConversationParser::roleForChatGPTMessage(*value));
    return seen == static_cast<std::size_t>(-1);
}
