#include "SourceAdapters/ChatGPT/ChatGPTCacheFiles.h"

#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ChatGPT/ChatGPTConversationObjects.h"
#include "SourceAdapters/Support/JSONLineReader.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva::ChatGPTCacheFiles {

namespace {

void visitObjectsIn(const Json& value, const ObjectVisitor& visit) {
    for (const Json* object : ChatGPTConversationObjects::collectConversationObjects(value)) visit(*object);
}

}  // namespace

bool visitDocument(std::string_view content, const ObjectVisitor& visit) {
    const auto document = ChatGPTConversationObjects::decodeJSONContainer(content);
    if (!document) return false;
    visitObjectsIn(*document, visit);
    return true;
}

void visitLines(std::string_view text, const ObjectVisitor& visit) {
    JSONLineReader::forEachTextLine(text, [&](std::string_view line) {
        return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& object, std::string_view) {
            visitObjectsIn(object, visit);
            return true;
        });
    });
}

bool visitEmbedded(std::string_view printableText, const ObjectVisitor& visit) {
    bool any = false;
    RecoveredText::forEachEmbeddedJSONObject(printableText, [&](Json& object) {
        any = true;
        visitObjectsIn(object, visit);
    });
    return any;
}

std::string decodedText(std::string bytes) {
    if (text::isValidUTF8(bytes)) return bytes;
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text += byte;
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

bool isJSONLines(const std::filesystem::path& file) {
    return text::lowercased(paths::extension(file.native())) == "jsonl";
}

}  // namespace tolva::ChatGPTCacheFiles
