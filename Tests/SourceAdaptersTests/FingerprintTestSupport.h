#pragma once
// Proof that an import did not read a file: the file is overwritten with as many other bytes and
// given back its exact modification time, so its fingerprint is unchanged while reading it would
// give nothing usable (no JSON, no SQLite database).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tolva::testing {

inline void overwriteKeepingFingerprint(const std::filesystem::path& file) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0) << file;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << std::string(static_cast<std::size_t>(before.st_size), '\x01');
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

}  // namespace tolva::testing
