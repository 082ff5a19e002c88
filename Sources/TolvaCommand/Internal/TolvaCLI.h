#pragma once
// The front of the `tolva` command: one call parses the words after the program name, runs exactly
// one command and returns the whole text to print with the exit code. `instructions` and `schema`
// answer from the command's schema and open nothing; every other command opens the library
// once, syncs first only when asked (`sync`, or `--sync` on a read), and runs one query. Nothing
// survives between calls, and the library is written only by a sync.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Platform/UserDefaults.h"
#include "SourceAdapters/SourceAdapterRegistry.h"
#include "TolvaCommand/Internal/TolvaCLIEnvelope.h"

namespace tolva {

class TolvaCLI {
public:
    struct Options {
        // The adapters a sync runs; absent: the registry's default ones, built only when a sync runs.
        std::optional<SourceAdapterRegistry> adapterRegistry;
        // How long opening waits for a library that another process holds locked.
        std::chrono::milliseconds busyTimeout{10000};
    };

    // `environment` says where the library, the settings file and the home folder are; `defaults`
    // holds the application's mirrored settings, read only when a sync runs. Does no work.
    TolvaCLI(AppRuntimeEnvironment environment, UserDefaults defaults);
    TolvaCLI(AppRuntimeEnvironment environment, UserDefaults defaults, Options options);

    // Never throws: any failure, from a mistyped word to a busy library, is the failure envelope
    // with exit code 1. Blocks for the sync and the query it runs.
    TolvaCLIExecution run(const std::vector<std::string>& arguments) const;

    const AppRuntimeEnvironment& environment() const { return environment_; }

private:
    AppRuntimeEnvironment environment_;
    UserDefaults defaults_;
    Options options_;
};

}  // namespace tolva
