#pragma once
// Finds the model names of a conversation: values under a recognised model key (or listed in the
// subtitle) that pass a plausibility test. Internal to the fact extractor; pure functions.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/FactExtraction.h"

namespace tolva::ModelNameDetector {

// Distinct names from the conversation's metadata, subtitle, blob lines and the messages' JSON,
// in the current locale's case-insensitive order; names keep their letter case. Linear in the size
// of the parsed JSON.
std::vector<std::string> extractModels(const FactExtraction::ParsedConversation& parsed);

// The same walk one JSON value at a time (blob lines and messages' JSON in any order), the
// conversation's own metadata and subtitle at the end.
class ModelNameCollector {
public:
    // Adds the names in the value and below it, also in documents held in its strings. `depth`
    // counts the containers enclosing the value (an element of a document's array is at 1).
    void collect(const Json& value, FactExtraction::EmbeddedDocuments& embedded, int depth = 0);
    // Adds the names of the conversation's metadata (parsed, or null) and subtitle; every name found.
    std::vector<std::string> finish(const ConversationRecord& conversation, const Json* metadata,
                                    FactExtraction::EmbeddedDocuments& embedded) &&;
    // Takes in the names another collector found.
    void absorb(ModelNameCollector&& other) { names_.merge(other.names_); }

private:
    std::set<std::string> names_;
};

// Is a canonical key (trimmed, lower-cased) one of the model keys, ignoring "_" and "-"?
bool isModelKey(std::string_view canonicalKey);
// The candidate trimmed of blanks and then of quotes, when it is a plausible model name.
std::optional<std::string> normalizeModelName(std::string_view candidate);
// The plausibility test on a lower-cased candidate.
bool looksLikeModelIdentifier(std::string_view lowercasedCandidate);
bool looksLikeBareModelIdentifier(std::string_view lowercasedCandidate);
// Names listed in a subtitle, separated by bullets, vertical bars, commas or line breaks; a piece
// that is a describing phrase (three or more words, none with a digit or separator) names none.
std::set<std::string> extractModelNames(std::string_view subtitle);

}  // namespace tolva::ModelNameDetector
