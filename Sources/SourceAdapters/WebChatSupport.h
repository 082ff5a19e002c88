#pragma once
// Helpers shared by the adapters that reread their whole store at every import.
#include <filesystem>
#include <string>
#include <vector>

namespace tolva::WebChatSupport {

// The cursor payload for these files: the sorted-key JSON of their fingerprint map with sizes
// ("<seconds>:<bytes>" per path), or "{}" when it cannot be written. One status call per file.
std::string fingerprint(const std::vector<std::filesystem::path>& files);

}  // namespace tolva::WebChatSupport
