#pragma once
// What the fuzz targets share: the input as text or as fields, and a home folder of their own where
// a target writes the input as the files or database a source tool would have left, for the
// adapters that read files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva::fuzzing {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut into `count` fields at the byte 0x1E (record separator): the last field takes the
// rest, missing ones are empty. Lets one input fill several files, columns or values.
std::vector<std::string_view> fields(std::string_view bytes, std::size_t count);

// A temporary home folder made once per process (under $TMPDIR) and removed at exit.
class FuzzHome {
public:
    static FuzzHome& shared();

    std::filesystem::path path(std::string_view relativePath) const { return root_ / relativePath; }
    // Writes the bytes at the path below the home folder, creating its folders.
    std::filesystem::path write(std::string_view relativePath, std::string_view bytes) const;
    // Creates a SQLite database at the path below the home folder with `schema` (statements separated
    // by ";"), then runs each insert with its values bound as texts (?1, ?2, …).
    void writeDatabase(
        std::string_view relativePath, std::string_view schema,
        const std::vector<std::pair<std::string, std::vector<std::string_view>>>& inserts) const;
    // Removes everything below the home folder, so that one input never sees another's files.
    void clear() const;

    // Makes the source look for its store at the path below the home folder only.
    void setRoot(SourceKind kind, std::string_view relativePath);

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

// Reads every record, so that a sanitizer sees any bad one; the sum of their text sizes.
std::size_t touch(const SourceImportBatch& batch);
std::size_t touch(const ImportedConversation& conversation);

// The first installation the adapter finds in the shared home, imported whole; nothing when it
// finds none. An import that fails (as a store that cannot be read makes it) is no fault.
void importFirstInstallation(const ConversationSourceAdapter& adapter);

}  // namespace tolva::fuzzing
