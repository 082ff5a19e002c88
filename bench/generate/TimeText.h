#pragma once
// Date and time texts in the forms the source tools write, computed from milliseconds since 1970
// in UTC by calendar arithmetic alone (no time zone or locale of the machine enters).
#include <cstdint>
#include <string>

namespace tolva::bench {

// "2025-03-04T10:11:12.345Z"
std::string isoTimestamp(std::int64_t epochMillis);
// "2025-03-04 10:11:12"
std::string plainTimestamp(std::int64_t epochMillis);
// "2025-03-04T10-11-12" (file names of Codex rollouts)
std::string fileNameTimestamp(std::int64_t epochMillis);
// "2025/03/04" (Codex's dated folders)
std::string datedFolder(std::int64_t epochMillis);

}  // namespace tolva::bench
