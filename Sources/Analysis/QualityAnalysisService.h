#pragma once
// The deep quality analysis: a language model judges the given conversations in batches for user
// frustration and model errors, then recommends changes for the ones it flagged. All conversation
// text that leaves the machine leaves here, through the sender.
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "Analysis/ConversationAnalysis.h"
#include "Analysis/MessageSender.h"

namespace tolva {

class QualityAnalysisService {
public:
    explicit QualityAnalysisService(std::shared_ptr<MessageSender> apiClient);

    // Sends the conversations in batches of at most 200 messages (a longer conversation alone, with
    // its newest 200), one request at a time, then, when any verdict is flagged, one request for
    // recommendations. `progressHandler` (may be empty) receives batch / (batches + 1) after each
    // batch and 1.0 at the end, on the calling thread. Any failure of a request ends the run with
    // that error and discards what came before; a reply without usable JSON only contributes
    // nothing. `stop` cancels the request under way. Runs one at a time per service.
    DeepQualityAnalysis analyzeConversations(const std::vector<AnalysisConversation>& conversations,
                                             const FactsByConversation& factsByConversation,
                                             const std::function<void(double)>& progressHandler,
                                             std::stop_token stop = {});

private:
    std::string send(std::string_view system, std::string userMessage, const std::stop_token& stop);

    std::shared_ptr<MessageSender> apiClient_;
    std::mutex runMutex_;
};

}  // namespace tolva
