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

// Is a canonical key one of the prompt keys?
bool isSystemPromptKey(std::string_view canonicalKey);
// A trimmed, non-empty text: the value itself, or the first found under "text", "content" or
// "value" of an object, or in the elements of an array.
std::optional<std::string> firstMeaningfulText(const Json& value);

}  // namespace tolva::SystemPromptFacts
