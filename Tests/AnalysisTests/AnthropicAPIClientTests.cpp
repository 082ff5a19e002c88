#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Analysis/AnthropicAPIClient.h"
#include "Analysis/CurlHttpTransport.h"
#include "Analysis/Internal/AnthropicAPIError.h"
#include "RecordingHttpTransport.h"
#include "TestSupport/LoopbackHttpResponder.h"

namespace tolva {
namespace {

using testing::LoopbackHttpResponder;
using testing::RecordingHttpTransport;
using testing::ScriptedReply;
using Kind = AnthropicAPIError::Kind;

const std::string kKey = "sk-ant-test-0123456789";

struct Failure {
    Kind kind;
    std::string description;
};

// Runs one send and returns how it failed; a send that succeeds fails the test.
Failure failureOf(AnthropicAPIClient& client, std::stop_token stop = {}) {
    try {
        const std::string reply = client.sendMessage("m", "s", {{"user", "hi"}}, 16, std::move(stop));
        ADD_FAILURE() << "expected a failure, got the reply " << reply;
    } catch (const AnthropicAPIError& error) {
        return {error.kind(), error.description()};
    }
    return {};
}

AnthropicAPIClient clientOf(const LoopbackHttpResponder& responder, std::string key = kKey,
                            HttpLimits limits = {}) {
    return AnthropicAPIClient(std::move(key), std::make_shared<CurlHttpTransport>(limits),
                              responder.endpoint());
}

TEST(AnthropicAPIClientTests, SendsTheExactHeadersAndBodyAndReturnsTheFirstBlocksText) {
    LoopbackHttpResponder responder({
        ScriptedReply::status(200, R"({"id":"msg_1","content":[{"type":"text","text":"  Verdicts\n[1] "},)"
                                   R"({"type":"text","text":"later"}],"usage":{"output_tokens":3}})"),
        ScriptedReply::status(200, R"({"content":[{"type":"text","text":""}]})"),
    });
    auto client = clientOf(responder);

    EXPECT_EQ(client.sendMessage("claude-opus-4-6", "Judge \"these\".\nNow",
                                 {{"user", "a/b é 😀"}, {"assistant", "ok"}, {"user", "tab\there"}}, 4096),
              "  Verdicts\n[1] ");
    EXPECT_EQ(client.sendMessage("m", "", {}, 1), "");

    const auto requests = responder.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& first = requests[0];
    EXPECT_EQ(first.requestLine, "POST /v1/messages HTTP/1.1");
    EXPECT_EQ(first.header("x-api-key"), kKey);
    EXPECT_EQ(first.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(first.header("content-type"), "application/json");
    EXPECT_EQ(first.header("Content-Length"), std::to_string(first.body.size()));
    EXPECT_EQ(first.header("Expect"), std::nullopt);
    EXPECT_EQ(first.header("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(
        first.body,
        R"({"max_tokens":4096,"messages":[{"content":"a\/b é 😀","role":"user"},{"content":"ok","role":"assistant"},)"
        R"({"content":"tab\there","role":"user"}],"model":"claude-opus-4-6","system":"Judge \"these\".\nNow"})");
    EXPECT_EQ(requests[1].body, R"({"max_tokens":1,"messages":[],"model":"m","system":""})");
}

TEST(AnthropicAPIClientTests, DescribesEveryFailedReplyAndStaysUsable) {
    const std::string longError(500, 'e');
    std::string accented;
    for (int i = 0; i < 250; ++i) accented += "é";  // two bytes, one character each
    const std::string wrongShape = R"({"content":{"text":")" + std::string(400, 'x') + R"("}})";

    struct Case {
        ScriptedReply reply;
        Kind kind;
        std::string description;
    };
    const std::vector<Case> cases = {
        {ScriptedReply::status(201, R"({"content":[{"text":"hi"}]})"), Kind::invalidResponse,
         R"(Anthropic API error (HTTP 201): {"content":[{"text":"hi"}]})"},
        {ScriptedReply::status(500, longError), Kind::invalidResponse,
         "Anthropic API error (HTTP 500): " + longError.substr(0, 200)},
        {ScriptedReply::status(529, accented), Kind::invalidResponse,
         "Anthropic API error (HTTP 529): " + accented.substr(0, 400)},
        {ScriptedReply::status(500, "bad \xff\xfe bytes"), Kind::invalidResponse,
         "Anthropic API error (HTTP 500): <unreadable>"},
        {ScriptedReply::status(200, "not json"), Kind::decodingError,
         "Failed to parse Anthropic API response: Unexpected response structure: not json"},
        {ScriptedReply::status(200, ""), Kind::decodingError,
         "Failed to parse Anthropic API response: Unexpected response structure: "},
        {ScriptedReply::status(200, R"({"content":[]})"), Kind::decodingError,
         R"(Failed to parse Anthropic API response: Unexpected response structure: {"content":[]})"},
        {ScriptedReply::status(200,
                               R"({"content":[{"type":"tool_use","id":"t"},{"type":"text","text":"late"}]})"),
         Kind::decodingError,
         R"(Failed to parse Anthropic API response: Unexpected response structure: {"content":[{"type":"tool_use","id":"t"},{"type":"text","text":"late"}]})"},
        {ScriptedReply::status(200, R"({"content":[{"text":7}]})"), Kind::decodingError,
         R"(Failed to parse Anthropic API response: Unexpected response structure: {"content":[{"text":7}]})"},
        {ScriptedReply::status(200, R"([{"content":[{"text":"hi"}]}])"), Kind::decodingError,
         R"(Failed to parse Anthropic API response: Unexpected response structure: [{"content":[{"text":"hi"}]}])"},
        {ScriptedReply::status(200, "{\"content\":[{\"text\":\"\xff\"}]}"), Kind::decodingError,
         "Failed to parse Anthropic API response: Unexpected response structure: <unreadable>"},
        {ScriptedReply::status(200, wrongShape), Kind::decodingError,
         "Failed to parse Anthropic API response: Unexpected response structure: " +
             wrongShape.substr(0, 300)},
        {ScriptedReply::closeSilently(), Kind::networkError,
         "Network error: The network connection was lost."},
        {ScriptedReply::raw("SMTP ready\r\n\r\n"), Kind::decodingError,
         "Failed to parse Anthropic API response: Not an HTTP response"},
    };
    std::vector<ScriptedReply> replies;
    for (const Case& c : cases) replies.push_back(c.reply);
    replies.push_back(ScriptedReply::status(200, R"({"content":[{"type":"text","text":"fine"}]})"));
    LoopbackHttpResponder responder(std::move(replies));
    auto client = clientOf(responder);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Failure failure = failureOf(client);
        EXPECT_EQ(failure.kind, cases[i].kind) << "case " << i;
        EXPECT_EQ(failure.description, cases[i].description) << "case " << i;
    }
    EXPECT_EQ(client.sendMessage("m", "s", {}, 1), "fine");
}

TEST(AnthropicAPIClientTests, AReplyEchoingTheKeyDoesNotCarryItIntoTheErrorText) {
    LoopbackHttpResponder responder({
        ScriptedReply::status(401, "invalid x-api-key: " + kKey + " (" + kKey + ")"),
        ScriptedReply::status(
            401,
            R"({"error":"bad key \u0073k-ant-test-0123456789, SK-ANT-TEST-0123456789, sk\-ant\-test\-0123456789"})"),
        ScriptedReply::status(200, "{\"echo\":\"\\u0073K-ant-test-0123456789\"}"),
    });
    auto client = clientOf(responder);

    EXPECT_EQ(failureOf(client).description,
              "Anthropic API error (HTTP 401): invalid x-api-key: [redacted] ([redacted])");
    EXPECT_EQ(failureOf(client).description,
              R"(Anthropic API error (HTTP 401): {"error":"bad key [redacted], [redacted], [redacted]"})");
    const Failure shape = failureOf(client);
    EXPECT_EQ(shape.kind, Kind::decodingError);
    EXPECT_EQ(
        shape.description,
        R"(Failed to parse Anthropic API response: Unexpected response structure: {"echo":"[redacted]"})");
}

// A reply beyond the limit is refused while it arrives, whether it announces its length or not;
// one at the limit is taken.
TEST(AnthropicAPIClientTests, AReplyLargerThanTheLimitIsRefused) {
    HttpLimits limits;
    limits.replyBytes = 1u << 20;
    const std::string over(limits.replyBytes + 1, 'x');
    const std::string head = R"({"content":[{"type":"text","text":")";
    const std::string atLimit = head + std::string(limits.replyBytes - head.size() - 4, 'y') + R"("}]})";
    LoopbackHttpResponder responder({
        ScriptedReply::status(200, over),
        ScriptedReply::raw("HTTP/1.1 500 Status\r\nConnection: close\r\n\r\n" + over),
        ScriptedReply::status(200, atLimit),
    });
    auto client = clientOf(responder, kKey, limits);

    for (int i = 0; i < 2; ++i) {
        const Failure failure = failureOf(client);
        EXPECT_EQ(failure.kind, Kind::networkError);
        EXPECT_EQ(failure.description, "Network error: The server's reply is larger than 1 MB.");
    }
    EXPECT_EQ(client.sendMessage("m", "s", {}, 1).size(), limits.replyBytes - head.size() - 4);
}

// A reply that keeps coming, one byte at a time, never falls silent: only the whole request's
// time limit ends it. (Without one, the watchdog cancels the request and the test fails.)
TEST(AnthropicAPIClientTests, AReplyThatTricklesInEndsAtTheRequestsTimeLimit) {
    LoopbackHttpResponder responder({ScriptedReply::trickle()});
    HttpLimits limits;
    limits.idle = std::chrono::seconds(1);
    limits.total = std::chrono::milliseconds(2500);
    auto client = clientOf(responder, kKey, limits);
    std::stop_source cancel;
    std::jthread watchdog([&](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, done, std::chrono::seconds(60), [] { return false; }))
            cancel.request_stop();
    });

    const Failure failure = failureOf(client, cancel.get_token());
    EXPECT_EQ(failure.kind, Kind::networkError);
    EXPECT_EQ(failure.description, "Network error: The request timed out.");
}

TEST(AnthropicAPIClientTests, AnIdleServerTimesOut) {
    LoopbackHttpResponder responder({ScriptedReply::stall()});
    auto client = clientOf(responder, kKey, HttpLimits{std::chrono::seconds(10), std::chrono::seconds(1)});

    const Failure failure = failureOf(client);
    EXPECT_EQ(failure.kind, Kind::networkError);
    EXPECT_EQ(failure.description, "Network error: The request timed out.");
}

TEST(AnthropicAPIClientTests, CancellingEndsARequestThatIsWaitingForItsReply) {
    LoopbackHttpResponder responder({ScriptedReply::stall()});
    auto client = clientOf(responder);
    std::stop_source cancel;
    Failure failure;
    std::thread sender([&] { failure = failureOf(client, cancel.get_token()); });

    ASSERT_TRUE(responder.waitForRequests(1));
    cancel.request_stop();
    sender.join();
    EXPECT_EQ(failure.kind, Kind::networkError);
    EXPECT_EQ(failure.description, "Network error: The request was cancelled.");
}

TEST(AnthropicAPIClientTests, ARequestCancelledBeforeItsTurnIsNeverSent) {
    auto transport = std::make_shared<RecordingHttpTransport>();
    AnthropicAPIClient client(kKey, transport);
    std::stop_source cancel;
    cancel.request_stop();

    EXPECT_EQ(failureOf(client, cancel.get_token()).description, "Network error: The request was cancelled.");
    EXPECT_TRUE(transport->requests.empty());
}

TEST(AnthropicAPIClientTests, AServerThatRefusesTheConnectionIsANetworkError) {
    // A bound socket that does not listen: connecting to it is refused, and no other process can
    // take the port meanwhile.
    const int socketFD = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socketFD, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(socketFD, reinterpret_cast<sockaddr*>(&address), &length), 0);
    AnthropicAPIClient client(kKey, std::make_shared<CurlHttpTransport>(),
                              "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/messages");

    EXPECT_EQ(failureOf(client).description, "Network error: Could not connect to the server.");
    ::close(socketFD);
}

TEST(AnthropicAPIClientTests, RefusesAKeyThatWouldChangeTheHeaderTextBeforeSendingAnything) {
    LoopbackHttpResponder responder({});
    const std::vector<std::string> keys = {
        "sk-ant-a\r\nX-Injected: 1", "sk-ant-a\nb",        "sk-ant-\ta",
        std::string("sk\0ant", 6),   "sk-ant-\x7f",        "sk-ant-\xc2\x85",
        "sk-ant-\xc2\x9b",           "sk-ant-\xe2\x80\xa8"};
    for (const std::string& key : keys) {
        auto client = clientOf(responder, key);
        const Failure failure = failureOf(client);
        EXPECT_EQ(failure.kind, Kind::invalidAPIKey);
        EXPECT_EQ(
            failure.description,
            "The Anthropic API key contains a line break or another control character. Enter the key again "
            "in Settings.");
        EXPECT_EQ(failure.description.find(key), std::string::npos);
    }
    EXPECT_TRUE(responder.requests().empty());
}

TEST(AnthropicAPIClientTests, SendsAnyOtherKeyUnchanged) {
    auto transport = std::make_shared<RecordingHttpTransport>(
        std::vector<RecordingHttpTransport::Outcome>{HttpResponse{200, R"({"content":[{"text":"a"}]})"}});
    AnthropicAPIClient client(" sk-ant-clé ", transport);

    EXPECT_EQ(client.sendMessage("m", "s", {}, 1), "a");
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].headers[0],
              (std::pair<std::string, std::string>("x-api-key", " sk-ant-clé ")));
}

TEST(AnthropicAPIClientTests, AcceptsOnlyTheProductionEndpointOrPlainHttpOnLoopback) {
    const auto transport = std::make_shared<RecordingHttpTransport>();
    for (const char* endpoint : {"https://api.anthropic.com/v1/messages", "http://127.0.0.1:8080/v1/messages",
                                 "http://127.9.0.1/v1/messages", "http://[::1]:9/v1/messages"}) {
        EXPECT_NO_THROW(AnthropicAPIClient(kKey, transport, endpoint)) << endpoint;
    }
    for (const char* endpoint :
         {"https://api.anthropic.com/v1/messages/", "https://example.com/v1/messages",
          "http://example.com/v1/messages", "https://127.0.0.1/v1/messages", "http://localhost/v1/messages",
          "http://127.0.0.1@example.com/v1/messages", "http://user:pw@127.0.0.1/v1/messages",
          "http://128.0.0.1/v1/messages", "http://[::2]/v1/messages", "ftp://127.0.0.1/v1/messages",
          "127.0.0.1/v1/messages", ""}) {
        EXPECT_THROW(AnthropicAPIClient(kKey, transport, endpoint), Error) << endpoint;
    }
}

}  // namespace
}  // namespace tolva
