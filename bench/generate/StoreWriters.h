#pragma once
// One writer per source tool: each fills the synthetic home with that tool's store, in the tool's
// own folders, file names, line formats, tables and columns, using about the context's byte budget.
#include "StoreContext.h"

namespace tolva::bench {

// ~/.claude: projects/<encoded folder>/<session>.jsonl transcripts with sub-agent files (both
// layouts), sessions-index.json files, history.jsonl; and the desktop app's session files.
StoreReport writeClaudeCodeStore(const StoreContext& context);
// ~/.codex: state_5.sqlite (table threads) and sessions/YYYY/MM/DD/rollout-*.jsonl.
StoreReport writeCodexStore(const StoreContext& context);
// ~/.gemini/tmp/<project hash>/chats/session-*.json (indented JSON, older sessions) or
// session-*.jsonl (JSON lines, recent sessions), and logs.json.
StoreReport writeGeminiStore(const StoreContext& context);
// ~/.copilot/session-state/<session>/events.jsonl.
StoreReport writeCopilotStore(const StoreContext& context);
// .aider.chat.history.md and .aider.input.history in project folders under ~/Projects, ~/src...
StoreReport writeAiderStore(const StoreContext& context);
// ~/.local/share/opencode/opencode.db (tables project, session, message, part).
StoreReport writeOpenCodeStore(const StoreContext& context);
// ~/.local/share/goose/sessions.db (tables sessions, messages).
StoreReport writeGooseStore(const StoreContext& context);
// ~/Library/Application Support/com.conductor.app/conductor.db (repos, workspaces, sessions,
// session_messages).
StoreReport writeConductorStore(const StoreContext& context);

}  // namespace tolva::bench
