/*
 * Parses a file URI into a local path by hand. It checks the scheme, cuts off any query or
 * fragment, and accepts only an empty or localhost authority. It then percent-decodes the path and
 * refuses bytes that are not usable.
 */
#include "Platform/FileURI.h"

#include "Platform/UnicodeText.h"

namespace tolva::FileURI {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Fewer than two characters follow the '%'. For example, "a%4" has size 3, and at i = 1 we
        // get 1 + 2 >= 3.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // Any byte value may result here; zero bytes and invalid UTF-8 are checked by localPath.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// Folds ASCII letters only, whatever the locale.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> localPath(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || !equalsIgnoringASCIICase(uri.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    // With neither '?' nor '#', npos keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        const std::string_view host = rest.substr(0, pathStart);
        if (!host.empty() && !equalsIgnoringASCIICase(host, "localhost")) return std::nullopt;
        if (pathStart == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(pathStart);
    }
    // A relative path such as "file:a" is refused.
    if (!rest.starts_with('/')) return std::nullopt;
    auto path = percentDecoded(rest);
    // A decoded "%00" would cut the path short in C calls, so a path holding a zero byte is
    // refused.
    if (!path || path->find('\0') != std::string::npos || !text::isValidUTF8(*path)) return std::nullopt;
    return path;
}

}  // namespace tolva::FileURI
