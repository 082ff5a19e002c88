#pragma once
// Owns the current settings snapshot of a running application: loads it once, publishes every
// assignment to subscribers, and saves it after every change to the settings file (owner-only, in
// an owner-only folder, since it holds the messages-API key) and to the user-defaults mirror. The
// key is stored once, in the file: the mirror holds it only while no file could be written.
// Used from one thread; reports no failure to its caller, but keeps what kept the settings file
// from being read whole, and from being written at the last save, for the window to show.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "AppCore/AppSettingsSnapshot.h"
#include "Platform/UserDefaults.h"

namespace tolva {

class AppSettingsStore {
public:
    using Subscriber = std::function<void(const AppSettingsSnapshot&)>;

    // Loads the snapshot (file, then mirror, then defaults). Writes only to move a key the mirror
    // still holds (an earlier version kept it there) into the file.
    AppSettingsStore(UserDefaults defaults, std::optional<std::filesystem::path> fileURL);

    const AppSettingsSnapshot& snapshot() const { return snapshot_; }
    // What kept the settings file from being read whole when the store loaded, for the user.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    // What kept the last save from writing the settings file (a link at its folder or at the file,
    // a folder that cannot be made, a failed write), for the user; none once a save wrote it.
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }

    // Subscribes to the snapshot: the subscriber receives the current snapshot at once, then every
    // snapshot assigned afterwards. Returns a token for `unsubscribe`.
    std::size_t subscribe(Subscriber subscriber);
    void unsubscribe(std::size_t token);

    // Applies the mutation to a copy, assigns and publishes it (also when nothing changed), saves.
    void update(const std::function<void(AppSettingsSnapshot&)>& mutation);
    // Saves the current snapshot to the file (when there is one) and the mirror.
    void persist();

    // A load's snapshot, and what kept the settings file from being read whole, in a sentence for
    // the user: a file that cannot be read or holds no JSON object (the mirror, else the defaults,
    // are used instead), or values of the wrong type (those settings keep their defaults, the
    // others are used). No problem when the file reads whole or there is none.
    struct Loaded {
        AppSettingsSnapshot snapshot;
        std::optional<std::string> problem;
        bool keyInMirror = false;  // the mirror holds a key, which a store moves to the file
    };

    // The same load as the constructor, without a store; never writes. A key only the mirror holds
    // counts as the file's.
    static Loaded load(const UserDefaults& defaults, const std::optional<std::filesystem::path>& fileURL);
    static AppSettingsSnapshot loadSnapshot(const UserDefaults& defaults,
                                            const std::optional<std::filesystem::path>& fileURL) {
        return load(defaults, fileURL).snapshot;
    }

private:
    AppSettingsStore(UserDefaults defaults, std::optional<std::filesystem::path> fileURL, Loaded loaded);

    UserDefaults defaults_;
    std::optional<std::filesystem::path> fileURL_;
    AppSettingsSnapshot snapshot_;
    std::optional<std::string> loadProblem_;
    std::optional<std::string> saveProblem_;
    std::map<std::size_t, Subscriber> subscribers_;
    std::size_t nextToken_ = 0;
};

}  // namespace tolva
