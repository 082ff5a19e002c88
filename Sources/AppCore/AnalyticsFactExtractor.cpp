/*
 * Turns one conversation's record, messages and raw blobs into its analytics facts in two phases.
 * First comes observation, where blob lines and message JSON are fed into a FactObservations. Then
 * comes finishing, where FactObservationsAccess drains the collectors and stamps each fact with
 * the conversation's ID, source kind, normalised project path, update time and source file. The
 * extractFacts overloads differ only in how the observations were gathered: from whole records,
 * from message pieces observed while reading, or handed in. Each ends in the same finishing step,
 * and where blobs are observed here they come before the messages.
 */
#include "AppCore/AnalyticsFactExtractor.h"

#include <array>
#include <tuple>
#include <utility>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/FactExtraction.h"
#include "AppCore/FactObservations.h"
#include "AppCore/InvocationNameCollector.h"
#include "AppCore/ModelNameDetector.h"
#include "AppCore/NumericObservationCollector.h"
#include "AppCore/SystemPromptFacts.h"
#include "AppCore/ToolNameCollector.h"

namespace tolva {
namespace {

// What every fact built here shares: the conversation, its project path and the moment.
struct FactStamp {
    const ConversationRecord& conversation;
    const std::optional<std::string>& projectPath;

    // The ID is built from the conversation's stable ID, type, name and suffix, with no message
    // ID, so facts of one type and name are told apart only by the suffix; observedAt is the
    // conversation's update time, not a message's.
    AnalyticsFact make(AnalyticsFactType type, std::string name, std::string_view suffix) const {
        AnalyticsFact fact;
        fact.id = FactExtraction::factID(conversation.stableID, std::nullopt, type, name, suffix);
        fact.conversationID = conversation.stableID;
        fact.sourceKind = conversation.sourceKind;
        fact.projectPath = projectPath;
        fact.observedAt = conversation.updatedAt;
        fact.factType = type;
        fact.name = std::move(name);
        fact.sourcePath = conversation.sourceFilePath;
        return fact;
    }

    AnalyticsFact text(AnalyticsFactType type, std::string name, std::string valueText,
                       std::string_view suffix) const {
        AnalyticsFact fact = make(type, std::move(name), suffix);
        fact.valueText = std::move(valueText);
        return fact;
    }

    // Named after the type's raw value with suffix "0", so each numeric type gives at most one
    // fact per conversation.
    AnalyticsFact numeric(AnalyticsFactType type, double value, std::string_view unit) const {
        AnalyticsFact fact = make(type, std::string(rawValue(type)), "0");
        fact.valueNumber = value;
        fact.unit = std::string(unit);
        return fact;
    }
};

void appendListFacts(const FactStamp& stamp, AnalyticsFactType type, const std::vector<std::string>& names,
                     std::vector<AnalyticsFact>& facts) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index is the suffix, e.g. models {a, b} get "0" and "1"; name and valueText carry
        // the same text.
        facts.push_back(stamp.text(type, names[i], names[i], std::to_string(i)));
    }
}

void appendNumericFacts(const FactStamp& stamp, const NumericObservationCollector& numbers,
                        std::vector<AnalyticsFact>& facts) {
    using Type = AnalyticsFactType;
    // Input, output, cost and latency take the collector's maximum, total tokens its derived
    // total; the array's order fixes the order of the numeric facts.
    const std::array<std::tuple<Type, std::optional<double>, std::string_view>, 5> observed = {{
        {Type::inputTokens, numbers.maxValue(Type::inputTokens), "tokens"},
        {Type::outputTokens, numbers.maxValue(Type::outputTokens), "tokens"},
        {Type::totalTokens, numbers.derivedTotalTokens(), "tokens"},
        {Type::costUSD, numbers.maxValue(Type::costUSD), "usd"},
        {Type::latencyMS, numbers.maxValue(Type::latencyMS), "ms"},
    }};
    for (const auto& [type, value, unit] : observed) {
        // A type with no value gives no fact.
        if (value) facts.push_back(stamp.numeric(type, *value, unit));
    }
}

}  // namespace

// The extractor's view of the observations it finishes.
struct FactObservationsAccess {
    // `observed` with every message of the conversation added.
    static std::vector<AnalyticsFact> facts(const ConversationRecord& conversation,
                                            FactObservations&& observed) {
        // Normalised once and shared by every fact and by the system-prompt extraction.
        const std::optional<std::string> projectPath =
            ConversationProjectGrouping::normalizedProjectPath(conversation.projectPath);
        const FactStamp stamp{conversation, projectPath};
        // A reference into observed, shared by the model finisher and the numeric collector.
        FactExtraction::EmbeddedDocuments& embedded = observed.embedded_;
        const std::optional<Json> metadata =
            conversation.rawMetadataJSON ? FactExtraction::parseJSONObject(*conversation.rawMetadataJSON)
                                         : std::nullopt;
        // Absent or unparseable metadata becomes a null pointer that every consumer below accepts.
        const Json* metadataValue = metadata ? &*metadata : nullptr;

        std::vector<AnalyticsFact> facts;
        // Always emitted first, even with no messages: named by the source kind's raw value,
        // valued with its display name.
        facts.push_back(stamp.text(AnalyticsFactType::client, std::string(rawValue(conversation.sourceKind)),
                                   std::string(displayName(conversation.sourceKind)), "0"));

        // Each collector is moved out and finished once; the tool usage feeds three lists (tools,
        // hooks, MCP servers).
        const ToolNameCollector::ToolUsage tools = std::move(observed.tools_).finish();
        const InvocationNameCollector::InvocationNames invocations =
            std::move(observed.invocations_).finish();
        appendListFacts(stamp, AnalyticsFactType::model,
                        std::move(observed.models_).finish(conversation, metadataValue, embedded), facts);
        appendListFacts(stamp, AnalyticsFactType::tool, tools.tools, facts);
        appendListFacts(stamp, AnalyticsFactType::command, invocations.commands, facts);
        appendListFacts(stamp, AnalyticsFactType::skill, invocations.skills, facts);
        appendListFacts(stamp, AnalyticsFactType::hook, tools.hooks, facts);
        appendListFacts(stamp, AnalyticsFactType::mcp, tools.mcps, facts);

        const std::vector<const MessageRecord*> systemMessages =
            FactExtraction::recordAddresses(observed.systemMessages_);
        for (AnalyticsFact& fact : SystemPromptFacts::extractSystemPrompts(
                 conversation, systemMessages, metadataValue, std::move(observed.prompts_), projectPath)) {
            facts.push_back(std::move(fact));
        }
        // Numbers from the metadata are added last, after those of blobs and messages and before
        // the maxima are read.
        NumericObservationCollector& numbers = observed.numbers_;
        if (metadataValue) numbers.collect(*metadataValue, embedded);
        appendNumericFacts(stamp, numbers, facts);
        return facts;
    }
};

namespace AnalyticsFactExtractor {
namespace {

// A blob line that is a whole JSON array (a session file of megabytes on one line) observed one
// element at a time, so that it never stands parsed whole; false, with nothing observed, for any
// other line.
bool observedArray(std::string_view line, const std::optional<std::string>& sourcePath,
                   FactObservations& observed) {
    const std::size_t first = line.find_first_not_of(" \t\n\r");
    // Cheap checks first, so an ordinary object line or an all-whitespace line returns false
    // before any parsing.
    if (first == std::string_view::npos || line[first] != '[' || !FactExtraction::mayHoldJsonDocument(line))
        return false;
    // Elements gather in a separate observation so that an array failing part-way leaves observed
    // untouched.
    FactObservations elements;  // a document that turns out not to be whole gives nothing
    if (!forEachArrayElement(line, [&](Json& element) { elements.addBlobLineElement(element, sourcePath); }))
        return false;
    observed.absorb(std::move(elements));
    return true;
}

FactObservations observedBlobs(const std::vector<const RawSourceBlob*>& rawBlobs) {
    FactObservations observed;
    // Blobs are observed in the order given.
    for (const RawSourceBlob* blob : rawBlobs) observeBlobText(blob->content, blob->sourcePath, observed);
    return observed;
}

}  // namespace

void observeBlobText(std::string_view text, const std::optional<std::string>& sourcePath,
                     FactObservations& observed) {
    for (std::string_view line : FactExtraction::splitLines(text)) {
        // Each line is tried as an array, then as an object; a line that is neither adds nothing.
        if (observedArray(line, sourcePath, observed)) continue;
        if (auto document = FactExtraction::parseJSONObject(line))
            observed.addBlobLine(*document, sourcePath);
    }
}

std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<MessageRecord>& messages,
                                        const std::vector<RawSourceBlob>& rawBlobs) {
    // The addresses point into the caller's vectors and are used only during this call.
    return extractFacts(conversation, FactExtraction::recordAddresses(messages),
                        FactExtraction::recordAddresses(rawBlobs));
}

std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<const MessageRecord*>& messages,
                                        const std::vector<const RawSourceBlob*>& rawBlobs) {
    FactObservations observed = observedBlobs(rawBlobs);
    // Index 0 because the message list here is whole.
    observeMessages(messages, 0, observed);
    return FactObservationsAccess::facts(conversation, std::move(observed));
}

std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<const MessageRecord*>& messages,
                                        FactObservations&& observed) {
    // Only the records are added; the messages' JSON must already be in observed.
    observed.addMessages(messages);
    return FactObservationsAccess::facts(conversation, std::move(observed));
}

void observeMessages(const std::vector<const MessageRecord*>& messages, std::size_t firstIndex,
                     FactObservations& observed) {
    for (std::size_t i = 0; i < messages.size(); ++i)
        observeMessageJSON(*messages[i], firstIndex + i, nullptr, observed);
    observed.addMessages(messages);
}

void observeMessageJSON(const MessageRecord& message, std::size_t index, const Json* rawJSON,
                        FactObservations& observed) {
    if (rawJSON) {
        // A given parsed document replaces the text, even one that is not structured, which then
        // adds nothing.
        if (rawJSON->is_structured()) observed.addMessageJson(index, *rawJSON);
    } else if (message.rawJSON) {
        if (auto document = FactExtraction::parseJSONObject(*message.rawJSON))
            observed.addMessageJson(index, *document);
    }
    // Metadata is observed under the same index, after the raw JSON.
    if (!message.metadataJSON) return;
    if (auto document = FactExtraction::parseJSONObject(*message.metadataJSON))
        observed.addMessageJson(index, *document);
}

std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<const RawSourceBlob*>& rawBlobs,
                                        FactObservations&& messagesObserved) {
    // Blobs first, then the message observations, matching the order of the whole-record overload.
    FactObservations observed = observedBlobs(rawBlobs);
    observed.absorb(std::move(messagesObserved));
    return FactObservationsAccess::facts(conversation, std::move(observed));
}

std::vector<AnalyticsFact> extractFacts(const RetroConversationInput& input) {
    return extractFacts(input.conversation, input.messages, input.rawBlobs);
}

}  // namespace AnalyticsFactExtractor
}  // namespace tolva
