#pragma once
// An HTTP/1.1 responder on 127.0.0.1 for the client's tests: it records every request it receives
// (headers and body) and answers each connection with the next scripted reply: bytes, a silent
// close, a stall or a trickle that lasts until the client gives up. Nothing leaves the machine.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolva::testing {

struct RecordedRequest {
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;

    // The value of the first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedReply {
    enum class Action { send, closeSilently, stall, trickle };
    Action action = Action::closeSilently;
    std::string bytes;

    // A complete HTTP/1.1 reply that closes the connection.
    static ScriptedReply status(int code, std::string_view body);
    static ScriptedReply raw(std::string bytes) { return {Action::send, std::move(bytes)}; }
    static ScriptedReply closeSilently() { return {Action::closeSilently, {}}; }
    static ScriptedReply stall() { return {Action::stall, {}}; }
    // A 200 reply whose body never ends: one byte every 200 ms until the client hangs up.
    static ScriptedReply trickle() { return {Action::trickle, {}}; }
};

class LoopbackHttpResponder {
public:
    // Each accepted connection takes the next reply; once they run out, connections are closed.
    explicit LoopbackHttpResponder(std::vector<ScriptedReply> replies);
    ~LoopbackHttpResponder();
    LoopbackHttpResponder(const LoopbackHttpResponder&) = delete;
    LoopbackHttpResponder& operator=(const LoopbackHttpResponder&) = delete;

    // "http://127.0.0.1:<port>/v1/messages", the port chosen by the system.
    std::string endpoint() const;
    std::vector<RecordedRequest> requests() const;
    // Waits until `count` requests have arrived; false if they did not within a generous limit that
    // only guards against a hung test.
    bool waitForRequests(std::size_t count) const;

private:
    void serve();
    void answer(int connection);
    // Waits until the descriptor can be read; false once the responder is stopping.
    bool waitReadable(int fd) const;

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::deque<ScriptedReply> replies_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace tolva::testing
