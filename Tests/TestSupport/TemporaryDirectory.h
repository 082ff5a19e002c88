#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. Tests use one as the home folder so nothing touches the real one.
#include <filesystem>
#include <string>
#include <string_view>

namespace tolva::testing {

class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

    // Writes a file (creating parent folders) relative to this folder; returns its full path.
    std::filesystem::path write(std::string_view relativePath, std::string_view content) const;

private:
    std::filesystem::path path_;
};

}  // namespace tolva::testing
