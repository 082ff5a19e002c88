/*
 * Turns a conversation's system-role messages, its metadata JSON and its blob lines into
 * system-prompt facts. PromptTrace::collect walks JSON depth first and records each prompt found
 * under a prompt key, together with the index that bounds the prompts nested below it; absorb
 * joins traces by shifting those bounds. extractSystemPrompts feeds one PromptCollector with the
 * messages, then the metadata trace, then the blob trace. The collector keeps one set of
 * de-duplication keys across all three sources, so the first occurrence of a prompt is the one
 * that becomes a fact.
 */
#include "AppCore/SystemPromptFacts.h"

#include <algorithm>
#include <array>
#include <set>

#include "Platform/UnicodeText.h"

namespace tolva::SystemPromptFacts {
namespace {

using FactExtraction::ParsedConversation;

constexpr std::array<std::string_view, 6> kPromptKeys = {
    "system", "systemprompt", "system_prompt", "instructions", "developerprompt", "developer_prompt"};
constexpr std::array<std::string_view, 3> kTextKeys = {"text", "content", "value"};
// The de-duplication key is the first 240 graphemes passed through
// FactExtraction::canonicalIdentifier, so two prompts that differ only after that point give a
// single fact.
constexpr std::size_t kDeduplicationLength = 240;
constexpr std::size_t kExcerptLength = 500;
constexpr std::string_view kMessagePromptName = "system";

// Collects the facts of one conversation; `seen` holds the de-duplication keys of the prompts
// already recorded, shared by messages and JSON so one prompt gives one fact.
class PromptCollector {
public:
    PromptCollector(const ConversationRecord& conversation, const std::optional<std::string>& projectPath)
        : conversation_(conversation), projectPath_(projectPath) {}

    // Takes the trimmed text. Because of the short-circuit, an empty text never enters the seen
    // set. The payload prefers rawJSON over metadataJSON, and the fact is dated by the message's
    // createdAt.
    void addMessage(const MessageRecord& message) {
        std::string prompt = text::trimmed(message.text);
        if (prompt.empty() || !isNew(prompt)) return;
        const auto& payload = message.rawJSON ? message.rawJSON : message.metadataJSON;
        add(message.stableID, kMessagePromptName, message.createdAt, std::move(prompt),
            conversation_.sourceFilePath, payload);
    }

    // The prompts of a trace in its order; a prompt seen before is not searched again for nested
    // prompts.
    void add(std::vector<PromptTrace::Candidate>&& candidates) {
        // When a candidate is a repeat, i jumps to its end, so every prompt nested under it is
        // skipped unchecked and never enters the seen set. Example: A(end 3), B(end 2), C(end 3)
        // with A a repeat goes from i=0 straight to 3. If A is new, i goes to 1 and B is checked.
        for (std::size_t i = 0; i < candidates.size();) {
            PromptTrace::Candidate& candidate = candidates[i];
            if (!isNew(candidate.prompt)) {
                i = candidate.end;
                continue;
            }
            // JSON candidates carry no date or message, so the fact is dated by the conversation's
            // updatedAt and has no message id.
            add(std::nullopt, candidate.name, conversation_.updatedAt, std::move(candidate.prompt),
                candidate.sourcePath, std::move(candidate.payload));
            ++i;
        }
    }

    // Rvalue-qualified: it moves the facts out, and the collector is spent afterwards.
    std::vector<AnalyticsFact> facts() && { return std::move(facts_); }

private:
    // Checking also records the prompt: the insert succeeds, and this returns true, only the first
    // time a key is met.
    bool isNew(const std::string& prompt) {
        return seen_
            .insert(FactExtraction::canonicalIdentifier(text::prefixGraphemes(prompt, kDeduplicationLength)))
            .second;
    }

    void add(const std::optional<std::string>& messageID, std::string_view name, Date observedAt,
             std::string prompt, const std::optional<std::string>& sourcePath,
             const std::optional<std::string>& rawPayloadJSON) {
        AnalyticsFact fact;
        // The suffix is the number of facts already recorded, so ids stay distinct even when the
        // same key name gives several prompts.
        fact.id = FactExtraction::factID(conversation_.stableID, messageID, AnalyticsFactType::systemPrompt,
                                         name, std::to_string(facts_.size()));
        fact.conversationID = conversation_.stableID;
        fact.messageID = messageID;
        fact.sourceKind = conversation_.sourceKind;
        fact.projectPath = projectPath_;
        fact.observedAt = observedAt;
        fact.factType = AnalyticsFactType::systemPrompt;
        fact.name = std::string(name);
        fact.excerpt = text::prefixGraphemes(prompt, kExcerptLength);
        fact.valueText = std::move(prompt);
        fact.sourcePath = sourcePath;
        fact.rawPayloadJSON = rawPayloadJSON;
        facts_.push_back(std::move(fact));
    }

    // Both members are references, so the collector must not outlive the conversation or the
    // project path it was built from.
    const ConversationRecord& conversation_;
    const std::optional<std::string>& projectPath_;
    std::set<std::string> seen_;
    std::vector<AnalyticsFact> facts_;
};

}  // namespace

bool isSystemPromptKey(std::string_view canonicalKey) {
    return std::find(kPromptKeys.begin(), kPromptKeys.end(), canonicalKey) != kPromptKeys.end();
}

// Recurses through the value. A string counts when it is non-empty after trimming. An object is
// tried under "text", "content", then "value". An array gives its first element that yields text.
// Example: {"content":[{"text":" "},{"text":"Be brief"}]} skips the blank first element and
// returns "Be brief".
std::optional<std::string> firstMeaningfulText(const Json& value) {
    if (value.is_string()) {
        std::string trimmed = text::trimmed(value.get_ref<const std::string&>());
        return trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
    }
    if (value.is_object()) {
        for (std::string_view key : kTextKeys) {
            const Json* member = jsonMember(value, key);
            if (auto text = member ? firstMeaningfulText(*member) : std::nullopt) return text;
        }
    } else if (value.is_array()) {
        for (const Json& element : value) {
            if (auto text = firstMeaningfulText(element)) return text;
        }
    }
    return std::nullopt;
}

// An array is walked element by element; any other non-object value holds nothing.
void PromptTrace::collect(const Json& value, const std::optional<std::string>& sourcePath) {
    if (value.is_array()) {
        for (const Json& element : value) collect(element, sourcePath);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [key, child] : value.items()) {
        const FactExtraction::CanonicalKey canonical(key);
        const std::string_view canonicalKey = canonical.view();
        // The candidate's payload is the whole object holding the key, not just the prompt value.
        // Its end is left 0 until the child has been walked.
        std::optional<std::size_t> candidate;
        if (isSystemPromptKey(canonicalKey)) {
            if (auto prompt = firstMeaningfulText(child)) {
                candidate = candidates_.size();
                candidates_.push_back(
                    {std::move(*prompt), std::string(canonicalKey), sourcePath, writeJsonCompact(value), 0});
            }
        }
        // The child is searched even after it gave a prompt, so nested prompt keys are recorded
        // too. Setting end only after the walk makes it cover exactly those nested candidates.
        // Example: {"system":{"text":"x","instructions":"y"}} gives index 0 with end 2.
        collect(child, sourcePath);
        if (candidate) candidates_[*candidate].end = candidates_.size();
    }
}

// Each end index counts within its own trace, so adding the current size keeps it pointing at the
// same candidates after they are appended.
void PromptTrace::absorb(PromptTrace&& other) {
    const std::size_t offset = candidates_.size();
    for (Candidate& candidate : other.candidates_) {
        candidate.end += offset;
        candidates_.push_back(std::move(candidate));
    }
}

// Only messages whose role is system are considered, and they come first. The metadata trace uses
// the conversation's source file as its path.
std::vector<AnalyticsFact> extractSystemPrompts(const ConversationRecord& conversation,
                                                const std::vector<const MessageRecord*>& messages,
                                                const Json* metadata, PromptTrace&& blobLines,
                                                const std::optional<std::string>& projectPath) {
    PromptCollector collector(conversation, projectPath);
    for (const MessageRecord* message : messages) {
        if (message->role == ConversationRole::system) collector.addMessage(*message);
    }
    if (metadata) {
        PromptTrace trace;
        trace.collect(*metadata, conversation.sourceFilePath);
        collector.add(std::move(trace.candidates_));
    }
    collector.add(std::move(blobLines.candidates_));
    return std::move(collector).facts();
}

// Traces every line of every parsed blob under that blob record's source path, and gathers message
// pointers in parsed order. The pointers are only valid while `parsed` lives, which covers the
// delegated call.
std::vector<AnalyticsFact> extractSystemPrompts(const ParsedConversation& parsed,
                                                const std::optional<std::string>& projectPath) {
    PromptTrace blobLines;
    for (const auto& blob : parsed.blobs()) {
        for (const Json& line : blob.lines) blobLines.collect(line, blob.record->sourcePath);
    }
    std::vector<const MessageRecord*> messages;
    for (const auto& message : parsed.messages()) messages.push_back(message.record);
    return extractSystemPrompts(parsed.conversation(), messages, parsed.metadata(), std::move(blobLines),
                                projectPath);
}

}  // namespace tolva::SystemPromptFacts
