/*
 * Reads another tool's file either as a stream of bounded chunks or as chosen byte ranges. Both go
 * through openRegularFile, so only regular files are read.
 */
#include "Platform/FilePieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/Files.h"

namespace tolva::files {

bool readInChunks(const std::filesystem::path& file, std::size_t chunkBytes, std::uint64_t maximumBytes,
                  const std::function<bool(std::string_view piece)>& visit, ReadProblem* problem) {
    std::uint64_t size = 0;
    const FileDescriptor fd = openRegularFile(file, &size, problem);
    if (!fd.valid()) return false;
    // The fstat size turns an oversized file away before anything is visited. The loop below still
    // caps the total, because the file may grow.
    if (size > maximumBytes) {
        if (problem) *problem = ReadProblem{false, largerThanReason(maximumBytes)};
        return false;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // At least one byte, so a chunkBytes of 0 still reads. A zero-length read returns 0 and would
    // end the loop at once.
    std::string buffer(std::max<std::size_t>(chunkBytes, 1), '\0');
    std::uint64_t read = 0;
    while (read < maximumBytes) {
        // Example: with maximumBytes 10 and chunkBytes 4, the reads ask for 4, 4 and then 2.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), maximumBytes - read));
        const ssize_t count = ::read(fd.get(), buffer.data(), wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // the end, or a read error: what was read stands
        read += static_cast<std::uint64_t>(count);
        if (!visit(std::string_view(buffer.data(), static_cast<std::size_t>(count)))) break;
    }
    // True even when a read error stopped the loop early.
    return true;
}

std::optional<std::vector<std::string>> readRanges(
    const std::filesystem::path& file, const std::vector<std::pair<std::uint64_t, std::size_t>>& ranges) {
    const FileDescriptor fd = openRegularFile(file);
    if (!fd.valid()) return std::nullopt;
    std::vector<std::string> pieces;
    pieces.reserve(ranges.size());
    for (const auto& [offset, length] : ranges) {
        std::string& piece = pieces.emplace_back(length, '\0');
        std::size_t filled = 0;
        while (filled < length) {
            // pread uses explicit offsets, so ranges may come in any order and may overlap.
            const ssize_t count = ::pread(fd.get(), piece.data() + filled, length - filled,
                                          static_cast<off_t>(offset + filled));
            if (count < 0 && errno == EINTR) continue;
            // A read error drops every piece, even those already read.
            if (count < 0) return std::nullopt;
            // End of file. For example, range (90, 20) of a 100-byte file is cut to 10 bytes by
            // the resize below.
            if (count == 0) break;
            filled += static_cast<std::size_t>(count);
        }
        piece.resize(filled);
    }
    return pieces;
}

}  // namespace tolva::files
