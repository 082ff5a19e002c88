#include "Analysis/Internal/AnalysisRequests.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "Analysis/Internal/ConversationBatches.h"
#include "Analysis/Internal/InstructionFileMapping.h"
#include "Platform/Numbers.h"
#include "Platform/UnicodeText.h"

namespace tolva {

const std::string_view kAnalysisSystemPrompt =
    R"PROMPT(You are analyzing LLM conversations to identify user frustration and LLM errors.

For each conversation, output a JSON array with one object per conversation containing:
- conversationID: the exact ID from the input
- frustrationScore: 1-10 (1=no frustration, 10=extremely frustrated)
- errorScore: 1-10 (1=no errors, 10=severe/repeated errors)
- issueCategory: one of "none", "hallucination", "wrong_approach", "ignoring_instructions", "repetitive_errors", "style_mismatch", "incomplete_output", "misunderstanding"
- summary: 1-2 sentence description of any issues found (or "No issues detected")
- keyQuote: the most relevant user quote showing frustration/error (or null)
- suggestedAction: a brief actionable suggestion (or null)

Only conversations scoring 4+ on either frustration or error are considered "flagged".
Be conservative -- normal technical discussion is not frustration.
Respond with ONLY a JSON array, no other text.)PROMPT";

const std::string_view kRecommendationsSystemPrompt =
    R"PROMPT(You are generating actionable recommendations based on conversation quality analysis.

Output a JSON array of recommendation objects, each with:
- id: unique string (e.g. "rec-1")
- type: one of "editInstructions", "addSkill", "removeSkill", "switchModel", "switchTool", "rewritePrompt"
- title: short title (under 80 chars)
- detail: 1-3 sentence explanation
- actionLabel: button text (e.g. "Open file", "View suggestion")
- actionContext: file path or skill/model name (or null)
- draftContent: if type is "rewritePrompt" or "editInstructions", provide the suggested content to add/change (or null)
- severity: 1 (minor), 2 (moderate), 3 (important)

Focus on the most impactful, specific recommendations. Max 8 recommendations.
Respond with ONLY a JSON array, no other text.)PROMPT";

namespace {

constexpr std::size_t kMessageCharacters = 2000;

std::string_view roleLabel(ConversationRole role) {
    switch (role) {
        case ConversationRole::user:
            return "User";
        case ConversationRole::assistant:
            return "Assistant";
        case ConversationRole::system:
            return "System";
        case ConversationRole::tool:
            return "Tool";
        case ConversationRole::unknown:
            break;
    }
    return "Unknown";
}

template <class Range, class Piece = std::identity>
std::string joined(const Range& items, std::string_view separator, Piece piece = {}) {
    std::string result;
    bool first = true;
    for (const auto& item : items) {
        if (!first) result.append(separator);
        first = false;
        result.append(piece(item));
    }
    return result;
}

const std::vector<AnalyticsFact>& factsOf(const FactsByConversation& facts,
                                          const std::string& conversationID) {
    static const std::vector<AnalyticsFact> none;
    const auto found = facts.find(conversationID);
    return found != facts.end() ? found->second : none;
}

std::set<std::string> modelNames(const std::vector<AnalyticsFact>& facts) {
    std::set<std::string> names;
    for (const AnalyticsFact& fact : facts) {
        if (fact.factType == AnalyticsFactType::model) names.insert(fact.name);
    }
    return names;
}

// The messages a request carries: the newest of them, in ordinal order (equal ordinals keep
// their given order).
std::vector<const MessageRecord*> sentMessages(const AnalysisConversation& conversation) {
    std::vector<const MessageRecord*> ordered;
    for (const MessageRecord& message : conversation.messages) ordered.push_back(&message);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MessageRecord* a, const MessageRecord* b) { return a->ordinal < b->ordinal; });
    ordered.erase(ordered.begin(), ordered.end() - static_cast<std::ptrdiff_t>(
                                                       sentMessageCount(conversation, kMaxMessagesPerBatch)));
    return ordered;
}

std::string flaggedLine(const ConversationAnalysis& verdict, const ConversationRecord* conversation) {
    return "- " + (conversation ? conversation->title : std::string("Untitled")) + " (" +
           std::string(conversation ? rawValue(conversation->sourceKind) : "unknown") +
           "): frustration=" + std::to_string(verdict.frustrationScore) +
           ", error=" + std::to_string(verdict.errorScore) + ", category=" + verdict.issueCategory +
           ", summary=" + verdict.summary;
}

using ConversationLookup = std::unordered_map<std::string, const ConversationRecord*>;

const ConversationRecord* conversationOf(const ConversationLookup& lookup,
                                         const ConversationAnalysis& verdict) {
    const auto found = lookup.find(verdict.conversationID);
    return found != lookup.end() ? found->second : nullptr;
}

// One line per model named by the flagged conversations' facts (each fact counts, repeated names
// too): how many, and the mean error score.
std::string modelIssueLines(const std::vector<const ConversationAnalysis*>& flagged,
                            const FactsByConversation& facts) {
    struct Issues {
        std::int64_t count = 0;
        double errorTotal = 0;  // a double: the model's scores are not range-checked, so a sum could overflow
    };
    std::map<std::string, Issues> byModel;
    for (const ConversationAnalysis* verdict : flagged) {
        for (const AnalyticsFact& fact : factsOf(facts, verdict->conversationID)) {
            if (fact.factType != AnalyticsFactType::model) continue;
            Issues& issues = byModel[fact.name];
            ++issues.count;
            issues.errorTotal += static_cast<double>(verdict->errorScore);
        }
    }
    return joined(byModel, "\n", [](const auto& entry) {
        const auto& [name, issues] = entry;
        return name + ": " + std::to_string(issues.count) + " flagged convos, avg error " +
               numbers::shortestText(issues.errorTotal / static_cast<double>(issues.count), true);
    });
}

// One line per project of a flagged conversation that holds instruction files (the last such
// conversation of a project decides), or "None found".
std::string instructionFileLines(const std::vector<const ConversationAnalysis*>& flagged,
                                 const ConversationLookup& lookup) {
    std::map<std::string, std::vector<std::string>> byProject;
    for (const ConversationAnalysis* verdict : flagged) {
        const ConversationRecord* conversation = conversationOf(lookup, *verdict);
        if (conversation == nullptr || !conversation->projectPath) continue;
        auto existing =
            InstructionFileMapping::existingPaths(conversation->sourceKind, *conversation->projectPath);
        if (!existing.empty()) byProject[*conversation->projectPath] = std::move(existing);
    }
    if (byProject.empty()) return "None found";
    return joined(byProject, "\n", [](const auto& entry) {
        return "Project " + entry.first + ": " + joined(entry.second, ", ");
    });
}

}  // namespace

std::string conversationBlock(const AnalysisConversation& input, const FactsByConversation& facts) {
    const ConversationRecord& conversation = input.conversation;
    std::string block = "=== CONVERSATION: " + conversation.stableID + " ===\n";
    block += "Title: " + conversation.title + "\n";
    block += "Source: " + std::string(rawValue(conversation.sourceKind)) + "\n";
    block += "Project: " + conversation.projectPath.value_or("none") + "\n";
    block += "Models: " + joined(modelNames(factsOf(facts, conversation.stableID)), ", ") + "\n";
    block += "Messages: " + std::to_string(input.messages.size()) + "\n\n";
    block += joined(sentMessages(input), "\n\n", [](const MessageRecord* message) {
        return "[" + std::string(roleLabel(message->role)) +
               "]: " + text::prefixGraphemes(message->text, kMessageCharacters);
    });
    if (!input.messages.empty()) block += "\n";
    return block + "=== END CONVERSATION ===";
}

std::string batchUserMessage(std::span<const AnalysisConversation> batch, const FactsByConversation& facts) {
    return "Analyze these conversations:\n\n" +
           joined(batch, "\n\n", [&](const AnalysisConversation& c) { return conversationBlock(c, facts); });
}

std::optional<std::string> recommendationsUserMessage(const std::vector<ConversationAnalysis>& analyses,
                                                      std::span<const AnalysisConversation> conversations,
                                                      const FactsByConversation& facts) {
    std::vector<const ConversationAnalysis*> flagged;
    for (const ConversationAnalysis& verdict : analyses) {
        if (verdict.isFlagged()) flagged.push_back(&verdict);
    }
    if (flagged.empty()) return std::nullopt;

    ConversationLookup lookup;  // the first conversation of an id wins
    for (const AnalysisConversation& input : conversations) {
        lookup.emplace(input.conversation.stableID, &input.conversation);
    }

    std::string message = "Flagged conversations (" + std::to_string(flagged.size()) + " of " +
                          std::to_string(analyses.size()) + " total):\n";
    message += joined(flagged, "\n", [&](const ConversationAnalysis* verdict) {
        return flaggedLine(*verdict, conversationOf(lookup, *verdict));
    });
    message += "\n\nModel issue distribution:\n" + modelIssueLines(flagged, facts);
    message += "\n\nInstruction files found:\n" + instructionFileLines(flagged, lookup);
    return message + "\n\nGenerate specific, actionable recommendations to reduce frustration and errors.";
}

}  // namespace tolva
