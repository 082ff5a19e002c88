#include "Platform/UserDefaults.h"

#include <functional>
#include <mutex>

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Json.h"

namespace tolva {
namespace {

// One lock for every store in the process: two stores may name the same file.
std::mutex& writeLock() {
    static std::mutex mutex;
    return mutex;
}

// The stored object; a missing, unreadable or malformed file (or one whose top level is not an
// object) reads as empty.
Json loadEntries(const std::filesystem::path& file) {
    if (const auto text = files::readRegularFile(file)) {
        if (auto document = parseJsonDocument(*text); document && document->is_object()) return *document;
    }
    return Json::object();
}

// Read, change and write back under the lock; `change` says whether it changed anything. The
// store never fails its caller: a write that cannot be made leaves the file as it was.
void modifyEntries(const std::filesystem::path& file, const UserDefaults::FolderPreparation& prepareFolder,
                   const std::function<bool(Json&)>& change) {
    std::lock_guard lock(writeLock());
    Json entries = loadEntries(file);
    if (!change(entries)) return;
    try {
        if (prepareFolder) {
            prepareFolder(file.parent_path());
        } else {
            files::createDirectories(file.parent_path(), 0700);
        }
        files::writeFileAtomically(file, writeJsonCompact(entries), /*ownerOnly=*/true);
    } catch (const Error&) {
    }
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file, FolderPreparation prepareFolder)
    : file_(std::move(file)), prepareFolder_(std::move(prepareFolder)) {}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
    return jsonString(loadEntries(file_), key);
}

void UserDefaults::setData(std::string_view key, std::string_view bytes) {
    modifyEntries(file_, prepareFolder_, [&](Json& entries) {
        entries[std::string(key)] = std::string(bytes);
        return true;
    });
}

bool UserDefaults::boolValue(std::string_view key) const {
    return jsonBool(loadEntries(file_), key).value_or(false);
}

void UserDefaults::setBool(std::string_view key, bool value) {
    modifyEntries(file_, prepareFolder_, [&](Json& entries) {
        entries[std::string(key)] = value;
        return true;
    });
}

bool UserDefaults::contains(std::string_view key) const {
    return jsonMember(loadEntries(file_), key) != nullptr;
}

void UserDefaults::remove(std::string_view key) {
    modifyEntries(file_, prepareFolder_, [&](Json& entries) { return entries.erase(std::string(key)) > 0; });
}

}  // namespace tolva
