#pragma once
// The local path a "file" URI names, read by a small parser of our own: the scheme "file" in any
// case, then either "//" with an empty authority or "localhost" (any case) and an absolute path, or
// an absolute path at once ("file:/a"). The path ends at a query ("?") or fragment ("#") and is
// percent-decoded; raw characters, spaces included, are taken as they stand. Absent for another
// scheme, another host, a malformed escape ("%", "%4", "%zz"), a decoded path that is not valid
// UTF-8 or holds a zero byte. Pure; never throws.
#include <optional>
#include <string>
#include <string_view>

namespace tolva::FileURI {

std::optional<std::string> localPath(std::string_view uri);

}  // namespace tolva::FileURI
