#pragma once
// What the fuzz targets share: the input as text, and a home folder of their own where a target
// writes the input as the file a source tool would have left, for the adapters that read files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "AppCore/SourceAdapter.h"

namespace tolva::fuzzing {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A temporary home folder made once per process (under $TMPDIR) and removed at exit.
class FuzzHome {
public:
    static FuzzHome& shared();

    // Writes the bytes at the path below the home folder, creating its folders.
    std::filesystem::path write(std::string_view relativePath, std::string_view bytes) const;
    // Removes everything below the home folder, so that one input never sees another's files.
    void clear() const;

    SourceImportContext context() const { return {settings_, environment_, std::nullopt}; }
    const AppSettingsSnapshot& settings() const { return settings_; }
    const AppRuntimeEnvironment& environment() const { return environment_; }

private:
    FuzzHome();
    ~FuzzHome();

    std::filesystem::path root_;
    AppRuntimeEnvironment environment_;
    AppSettingsSnapshot settings_;
};

// The first installation the adapter finds in the shared home, imported whole; nothing when it
// finds none. Every record is touched, so that a sanitizer sees any bad one.
void importFirstInstallation(const ConversationSourceAdapter& adapter);

}  // namespace tolva::fuzzing
