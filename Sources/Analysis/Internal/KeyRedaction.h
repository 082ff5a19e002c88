#pragma once
// Keeps a secret out of a text that is shown to the user, however the text echoes it.
#include <string>
#include <string_view>

namespace tolva {

// `text` with every occurrence of `secret` replaced by "[redacted]". An occurrence may write any of
// the secret's characters escaped as JSON and other escapers do (a "\uXXXX" escape, surrogate pairs
// included, or a backslash before the character itself, with any number of backslashes) or
// percent-encoded ("%2D", unless the secret holds "%"), its ASCII letters in either case, and may
// be split by spaces, tabs and line breaks (written as they are or escaped, "\n" included); the
// whole occurrence, escapes and breaks inside it included, is replaced. The secret's base64 and
// base64url forms, alone or inside a longer encoded run at any byte offset, are found too; the whole
// run of base64 characters that holds one is replaced. A blank secret changes
// nothing. Linear in the text's length for any secret that does not repeat its own beginning; the
// text need not be valid UTF-8.
std::string redactingSecret(std::string_view text, std::string_view secret);

}  // namespace tolva
