#include "Analysis/AnthropicAPIKey.h"

#include <cstdlib>

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr std::string_view kCredentialsFile = ".claude/.credentials";
constexpr std::string_view kBareKeyPrefix = "sk-ant-";
// A credentials file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxCredentialsBytes = 1 << 20;

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> keyFromCredentials(const std::filesystem::path& homeDirectory) {
    const auto path = paths::join(homeDirectory.string(), kCredentialsFile);
    const auto content = files::readRegularFile(path, kMaxCredentialsBytes);
    if (!content || !text::isValidUTF8(*content)) return std::nullopt;
    std::string trimmed = text::trimmed(*content);
    if (trimmed.starts_with(kBareKeyPrefix)) return trimmed;

    const auto document = parseJsonDocument(trimmed);
    if (!document || !document->is_object()) return std::nullopt;
    if (const Json* oauth = jsonMember(*document, "claudeAiOauth"); oauth && oauth->is_string()) {
        return nonEmpty(oauth->get<std::string>());
    }
    return nonEmpty(jsonString(*document, "api_key"));
}

}  // namespace

APIKeySources APIKeySources::current() {
    APIKeySources sources;
    if (const char* value = std::getenv("ANTHROPIC_API_KEY")) sources.environmentKey = value;
    sources.homeDirectory = paths::processHomeDirectory();
    return sources;
}

std::optional<std::string> resolveAPIKey(std::string_view settingsKey, const APIKeySources& sources) {
    if (!settingsKey.empty()) return std::string(settingsKey);
    if (auto key = nonEmpty(sources.environmentKey)) return key;
    return keyFromCredentials(sources.homeDirectory);
}

bool isHeaderSafeAPIKey(std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        const auto next = i + 1 < key.size() ? static_cast<unsigned char>(key[i + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return false;  // C1 controls, NEL among them
        if (byte == 0xE2 && next == 0x80 && i + 2 < key.size()) {
            const auto last = static_cast<unsigned char>(key[i + 2]);
            if (last == 0xA8 || last == 0xA9) return false;  // line and paragraph separators
        }
    }
    return true;
}

}  // namespace tolva
