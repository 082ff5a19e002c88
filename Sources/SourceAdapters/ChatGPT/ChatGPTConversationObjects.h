#pragma once
// ChatGPT keeps each conversation as one JSON object (an exported conversation, a cached API
// response, a desktop conversation file) that turns up whole in a file, one per line, or nested
// anywhere in a larger JSON value. These pure functions recognise such objects and collect them.
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace tolva::ChatGPTConversationObjects {

// An object whose "title" is a text and that has a "mapping" object, a "messages" array of objects
// only (an empty one counts), a "conversation_id" text or an "id" text.
bool isConversationObject(const Json& object);

// Every conversation object in the value, depth first: an object before what its members hold
// (members in key order, the search going on inside a conversation object too), array elements
// in order. Pointers into `value`, valid while it lives. Walks with a stack of its own, so no
// nesting depth can overflow the call stack. Linear in the size of the value.
std::vector<const Json*> collectConversationObjects(const Json& value);

// A file's whole contents parsed as JSON whose top level is an array or an object (the platform
// parser's rules: strict, nesting capped, valid UTF-8); absent otherwise.
std::optional<Json> decodeJSONContainer(std::string_view contents);

}  // namespace tolva::ChatGPTConversationObjects
