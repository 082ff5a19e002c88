/*
 * Writes one file through a 1 MiB stdio buffer and counts the bytes written. On close, it stamps
 * both the access and the modification time with a given millisecond instant. Any failure to
 * create, write, close or stamp the file throws std::runtime_error naming the path.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

namespace tolva::bench {
namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path) {
    std::filesystem::create_directories(path.parent_path());
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path.string());
    // setvbuf runs right after fopen and before any write, as stdio requires.
    std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        throw std::runtime_error("cannot write " + path_.string());
    }
    bytes_ += text.size();
}

void OutputFile::line(std::string_view text) {
    write(text);
    write("\n");
}

void OutputFile::close(std::int64_t modifiedMillis) {
    // A second close does nothing. file_ is cleared before any throw so the destructor never
    // closes the file again.
    if (file_ == nullptr) return;
    // fclose flushes the buffer, so a failed buffered write can first show up here.
    int failed = std::fclose(file_);
    file_ = nullptr;
    if (failed != 0) throw std::runtime_error("cannot write " + path_.string());
    setModificationTime(path_, modifiedMillis);
}

std::uint64_t OutputFile::writeWhole(const std::filesystem::path& path, std::string_view content,
                                     std::int64_t modifiedMillis) {
    OutputFile file(path);
    file.write(content);
    file.close(modifiedMillis);
    return content.size();
}

// Access and modification times are set to the same instant. For example, 1700000000123 ms gives
// 1700000000 s and 123000000 ns.
void OutputFile::setModificationTime(const std::filesystem::path& path, std::int64_t modifiedMillis) {
    timespec times[2];
    times[0].tv_sec = modifiedMillis / 1000;
    times[0].tv_nsec = (modifiedMillis % 1000) * 1000000;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the modification time of " + path.string());
    }
}

}  // namespace tolva::bench
