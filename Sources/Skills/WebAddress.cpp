/*
 * Checks and takes apart web addresses. httpHost accepts only well-formed http or https addresses
 * and returns their host in lower case. isInDomain tells whether a host is a domain or one of its
 * subdomains. percentEncodedPathSegment escapes text for use as one path segment. All character
 * tests are ASCII-only and independent of locale, so bytes above 127 are never letters or digits.
 */
#include "Skills/Internal/WebAddress.h"

#include <cctype>

namespace tolva::webaddress {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isAllowedCharacter(char c) {
    // Percent is let through here; isWellFormed then requires it to open an escape.
    static constexpr std::string_view kReservedAndPercent = ":/?#[]@!$&'()*+,;=%";
    return isUnreserved(c) || kReservedAndPercent.find(c) != std::string_view::npos;
}

// Every character is RFC 3986's and every "%" starts a two-digit escape.
bool isWellFormed(std::string_view address) {
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (!isAllowedCharacter(address[i])) return false;
        // Both escape digits must exist and be hex: "%4" at the end, or "%G1", makes the whole
        // address ill-formed.
        if (address[i] == '%' &&
            (i + 2 >= address.size() || !isHexDigit(address[i + 1]) || !isHexDigit(address[i + 2])))
            return false;
    }
    return true;
}

std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host of an authority: what follows its last "@", without a ":port" of digits.
std::optional<std::string_view> hostOfAuthority(std::string_view authority) {
    const std::size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // A bracketed host keeps everything after the "@", port included, since its colons are not
    // split off.
    if (!host.starts_with('[')) {
        const std::size_t colon = host.rfind(':');
        if (colon != std::string_view::npos) {
            const std::string_view port = host.substr(colon + 1);
            // An empty port passes, so "h:" gives host "h"; "h:8a" gives no host at all.
            for (char c : port)
                if (!isDigit(c)) return std::nullopt;
            host = host.substr(0, colon);
        }
    }
    if (host.empty() || host.find('%') != std::string_view::npos) return std::nullopt;
    return host;
}

}  // namespace

std::optional<std::string> httpHost(std::string_view address) {
    if (!isWellFormed(address)) return std::nullopt;
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string scheme = lowercasedASCII(address.substr(0, colon));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const std::optional<std::string_view> host = hostOfAuthority(rest.substr(0, rest.find_first_of("/?#")));
    if (!host) return std::nullopt;
    return lowercasedASCII(*host);
}

bool isInDomain(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    // The dot before the suffix is required: for domain "b.org", "a.b.org" matches but "ab.org"
    // does not.
    return host.size() > domain.size() + 1 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

std::string percentEncodedPathSegment(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (char c : segment) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            // Every other byte, each byte of multi-byte UTF-8 included, becomes upper-case hex: a
            // space gives "%20", "/" gives "%2F".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace tolva::webaddress
