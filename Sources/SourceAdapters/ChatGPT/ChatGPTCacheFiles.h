#pragma once
// The conversation objects in one file of a ChatGPT store, however the file holds them: a whole
// JSON document, one JSON object per line, or objects embedded in the printable text of a binary
// LevelDB file. Each object is handed to a visitor while the value it came from lives, so that no
// more than one file's values are held at once.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Json.h"

namespace tolva::ChatGPTCacheFiles {

// Called with each conversation object, depth first in the order ChatGPTConversationObjects finds them.
using ObjectVisitor = std::function<void(const Json& conversationObject)>;

// When the whole content is a JSON array or object: visits the conversation objects in it, true.
// False otherwise (nothing visited).
bool visitDocument(std::string_view content, const ObjectVisitor& visit);

// Visits the conversation objects of each line that is a JSON object, in order.
void visitLines(std::string_view text, const ObjectVisitor& visit);

// Visits the conversation objects of each JSON object embedded in the printable text, in order.
// True when the text holds at least one embedded JSON object (of any kind).
bool visitEmbedded(std::string_view printableText, const ObjectVisitor& visit);

// The bytes as text: unchanged when they are UTF-8, else read as ISO Latin-1 (one character a byte).
std::string decodedText(std::string bytes);

// Whether the file's extension, lower-cased, is "jsonl".
bool isJSONLines(const std::filesystem::path& file);

}  // namespace tolva::ChatGPTCacheFiles
