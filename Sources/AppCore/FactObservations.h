#pragma once
// What fact extraction draws from a conversation's JSON, gathered one value at a time while the
// values are at hand: an importer that has already parsed a transcript's lines hands each line,
// and each message's JSON as it builds it, instead of the text being parsed again for the facts.
// Nothing is kept of the values themselves; AnalyticsFactExtractor turns the observations and the
// conversation's records into facts.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/FactExtraction.h"
#include "AppCore/InvocationNameCollector.h"
#include "AppCore/ModelNameDetector.h"
#include "AppCore/NumericObservationCollector.h"
#include "AppCore/SystemPromptFacts.h"
#include "AppCore/ToolNameCollector.h"

namespace tolva {

class FactObservations {
public:
    // One JSON document of a raw blob's lines (FactExtraction::blobLines), in line order, the blobs
    // in the conversation's order; `sourcePath` is the blob's.
    void addBlobLine(const Json& line, const std::optional<std::string>& sourcePath);
    // One element of a blob line that is an array, its elements given in order: together they are
    // observed as addBlobLine of the whole array would observe it, without the array being held.
    // `depth` is the element's below the line: 1 in an array that is the line, more in an array
    // further down (whose line is given to addBlobLine without its elements).
    void addBlobLineElement(const Json& element, const std::optional<std::string>& sourcePath, int depth = 1);
    // Whether any value given so far held a system prompt: their order then counts, and a line given
    // in parts may not be observed as the whole line would be.
    bool sawSystemPrompt() const { return !prompts_.empty(); }
    // Whether the walks look into every member of the object, as they do of all but tool
    // invocations: an array below such objects alone may be given apart from its line.
    static bool looksIntoEveryMember(const Json& object);
    // The parsed raw JSON or metadata JSON of the message at `messageIndex` in the conversation's
    // message list, equal to what parsing its text gives.
    void addMessageJson(std::size_t messageIndex, const Json& value);
    // The records of the conversation's next messages, in list order, in as many pieces as needed:
    // of them only what the facts need is kept (the place of the first tool message, the command and
    // skill names in the user's and assistant's texts, copies of the system messages), so that the
    // list need not stand whole when the facts are drawn.
    void addMessages(const std::vector<const MessageRecord*>& messages);
    // Appends what another observation of the same conversation saw, as if its values had been
    // added here after this one's (a blob's lines gathered apart until the blob is known to be kept).
    // The messages added to either are the conversation's list.
    void absorb(FactObservations&& other);

private:
    friend struct FactObservationsAccess;
    void walked();

    FactExtraction::EmbeddedDocuments embedded_;
    ModelNameDetector::ModelNameCollector models_;
    ToolNameCollector::ToolUsageCollector tools_;
    InvocationNameCollector::InvocationCollector invocations_;
    SystemPromptFacts::PromptTrace prompts_;
    NumericObservationCollector numbers_;
    std::vector<MessageRecord> systemMessages_;
};

}  // namespace tolva
