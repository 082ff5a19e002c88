#pragma once
// What the tests of the cache adapters share.
#include <string>
#include <string_view>

namespace tolva::testing {

// ASCII text as a browser's IndexedDB stores it when it keeps two bytes a character (UTF-16LE).
inline std::string utf16(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A Claude web chat as the application caches it, among LevelDB's framing: its uuid, a leaf
// message, its name, summary and creation date.
inline std::string cachedChat(std::string_view uuid, std::string_view name, std::string_view summary,
                              std::string_view date) {
    return std::string("\x00\x11", 2) + "\"uuid\"" + std::string(uuid) +
           "\x01\"current_leaf_message_uuid\"ffffffff-0000-4000-8000-00000000000f\x02\"name\"" +
           std::string(name) + "\"\x03summary" + std::string(summary) + "settingso\"{}created_at\"" +
           std::string(date) + std::string("\xff\x00", 2);
}

// A Claude Desktop draft as the application caches it (lines escaped as "\\n" inside the value).
inline std::string cachedDraft(std::string_view id, std::string_view text, std::string_view updatedAt) {
    return std::string("\x00\x17", 2) + "store:chat-draft:" + std::string(id) + R"({"text":")" +
           std::string(text) + R"(","updatedAt":)" + std::string(updatedAt) + "}" + std::string(90, '.') +
           std::string("\x00", 1);
}

}  // namespace tolva::testing
