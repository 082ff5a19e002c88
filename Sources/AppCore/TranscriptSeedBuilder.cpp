#include "AppCore/TranscriptSeedBuilder.h"

#include <algorithm>

#include "AppCore/JoinedText.h"
#include "Platform/UnicodeText.h"

namespace tolva::TranscriptSeedBuilder {
namespace {

// Characters kept back from the budget besides the header, the prompt and the label.
constexpr std::int64_t kReserve = 8;

std::string header(const ConversationRecord& conversation) {
    return "You are continuing a conversation that originally lived in " +
           std::string(displayName(conversation.sourceKind)) + ".\nOriginal title: " + conversation.title +
           "\nOriginal project path: " + conversation.projectPath.value_or("Unknown") +
           "\nTreat the following transcript excerpt as reference context only, and continue from the latest "
           "state.";
}

// `budget` less each of the lengths, and 0 once nothing is left; never overflows.
std::int64_t remainingBudget(std::int64_t budget, std::initializer_list<std::size_t> lengths) {
    for (std::size_t length : lengths) {
        if (budget <= 0 || static_cast<std::uint64_t>(budget) <= length) return 0;
        budget -= static_cast<std::int64_t>(length);
    }
    return std::max<std::int64_t>(budget, 0);
}

std::string transcriptLine(const MessageRecord& message) {
    return "[" + std::string(rawValue(message.role)) + "] " + text::trimmed(message.text);
}

}  // namespace

std::string recentTranscript(const std::vector<MessageRecord>& messages, std::int64_t budget) {
    if (budget < 1) return {};
    std::vector<const MessageRecord*> newestFirst;
    for (const MessageRecord& message : messages) newestFirst.push_back(&message);
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const MessageRecord* a, const MessageRecord* b) { return a->ordinal > b->ordinal; });

    auto remaining = static_cast<std::uint64_t>(budget);
    std::vector<std::string> taken;
    for (const MessageRecord* message : newestFirst) {
        std::string line = transcriptLine(*message);
        const std::uint64_t length = text::graphemeCount(line);
        if (length > remaining) {
            if (!taken.empty()) break;
            line = text::prefixGraphemes(line, remaining);
        }
        remaining -= std::min(length, remaining);
        taken.push_back(std::move(line));
        if (remaining == 0) break;
    }

    std::reverse(taken.begin(), taken.end());
    return joinedText(taken, "\n\n");
}

ComposerSeed buildSeed(const ConversationRecord& conversation, const std::vector<MessageRecord>& messages,
                       ConnectorKind connector, const std::string& userPrompt, std::int64_t budget) {
    const std::string head = header(conversation);
    const std::int64_t transcriptBudget =
        remainingBudget(budget, {text::graphemeCount(head), text::graphemeCount(userPrompt),
                                 text::graphemeCount(transcriptLabel), static_cast<std::size_t>(kReserve)});
    std::string preamble = head + "\n\n" + transcriptLabel;
    const std::string transcript = recentTranscript(messages, transcriptBudget);
    if (!transcript.empty()) preamble += "\n\n" + transcript;
    return ComposerSeed{conversation, connector, std::move(preamble), userPrompt};
}

}  // namespace tolva::TranscriptSeedBuilder
