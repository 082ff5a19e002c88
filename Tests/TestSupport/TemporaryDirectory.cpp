/*
 * mkdtemp replaces the XXXXXX with a unique name and creates that folder under the system
 * temporary folder. The destructor removes the whole tree and ignores errors. write creates any
 * missing parent folders and throws if the file cannot be written.
 */
#include "TestSupport/TemporaryDirectory.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace tolva::testing {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolva-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryDirectory::write(std::string_view relativePath,
                                                std::string_view content) const {
    // A relativePath that is absolute replaces path_ entirely when joined.
    auto full = path_ / std::filesystem::path(relativePath);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + full.string());
    return full;
}

}  // namespace tolva::testing
