#include "AppCore/AppSettingsStore.h"

#include <exception>

#include "AppCore/AppIdentity.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

// The settings hold the messages-API key: new folders on the way to the file are owner-only,
// and the file itself is written 0600.
constexpr unsigned kOwnerOnlyFolderMode = 0700;

std::optional<AppSettingsSnapshot> decoded(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    return AppSettingsSnapshot::decode(*bytes);
}

// False when the file could not be written: the old file stays as it was.
bool writeSettingsFile(const std::filesystem::path& file, const std::string& bytes) {
    files::createDirectories(file.parent_path(), kOwnerOnlyFolderMode);
    try {
        files::writeFileAtomically(file, bytes, /*ownerOnly=*/true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The messages-API key is kept once, in the owner-only settings file: the mirror holds the rest.
AppSettingsSnapshot withoutAPIKey(AppSettingsSnapshot snapshot) {
    snapshot.anthropicAPIKey.clear();
    return snapshot;
}

// A key that only the mirror holds (an earlier version mirrored it, or the file could not be
// written then).
std::string mirroredAPIKey(const UserDefaults& defaults) {
    auto mirrored = decoded(defaults.data(AppIdentity::settingsStorageKey));
    return mirrored ? mirrored->anthropicAPIKey : std::string();
}

}  // namespace

AppSettingsStore::AppSettingsStore(UserDefaults defaults, std::optional<std::filesystem::path> fileURL)
    : defaults_(std::move(defaults)),
      fileURL_(std::move(fileURL)),
      snapshot_(loadSnapshot(defaults_, fileURL_)) {
    // A key left in the mirror moves to the file; the mirror keeps it until the file holds it.
    if (fileURL_ && !mirroredAPIKey(defaults_).empty()) persist();
}

AppSettingsSnapshot AppSettingsStore::loadSnapshot(const UserDefaults& defaults,
                                                   const std::optional<std::filesystem::path>& fileURL) {
    if (fileURL) {
        if (auto fromFile = decoded(files::readRegularFile(*fileURL))) {
            if (fromFile->anthropicAPIKey.empty()) fromFile->anthropicAPIKey = mirroredAPIKey(defaults);
            return *fromFile;
        }
    }
    if (auto fromMirror = decoded(defaults.data(AppIdentity::settingsStorageKey))) return *fromMirror;
    return AppSettingsSnapshot();
}

std::size_t AppSettingsStore::subscribe(Subscriber subscriber) {
    std::size_t token = nextToken_++;
    subscribers_[token] = subscriber;
    subscriber(snapshot_);  // its own copy: it may unsubscribe while it runs
    return token;
}

void AppSettingsStore::unsubscribe(std::size_t token) { subscribers_.erase(token); }

void AppSettingsStore::update(const std::function<void(AppSettingsSnapshot&)>& mutation) {
    AppSettingsSnapshot copy = snapshot_;
    mutation(copy);
    snapshot_ = std::move(copy);
    // A subscriber may subscribe or unsubscribe while it is told; tell those present now.
    auto subscribers = subscribers_;
    for (const auto& [token, subscriber] : subscribers) subscriber(snapshot_);
    persist();
}

void AppSettingsStore::persist() {
    std::string bytes;
    std::string mirrorBytes;
    try {
        bytes = snapshot_.encode();
        mirrorBytes = withoutAPIKey(snapshot_).encode();
    } catch (const std::exception&) {
        return;  // Neither stored form is touched by settings that cannot be written.
    }
    // Without a file written, the mirror is all that holds the settings: the key stays in it.
    const bool fileWritten = fileURL_ && writeSettingsFile(*fileURL_, bytes);
    defaults_.setData(AppIdentity::settingsStorageKey, fileWritten ? mirrorBytes : bytes);
}

}  // namespace tolva
