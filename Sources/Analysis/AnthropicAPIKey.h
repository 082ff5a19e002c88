#pragma once
// Where the messages-API key comes from, and which keys may go into a request header.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// What key resolution reads besides the settings: injected so that tests never see the real
// environment or home folder.
struct APIKeySources {
    std::optional<std::string> environmentKey;  // the value of ANTHROPIC_API_KEY, when set
    std::filesystem::path homeDirectory;        // holds ".claude/.credentials"

    // The running process's ANTHROPIC_API_KEY and the process user's home folder.
    static APIKeySources current();
};

// The key to use, first match wins: the settings key when not empty (unchanged, blanks and all);
// the environment key when set and not empty; the credentials file under the home folder, trimmed,
// when it is a bare key ("sk-ant-…") or a JSON object with a non-empty "claudeAiOauth" text (or,
// when that member is not a text, a non-empty "api_key" text). Never fails: anything unreadable
// gives nothing. Reads one small file.
std::optional<std::string> resolveAPIKey(std::string_view settingsKey, const APIKeySources& sources);

// False when the key holds a line break or another control character (C0, DEL, C1, U+2028,
// U+2029), which would change the header text it is written into.
bool isHeaderSafeAPIKey(std::string_view key);

}  // namespace tolva
