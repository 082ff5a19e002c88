#pragma once
// The system prompts a conversation carried: the texts of its system messages and the prompts
// held under a prompt key ("system", "instructions", "developer_prompt"...) in its metadata and
// blob lines, each distinct prompt (by its first 240 characters) once. Internal to the fact
// extractor.
#include <optional>
#include <string>
#include <vector>

#include "AppCore/FactExtraction.h"

namespace tolva::SystemPromptFacts {

// System-prompt facts in the order found (messages, then metadata, then blobs); the suffix of each
// identifier counts the facts before it. `projectPath` is the project path every fact carries.
std::vector<AnalyticsFact> extractSystemPrompts(const FactExtraction::ParsedConversation& parsed,
                                                const std::optional<std::string>& projectPath);

// The prompts found under prompt keys of JSON values, in walk order, before it is known which of
// them are new: the conversation's messages, which come first, are known only at its end.
class PromptTrace {
public:
    // Records the prompts of one value (a blob line of `sourcePath`) and below it.
    void collect(const Json& value, const std::optional<std::string>& sourcePath);
    // Appends another trace's prompts after this one's.
    void absorb(PromptTrace&& other);
    // True while no prompt was recorded.
    bool empty() const { return candidates_.empty(); }

    struct Candidate {
        std::string prompt;
        std::string name;  // the canonical key
        std::optional<std::string> sourcePath;
        std::string payload;  // the object holding the key, as compact JSON
        std::size_t end;      // the index after the prompts found below this one
    };

private:
    friend std::vector<AnalyticsFact> extractSystemPrompts(const ConversationRecord&,
                                                           const std::vector<const MessageRecord*>&,
                                                           const Json*, PromptTrace&&,
                                                           const std::optional<std::string>&);
    std::vector<Candidate> candidates_;
};

// The same facts from the messages, the conversation's metadata (parsed, or null) and the blob
// lines' trace.
std::vector<AnalyticsFact> extractSystemPrompts(const ConversationRecord& conversation,
                                                const std::vector<const MessageRecord*>& messages,
                                                const Json* metadata, PromptTrace&& blobLines,
                                                const std::optional<std::string>& projectPath);

// Is a canonical key one of the prompt keys?
bool isSystemPromptKey(std::string_view canonicalKey);
// A trimmed, non-empty text: the value itself, or the first found under "text", "content" or
// "value" of an object, or in the elements of an array.
std::optional<std::string> firstMeaningfulText(const Json& value);

}  // namespace tolva::SystemPromptFacts
