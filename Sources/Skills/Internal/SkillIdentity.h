#pragma once
// The pure rules that name a skill across hosts: version-like folder names, the normalised
// identifier, the slash command a body announces, and which names may become a folder of their own
// inside a skills folder. No file access.
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// True when the trimmed name, after one leading "v" that a numeric character follows, is at least
// two dot-separated pieces each made only of numeric characters: "1.0.0", "2024.06", "v2.1"; not
// "3", "1..2", "V1.2", "1.2-beta" or "v.1".
bool isLikelyVersionDirectoryName(std::string_view name);

// The trimmed text, or absent when the input is absent or the trimmed text is empty, holds "/" or
// "\", is "." or "..", or holds a control character (bidirectional controls included). Letter case
// is kept.
std::optional<std::string> normalizedSkillIdentifier(std::optional<std::string_view> text);

// The command of the first line that, trimmed, begins with "# /": the characters after those three
// up to the first white space, em dash or hyphen, normalised; lines whose command normalises to
// nothing are passed over. "# /review-pr now" gives "review".
std::optional<std::string> slashCommandNameFromBody(std::string_view body);

// True when `name` names one entry directly inside a folder: not empty, not "." or "..", and
// without "/", NUL or other control characters (bidirectional controls included).
bool isUsableFolderName(std::string_view name);

}  // namespace tolva
