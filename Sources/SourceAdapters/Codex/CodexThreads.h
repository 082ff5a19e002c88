#pragma once
// What the two ways of reading a Codex home share: a thread's conversation, made from its row in
// the state database or from its rollout read alone, and the warnings about its rollout. Pure
// functions apart from looking at the one rollout file; safe from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "Platform/Json.h"
#include "SourceAdapters/Codex/CodexRolloutLines.h"

namespace tolva::CodexThreads {

// What a thread's conversation is made of besides its messages.
struct ThreadRecord {
    std::string threadID;
    std::string conversationID;  // "codex:" + the thread id
    std::string ownTitle;        // trimmed; empty when it has none
    std::string source;          // how Codex was run ("cli", "vscode", a sub-agent's JSON)
    std::optional<std::string> projectPath;
    std::string rolloutPath;
    Date createdAt = kDistantPast;
    Date updatedAt = kDistantPast;
    bool isHidden = false;
    Json rawMetadata = Json::object();
};

// Archived threads and those Codex ran for itself (sub-agents, reviews) stay out of the list: the
// source names a sub-agent or is a JSON object, or the thread has an agent role.
bool isHiddenThread(bool archived, std::string_view source, bool hasAgentRole);

// What a rollout adds to its thread's raw metadata: its event count ("events_count"), and the
// models ("models") and token usage ("token_usage") that the usage figures are drawn from.
void describeRollout(const CodexRolloutLines::Rollout& rollout, Json& rawMetadata);

// The conversation of a thread with its messages (the pending user message included). Its title is
// the thread's own, else the first message's text, passing over what Codex injects before the
// person's first words (its own context, developer prompts) and over reasoning, tool calls and
// their output; else "Codex Conversation". Of a text Codex's editor extension sent (a "# " preamble
// of the editor's state, then "## My request for Codex:"), the request alone is the title.
ConversationRecord conversationRecord(const ThreadRecord& thread, const std::vector<MessageRecord>& messages,
                                      const std::string& installationID);

// The warning of a rollout whose lines past the line cap were skipped.
DiagnosticRecord skippedLinesWarning(const std::string& threadID, const std::string& installationID,
                                     std::size_t lines);

// Why a rollout that could not be read is unreadable; absent when it is gone.
std::optional<std::string> unreadableReason(const std::string& rolloutPath);

}  // namespace tolva::CodexThreads
