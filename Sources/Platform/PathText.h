#pragma once
// Path text rules, as text (no std::filesystem surprises: `home / "/x"` would drop `home`).
#include <string>
#include <string_view>

namespace tolva::paths {

// `base` and `component` joined by exactly one "/": a trailing "/" on `base` and a leading "/" on
// `component` are tolerated; an empty component gives `base` unchanged.
std::string join(std::string_view base, std::string_view component);

// The path without trailing "/" (except "/" itself).
std::string removingTrailingSlashes(std::string_view path);

// The text after the last "/" of the path without trailing slashes; "/" for the root folder;
// the whole text when there is no "/".
std::string lastComponent(std::string_view path);
// The path up to (not including) its last component; "/" for "/x"; "" for a bare name.
std::string deletingLastComponent(std::string_view path);
// The extension of the last component without the dot, or "".
std::string extension(std::string_view path);

// Tilde expansion as the platform does it: "~" alone or followed by "/" stands for the home folder
// of the user running the process ($HOME, else the password database); "~name" for that user's
// home folder when known; any other text is unchanged.
std::string expandTilde(std::string_view path);

// Path standardisation: empty and "." components removed, trailing "/" dropped, ".." resolved in
// an absolute path (a relative path keeps its ".." components), and a leading "/private" removed
// when the path without it still names an existing entry.
std::string standardize(std::string_view path);

// The user's home folder as the process sees it ($HOME, else the password database).
std::string processHomeDirectory();

}  // namespace tolva::paths
