#pragma once
// Codex rollout files: one line-delimited JSON log per thread. This turns the "response_item"
// events of one rollout into the thread's messages, marking assistant-internal activity (tool
// calls and results, developer prompts, reasoning, planning, setup context) in their metadata,
// reads the models and token usage its other events record, and makes the pending user message
// from the thread's first user message when the rollout holds no user message. Pure functions
// apart from reading the one file; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "Platform/Json.h"

namespace tolva::CodexRolloutLines {

// The thread a rollout belongs to.
struct Thread {
    std::string conversationID;  // "codex:" + the thread id
    std::string threadID;
    Date fallbackDate = 0;  // the thread's updated date, for events without a readable timestamp
};

// What one rollout file gave.
struct Rollout {
    std::vector<MessageRecord> messages;  // in line order, ordinals from 0
    std::size_t eventCount = 0;           // non-empty lines
    std::size_t oversizedLines = 0;       // lines past the line cap, skipped
    // The models the thread ran on: the "model" texts of its session and turn contexts, each once,
    // in the order first met.
    std::vector<std::string> models;
    // The thread's token usage: the running totals ("total_token_usage") of its last token count
    // that has them; absent when none has.
    std::optional<Json> tokenUsage;
    // The earliest and latest dates of the events read (messages, session, turn contexts and token
    // counts); absent when none has a readable timestamp.
    std::optional<Date> firstDate;
    std::optional<Date> lastDate;
};

// Streams the file line by line (memory bounded by the longest line, whatever the file's size);
// each line is parsed at most once, and lines that cannot be events read here are not parsed at
// all. Messages come from "response_item" events; "session_meta" and "turn_context" give the
// models, "event_msg" token counts the usage. A line that is not a JSON object, or an event whose
// payload is not an object, is skipped. Absent when the file cannot be opened or is not a regular
// file.
std::optional<Rollout> readRollout(const std::filesystem::path& file, const Thread& thread);

// The payload of the rollout's "session_meta" event when its first line is one (Codex writes it
// first, before anything else); only that line is read. Absent otherwise, or when the file cannot
// be read.
std::optional<Json> sessionMeta(const std::filesystem::path& file);

// The message of one event payload, or none when its display text is blank. `date` is the event
// line's "timestamp" as AdapterSupport::carriedDate reads it; without one, the thread's fallback date.
std::optional<MessageRecord> importedMessage(const Json& payload, const Thread& thread, std::int64_t ordinal,
                                             std::optional<Date> date);

// True for the context Codex writes into a thread as user messages before the person's own
// (the AGENTS.md instructions, "<environment_context>", "<user_instructions>" and the like),
// whatever the letter case of the opening tag.
bool isInjectedContext(std::string_view messageText);

// The message made from the thread's first user message (already trimmed), ordinal -1, when that
// text is not empty and none of the rollout's messages has the role user; otherwise none.
std::optional<MessageRecord> pendingUserMessage(std::string_view firstUserMessage, const Thread& thread,
                                                Date createdAt,
                                                const std::vector<MessageRecord>& existingMessages);

}  // namespace tolva::CodexRolloutLines
