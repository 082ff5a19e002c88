#pragma once
// One file of the synthetic home, written through a large buffer. Closing it sets its modification
// time to the given instant, so a generated home carries the same times wherever and whenever it
// is made (a tool's files look modified when their last entry was written).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace tolva::bench {

class OutputFile {
public:
    // Creates the file and its parent folders; throws std::runtime_error when it can't.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view text);
    // The text followed by a line feed.
    void line(std::string_view text);
    std::uint64_t bytesWritten() const { return bytes_; }
    // Flushes, closes and stamps the file with the modification time (milliseconds since 1970).
    void close(std::int64_t modifiedMillis);

    // Writes a whole file in one call; returns its size.
    static std::uint64_t writeWhole(const std::filesystem::path& path, std::string_view content,
                                    std::int64_t modifiedMillis);
    static void setModificationTime(const std::filesystem::path& path, std::int64_t modifiedMillis);

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::uint64_t bytes_ = 0;
};

}  // namespace tolva::bench
