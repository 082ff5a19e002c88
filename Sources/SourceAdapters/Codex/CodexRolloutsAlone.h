#pragma once
// A Codex home without a state database, as older Codex versions keep it: every
// "rollout-*.jsonl" below the root belongs to a thread. The session Codex records first in a
// rollout gives the thread's id (the one the state database gives it too), folder and source; its
// events give its dates. Rollouts that name one session (a resumed or copied one) are one thread
// holding the messages of all of them; a thread whose rollouts all lie in the "archived_sessions"
// folder is archived.
#include <optional>

#include "AppCore/ImportValues.h"

namespace tolva::CodexRolloutsAlone {

// The batch of the home's rollouts, read incrementally: a rollout whose modification time and size
// the previous cursor holds is not read again and its thread is retained. It starts with the
// warning that the state database is missing and the rollouts were read alone; throws when a
// folder below the root cannot be listed.
SourceImportBatch importBatch(const SourceInstallation& installation,
                              const std::optional<ImportCursor>& previousCursor);

}  // namespace tolva::CodexRolloutsAlone
