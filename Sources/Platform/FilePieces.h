#pragma once
// Reading parts of another tool's file, so that a large file costs a buffer rather than its size.
// Files are opened as openRegularFile opens them (a FIFO or device is refused, never waited on).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Files.h"

namespace tolva::files {

// Hands the file's bytes to `visit` in order, in pieces of at most `chunkBytes`, until the end of
// the file, a read error, `maximumBytes` bytes in all (a file that grows while it is read), or
// `visit` returning false. False when the file cannot be opened, is not a regular file or is larger
// than `maximumBytes`; nothing is visited then, and `problem` (when given) says why. The views are
// valid only during the call of `visit`.
bool readInChunks(const std::filesystem::path& file, std::size_t chunkBytes, std::uint64_t maximumBytes,
                  const std::function<bool(std::string_view piece)>& visit, ReadProblem* problem = nullptr);

// The bytes of each (offset, length) range of the file, in order; a range that reaches past the end
// gives what the file holds of it. Absent when the file cannot be opened or a read fails.
std::optional<std::vector<std::string>> readRanges(
    const std::filesystem::path& file, const std::vector<std::pair<std::uint64_t, std::size_t>>& ranges);

}  // namespace tolva::files
