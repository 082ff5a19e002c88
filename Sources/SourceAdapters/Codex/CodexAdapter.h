#pragma once
// The Codex source: one folder (by default "~/.codex") holding a SQLite state database whose
// `threads` table lists the conversations, and one rollout log per thread (the models, token usage
// and messages of the thread). Imports incrementally:
// a thread whose rollout file kept the modification time and size recorded in the previous cursor,
// and whose row in `threads` is as it was, is neither reread nor rebuilt but listed as retained. Reads only:
// the state database is opened read-only in place and nothing is written into the Codex folder.
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class CodexAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::codex; }

    // One writable installation, "codex:" + the root path, when anything exists at the root (the
    // `codex` folder override as stored, else "~/.codex"); none otherwise.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: the root itself, which holds the state databases and rollouts.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // Reads the newest "state_*.sqlite" below the root with one statement (the connection is
    // closed before any rollout is read), then each thread's rollout unless the context's cursor
    // shows it unchanged. Rollouts are streamed line by line, so their size does not bound memory
    // beyond the messages built. The new cursor records each file as it was observed before it
    // was read, so anything written meanwhile is read at the next import. Without a state
    // database (older Codex versions keep none) every "rollout-*.jsonl" below the root is read,
    // incrementally as well, with a warning that says so; rollouts of one session are one thread.
    // A missing rollout file is a warning in the batch; throws only SQLiteFileReader::Error from
    // reading the `threads` table.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
