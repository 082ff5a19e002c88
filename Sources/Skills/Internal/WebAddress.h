#pragma once
// The little of web addresses that skill links need: the host of an http(s) address and the
// percent-encoding of one path segment. Strict on purpose: an address is only taken when every
// character is one RFC 3986 allows, so no reader can see another host in it than we do.
#include <optional>
#include <string>
#include <string_view>

namespace tolva::webaddress {

// The lower-cased host of an "http" or "https" address ("scheme://[userinfo@]host[:port]..."), or
// absent when the text is not such an address: another scheme, no "//" authority, an empty host, a
// host holding a percent escape, or any character outside RFC 3986's set (spaces, "\", non-ASCII).
std::optional<std::string> httpHost(std::string_view address);

// True when `host` is `domain` or one of its subdomains ("gist.github.com" for "github.com"; not
// "github.com.evil.example" nor "evilgithub.com"). Both are compared as given.
bool isInDomain(std::string_view host, std::string_view domain);

// The text with every byte other than the unreserved characters (letters, digits, "-", ".", "_",
// "~") written as "%XX".
std::string percentEncodedPathSegment(std::string_view segment);

}  // namespace tolva::webaddress
