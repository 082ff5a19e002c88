#include "SourceAdapters/Codex/CodexThreads.h"

#include <algorithm>
#include <cstdint>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Files.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva::CodexThreads {

namespace {

constexpr const char* kFallbackTitle = "Codex Conversation";
constexpr std::size_t kCodexTitleCharacters = 80;

// The rollout lines mark a reasoning item with its activity kind alone.
bool isCodexReasoning(const MessageRecord& message) {
    static const std::string reasoning =
        AdapterSupport::activityMetadataJSON(TolvaTranscriptMetadata::reasoning);
    return message.metadataJSON == reasoning;
}

// What the person typed, when a message is what Codex's editor extension sends: a "# " heading
// ("# Context from my IDE setup:", "# Files mentioned by the user:", ...), the active file, open tabs
// or a selection under "## " headings, and the request after the last "## My request for Codex:"
// line. Absent for any other text, and when the request is blank.
std::optional<std::string> editorRequest(std::string_view text) {
    constexpr std::string_view marker = "## My request for Codex:";
    if (!text::trimmedView(text).starts_with("# ")) return std::nullopt;
    std::size_t at = text.rfind(marker);
    while (at != std::string_view::npos && at > 0 && text[at - 1] != '\n') {
        at = text.rfind(marker, at - 1);
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string request = text::trimmed(text.substr(at + marker.size()));
    if (request.empty()) return std::nullopt;
    return request;
}

// A title's text: the request alone of a message the editor extension sent, cut alike either way.
std::string titleText(std::string_view text) {
    const std::optional<std::string> request = editorRequest(text);
    return text::prefixGraphemes(request ? std::string_view(*request) : text, kCodexTitleCharacters);
}

// A thread's own title, else the first message's text; either passes over what Codex injects
// before the person's first words (its own context, developer prompts), and the text passes over
// messages of no known role, reasoning, tool calls and their output. Both are cut alike: Codex's
// own title can be the whole first prompt, the editor extension's preamble included.
std::string threadTitle(std::string_view ownTitle, const std::vector<MessageRecord>& messages) {
    if (!ownTitle.empty() && !CodexRolloutLines::isInjectedContext(ownTitle)) return titleText(ownTitle);
    const auto written = std::find_if(messages.begin(), messages.end(), [](const MessageRecord& message) {
        return message.role != ConversationRole::unknown && message.role != ConversationRole::tool &&
               message.role != ConversationRole::system && !isCodexReasoning(message) &&
               !CodexRolloutLines::isInjectedContext(message.text);
    });
    if (written != messages.end()) return titleText(written->text);
    return kFallbackTitle;
}

}  // namespace

bool isHiddenThread(bool archived, std::string_view source, bool hasAgentRole) {
    return archived || source.find("subagent") != std::string_view::npos || source.starts_with("{") ||
           hasAgentRole;
}

void describeRollout(const CodexRolloutLines::Rollout& rollout, Json& rawMetadata) {
    rawMetadata["events_count"] = rollout.eventCount;
    if (!rollout.models.empty()) rawMetadata["models"] = rollout.models;
    if (rollout.tokenUsage) rawMetadata["token_usage"] = *rollout.tokenUsage;
}

DiagnosticRecord skippedLinesWarning(const std::string& threadID, const std::string& installationID,
                                     std::size_t lines) {
    return DatabaseAdapterSupport::warning("codex-rollout-lines-skipped-" + threadID, installationID,
                                           std::to_string(lines) + " line(s) longer than " +
                                               std::to_string(JSONLineReader::kMaximumJSONLineBytes >> 20) +
                                               " MB were skipped in the rollout of thread " + threadID + ".");
}

std::optional<std::string> unreadableReason(const std::string& rolloutPath) {
    files::ReadProblem problem;
    if (files::openRegularFile(rolloutPath, nullptr, &problem).valid()) return "it changed while it was read";
    if (problem.gone) return std::nullopt;
    return problem.reason;
}

ConversationRecord conversationRecord(const ThreadRecord& thread, const std::vector<MessageRecord>& messages,
                                      const std::string& installationID) {
    ConversationRecord conversation;
    conversation.stableID = thread.conversationID;
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::codex;
    conversation.sourceConversationID = thread.threadID;
    conversation.title = threadTitle(thread.ownTitle, messages);
    if (!thread.source.empty()) conversation.subtitle = thread.source;
    conversation.projectPath = thread.projectPath;
    if (!thread.rolloutPath.empty()) conversation.sourceFilePath = thread.rolloutPath;
    conversation.createdAt = thread.createdAt;
    conversation.updatedAt = thread.updatedAt;
    conversation.isWritable = true;
    conversation.isBeta = false;
    conversation.isHidden = thread.isHidden;
    conversation.confidence = 1.0;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON = AdapterSupport::jsonString(thread.rawMetadata);
    return conversation;
}

}  // namespace tolva::CodexThreads
