#pragma once
// The client of the Anthropic messages API: sends one request and returns the text of the reply's
// first content block. Requests run one at a time on the client's own worker thread; the caller
// blocks until its reply and may cancel through a stop token. The key goes only into the
// "x-api-key" header of requests to the endpoint; it appears in no error text.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Analysis/HttpTransport.h"
#include "Analysis/MessageSender.h"

namespace tolva {

class AnthropicAPIClient final : public MessageSender {
public:
    static constexpr std::string_view productionEndpoint = "https://api.anthropic.com/v1/messages";
    static constexpr std::string_view defaultModel = "claude-opus-4-6";
    static constexpr std::string_view apiVersion = "2023-06-01";

    // A client of the production endpoint over libcurl; throws only when libcurl cannot start.
    explicit AnthropicAPIClient(std::string apiKey);
    // A client over the given transport. `endpoint` may differ from the production one only as
    // plain http to a loopback address (127.0.0.0/8 or [::1]) without user information, which
    // serves tests; any other endpoint throws tolva::Error before anything is sent.
    AnthropicAPIClient(std::string apiKey, std::shared_ptr<HttpTransport> transport,
                       std::string_view endpoint = productionEndpoint);
    // Cancels what is queued, waits for the request under way.
    ~AnthropicAPIClient() override;
    AnthropicAPIClient(const AnthropicAPIClient&) = delete;
    AnthropicAPIClient& operator=(const AnthropicAPIClient&) = delete;

    // POSTs {"model","max_tokens","system","messages"} with the key, the API version and the JSON
    // content type, and returns the first content block's "text" unchanged. Throws
    // AnthropicAPIError: invalidAPIKey before anything is sent when the key is not header-safe;
    // networkError when no reply comes (also for a cancel or an idle time-out); invalidResponse
    // for any status but 200; decodingError for a reply that is not HTTP or a 200 reply of another
    // shape. A failed call leaves the client usable; nothing is retried.
    std::string sendMessage(const std::string& model, const std::string& system,
                            const std::vector<ChatMessage>& messages, std::int64_t maxTokens,
                            std::stop_token stop = {}) override;

private:
    struct Job;
    HttpResponse perform(const HttpRequest& request, std::stop_token stop);
    void work(std::stop_token workerStop);

    std::string apiKey_;
    std::string endpoint_;
    std::shared_ptr<HttpTransport> transport_;
    std::mutex mutex_;
    std::condition_variable_any jobsReady_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::jthread worker_;  // last: started once everything above exists, joined first
};

}  // namespace tolva
