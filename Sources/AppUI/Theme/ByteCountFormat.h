#pragma once
// Byte counts as the transcript's image cards show them: kilobytes or megabytes of 1024, the
// unit included, fewer fraction digits for the smaller unit. Written without the C library's
// locale (Qt sets it), so the text is the same on every system.
#include <cstdint>
#include <string>

namespace tolva {

// Below one megabyte (1,048,576 bytes): whole kilobytes, rounded, at least "1 KB" for a non-zero
// count ("0 KB" for none). From there: megabytes with one fraction digit, a ".0" left out
// ("1.5 MB", "3 MB"). No thousands separators.
std::string formatByteCount(std::uint64_t bytes);

}  // namespace tolva
