#include "AppCore/AppSettingsStore.h"

#include <exception>
#include <limits>
#include <vector>

#include "AppCore/AppIdentity.h"
#include "AppCore/ApplicationSupportFolder.h"
#include "Platform/Error.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

std::optional<AppSettingsSnapshot> decodedSettings(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    return AppSettingsSnapshot::decode(*bytes);
}

std::string quotedKeys(const std::vector<std::string>& keys) {
    std::string joined;
    for (const std::string& key : keys) joined += (joined.empty() ? "\u201c" : ", \u201c") + key + "\u201d";
    return joined;
}

// What the settings file gives: its snapshot, unless it is absent or passed over, and what kept it
// from being read whole. A file that is not there is no problem.
struct FileReading {
    std::optional<AppSettingsSnapshot> snapshot;
    std::optional<std::string> problem;
};

FileReading readSettingsFile(const std::filesystem::path& file) {
    files::ReadProblem readProblem;
    const auto bytes = files::readRegularFile(file, std::numeric_limits<std::size_t>::max(), &readProblem);
    const std::string named = "The settings file \u201c" + file.string() + "\u201d";
    if (!bytes) {
        if (readProblem.gone) return {};
        return {std::nullopt, named + " couldn't be read: " + readProblem.reason + "."};
    }
    auto decoding = AppSettingsSnapshot::decodeKeys(*bytes);
    if (!decoding) return {std::nullopt, named + " couldn't be read: it holds no JSON object."};
    FileReading reading{std::move(decoding->snapshot), std::nullopt};
    const std::vector<std::string>& rejected = decoding->rejectedKeys;
    if (rejected.size() == 1) {
        reading.problem = named + " has a value of the wrong type, so the setting " + quotedKeys(rejected) +
                          " keeps its default.";
    } else if (!rejected.empty()) {
        reading.problem = named + " has values of the wrong type, so the settings " + quotedKeys(rejected) +
                          " keep their defaults.";
    }
    return reading;
}

// What kept the file from being written, or nothing; the old file then stays as it was. The file
// holds the messages-API key, so its folder is made and checked as Tolva's data folder is: owner-
// only, and never a link, nor the file itself, that would carry the key wherever it points.
std::optional<std::string> writeSettingsFile(const std::filesystem::path& file, const std::string& bytes) {
    try {
        const auto folder = ApplicationSupportFolder::open(file.parent_path(), /*create=*/true);
        const std::string name = file.filename().string();
        ApplicationSupportFolder::openEntry(folder->descriptor.get(), name, file, /*folder=*/false,
                                            /*create=*/false, /*missingAllowed=*/true, /*narrow=*/true);
        files::writeFileAtomically(folder->path / name, bytes, /*ownerOnly=*/true);
        return std::nullopt;
    } catch (const std::exception&) {
        return describe(std::current_exception());
    }
}

// The messages-API key is kept once, in the owner-only settings file: the mirror holds the rest.
AppSettingsSnapshot withoutAPIKey(AppSettingsSnapshot snapshot) {
    snapshot.anthropicAPIKey.clear();
    return snapshot;
}

}  // namespace

AppSettingsStore::AppSettingsStore(UserDefaults defaults, std::optional<std::filesystem::path> fileURL)
    : AppSettingsStore(defaults, fileURL, load(defaults, fileURL)) {}

AppSettingsStore::AppSettingsStore(UserDefaults defaults, std::optional<std::filesystem::path> fileURL,
                                   Loaded loaded)
    : defaults_(std::move(defaults)),
      fileURL_(std::move(fileURL)),
      snapshot_(std::move(loaded.snapshot)),
      loadProblem_(std::move(loaded.problem)) {
    // A key left in the mirror moves to the file; the mirror keeps it until the file holds it.
    if (fileURL_ && loaded.keyInMirror) persist();
}

AppSettingsStore::Loaded AppSettingsStore::load(const UserDefaults& defaults,
                                                const std::optional<std::filesystem::path>& fileURL) {
    FileReading file = fileURL ? readSettingsFile(*fileURL) : FileReading();
    // The mirror: the settings saved last, and a key an earlier version (or a failed write) left
    // only there.
    auto fromMirror = decodedSettings(defaults.data(AppIdentity::settingsStorageKey));
    const bool keyInMirror = fromMirror && !fromMirror->anthropicAPIKey.empty();
    if (file.snapshot) {
        if (file.snapshot->anthropicAPIKey.empty() && keyInMirror)
            file.snapshot->anthropicAPIKey = fromMirror->anthropicAPIKey;
        return {std::move(*file.snapshot), std::move(file.problem), keyInMirror};
    }
    if (file.problem)
        *file.problem +=
            fromMirror ? " The settings saved last are in use." : " The default settings are in use.";
    return {std::move(fromMirror).value_or(AppSettingsSnapshot()), std::move(file.problem), keyInMirror};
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
    saveProblem_ = fileURL_ ? writeSettingsFile(*fileURL_, bytes) : std::nullopt;
    const bool fileWritten = fileURL_ && !saveProblem_;
    defaults_.setData(AppIdentity::settingsStorageKey, fileWritten ? mirrorBytes : bytes);
}

}  // namespace tolva
