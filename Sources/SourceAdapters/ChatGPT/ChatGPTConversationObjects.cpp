#include "SourceAdapters/ChatGPT/ChatGPTConversationObjects.h"

#include <algorithm>

namespace tolva::ChatGPTConversationObjects {

bool isConversationObject(const Json& object) {
    if (!object.is_object()) return false;
    const Json* title = jsonMember(object, "title");
    if (!title || !title->is_string()) return false;
    if (const Json* mapping = jsonMember(object, "mapping"); mapping && mapping->is_object()) return true;
    if (const Json* messages = jsonMember(object, "messages");
        messages && messages->is_array() &&
        std::all_of(messages->begin(), messages->end(),
                    [](const Json& message) { return message.is_object(); })) {
        return true;
    }
    return jsonString(object, "conversation_id").has_value() || jsonString(object, "id").has_value();
}

std::vector<const Json*> collectConversationObjects(const Json& value) {
    std::vector<const Json*> found;
    std::vector<const Json*> pending{&value};
    std::vector<const Json*> children;
    while (!pending.empty()) {
        const Json* next = pending.back();
        pending.pop_back();
        if (!next->is_structured()) continue;
        if (isConversationObject(*next)) found.push_back(next);
        // Children go on the stack last first, so the first is searched next.
        children.clear();
        for (const Json& child : *next) children.push_back(&child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return found;
}

std::optional<Json> decodeJSONContainer(std::string_view contents) { return parseJsonDocument(contents); }

}  // namespace tolva::ChatGPTConversationObjects
