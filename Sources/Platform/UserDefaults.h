#pragma once
// The stand-in for the platform's user defaults: one JSON object in a file, one key per entry,
// read fresh on every access (another process may have written it) and written atomically,
// owner-only, since it mirrors settings that hold a secret. Like the platform's store, the setters
// never fail their caller: a write that cannot be made leaves the file as it was.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

class UserDefaults {
public:
    // Makes the file's folder ready before a write, or throws (tolva::Error) to refuse the write.
    using FolderPreparation = std::function<void(const std::filesystem::path& folder)>;

    // The store kept in `file` (normally "UserDefaults.json" in the application-support folder).
    // Before each write its folder is made by `prepareFolder`, or, without one, created with its
    // missing parents (0700).
    explicit UserDefaults(std::filesystem::path file, FolderPreparation prepareFolder = {});

    inline static constexpr const char* kFileName = "UserDefaults.json";

    const std::filesystem::path& file() const { return file_; }

    // A data value (bytes, stored as a JSON string, so they should be UTF-8 text: an invalid
    // sequence is stored as U+FFFD); absent when missing or of another type.
    std::optional<std::string> data(std::string_view key) const;
    void setData(std::string_view key, std::string_view bytes);

    // A boolean; false when missing or of another type.
    bool boolValue(std::string_view key) const;
    void setBool(std::string_view key, bool value);

    // Is anything stored under the key?
    bool contains(std::string_view key) const;
    void remove(std::string_view key);

private:
    std::filesystem::path file_;  // writes in this process are serialised by one lock in the .cpp
    FolderPreparation prepareFolder_;
};

}  // namespace tolva
