#include "Analysis/AnthropicAPIClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <cstring>
#include <future>

#include "Analysis/AnthropicAPIKey.h"
#include "Analysis/CurlHttpTransport.h"
#include "Analysis/Internal/AnthropicAPIError.h"
#include "Analysis/Internal/KeyRedaction.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr std::size_t kStructureBodyCharacters = 300;

// One URL part as libcurl reads it, so that the check and the request agree on what the address
// names; absent when the part is missing.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string text = value;
    curl_free(value);
    return text;
}

bool isLoopbackHost(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
               std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool isLoopbackHttpEndpoint(std::string_view endpoint) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(endpoint).c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const auto host = urlPart(url.get(), CURLUPART_HOST);
    return scheme == "http" && host && isLoopbackHost(*host) && !urlPart(url.get(), CURLUPART_USER) &&
           !urlPart(url.get(), CURLUPART_PASSWORD);
}

std::string requestBody(const std::string& model, const std::string& system,
                        const std::vector<ChatMessage>& messages, std::int64_t maxTokens) {
    Json list = Json::array();
    for (const ChatMessage& message : messages) {
        list.push_back(Json{{"role", message.role}, {"content", message.content}});
    }
    return writeJsonCompact(
        Json{{"model", model}, {"max_tokens", maxTokens}, {"system", system}, {"messages", std::move(list)}});
}

// The first content block's text; absent unless "content" is a non-empty array of objects whose
// first holds "text" as a text. Later blocks are never looked at.
std::optional<std::string> firstBlockText(const std::string& body) {
    const auto document = parseJsonDocument(body);
    if (!document || !document->is_object()) return std::nullopt;
    const Json* content = jsonMember(*document, "content");
    if (content == nullptr || !content->is_array() || content->empty()) return std::nullopt;
    for (const Json& block : *content) {
        if (!block.is_object()) return std::nullopt;
    }
    return jsonString(content->front(), "text");
}

}  // namespace

struct AnthropicAPIClient::Job {
    const HttpRequest& request;  // the caller waits for the result, so the request outlives the job
    std::stop_token stop;
    std::promise<HttpResponse> result;
};

AnthropicAPIClient::AnthropicAPIClient(std::string apiKey)
    : AnthropicAPIClient(std::move(apiKey), std::make_shared<CurlHttpTransport>()) {}

AnthropicAPIClient::AnthropicAPIClient(std::string apiKey, std::shared_ptr<HttpTransport> transport,
                                       std::string_view endpoint)
    : apiKey_(std::move(apiKey)), endpoint_(endpoint), transport_(std::move(transport)) {
    if (endpoint != productionEndpoint && !isLoopbackHttpEndpoint(endpoint)) {
        throw Error(
            "The messages endpoint must be the Anthropic address or plain http on a loopback address.");
    }
    worker_ = std::jthread([this](std::stop_token workerStop) { work(std::move(workerStop)); });
}

AnthropicAPIClient::~AnthropicAPIClient() = default;

std::string AnthropicAPIClient::sendMessage(const std::string& model, const std::string& system,
                                            const std::vector<ChatMessage>& messages, std::int64_t maxTokens,
                                            std::stop_token stop) {
    if (!isHeaderSafeAPIKey(apiKey_)) throw AnthropicAPIError::invalidAPIKey();
    const HttpRequest request{endpoint_,
                              {{"x-api-key", apiKey_},
                               {"anthropic-version", std::string(apiVersion)},
                               {"content-type", "application/json"}},
                              requestBody(model, system, messages, maxTokens)};
    HttpResponse response;
    try {
        response = perform(request, std::move(stop));
    } catch (const HttpTransportError& error) {
        if (error.kind() == HttpTransportError::Kind::notHttp) {
            throw AnthropicAPIError::decodingError("Not an HTTP response");
        }
        throw AnthropicAPIError::networkError(error.description());
    }

    // A reply that echoes the key, in whatever escaped form or case, must not carry it into an
    // error text.
    const auto bodyText = [&]() -> std::string {
        return text::isValidUTF8(response.body) ? redactingSecret(response.body, apiKey_) : "<unreadable>";
    };
    if (response.statusCode != 200) throw AnthropicAPIError::invalidResponse(response.statusCode, bodyText());
    if (auto text = firstBlockText(response.body)) return std::move(*text);
    throw AnthropicAPIError::decodingError("Unexpected response structure: " +
                                           text::prefixGraphemes(bodyText(), kStructureBodyCharacters));
}

HttpResponse AnthropicAPIClient::perform(const HttpRequest& request, std::stop_token stop) {
    auto job = std::make_shared<Job>(Job{request, std::move(stop), {}});
    auto result = job->result.get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    jobsReady_.notify_one();
    return result.get();
}

void AnthropicAPIClient::work(std::stop_token workerStop) {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            if (!jobsReady_.wait(lock, workerStop, [&] { return !jobs_.empty(); })) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job->result.set_value(transport_->post(job->request, job->stop));
        } catch (...) {
            job->result.set_exception(std::current_exception());
        }
    }
    std::lock_guard lock(mutex_);
    for (const auto& job : jobs_) {
        job->result.set_exception(std::make_exception_ptr(HttpTransportError::cancelled()));
    }
}

}  // namespace tolva
