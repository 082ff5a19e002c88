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

void writeSettingsFile(const std::filesystem::path& file, const std::string& bytes) {
    files::createDirectories(file.parent_path(), kOwnerOnlyFolderMode);
    try {
        files::writeFileAtomically(file, bytes, /*ownerOnly=*/true);
    } catch (const std::exception&) {
        // The old file stays as it was; the mirror below still receives the new settings.
    }
}

}  // namespace

AppSettingsStore::AppSettingsStore(UserDefaults defaults, std::optional<std::filesystem::path> fileURL)
    : defaults_(std::move(defaults)),
      fileURL_(std::move(fileURL)),
      snapshot_(loadSnapshot(defaults_, fileURL_)) {}

AppSettingsSnapshot AppSettingsStore::loadSnapshot(const UserDefaults& defaults,
                                                   const std::optional<std::filesystem::path>& fileURL) {
    if (fileURL) {
        if (auto fromFile = decoded(files::readRegularFile(*fileURL))) return *fromFile;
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
    try {
        bytes = snapshot_.encode();
    } catch (const std::exception&) {
        return;  // Neither stored form is touched by settings that cannot be written.
    }
    if (fileURL_) writeSettingsFile(*fileURL_, bytes);
    defaults_.setData(AppIdentity::settingsStorageKey, bytes);
}

}  // namespace tolva
