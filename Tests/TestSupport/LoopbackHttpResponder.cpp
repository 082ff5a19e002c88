/*
 * Runs a small HTTP server on the loopback address for tests. The constructor binds a listening
 * socket and starts one thread running serve, which accepts connections one at a time and hands
 * each to answer. answer reads a request's head and its Content-Length body, then records it and
 * takes the next scripted reply together under mutex_, and notifies waiters before carrying the
 * reply out. All waits also watch one pipe. When the destructor writes a byte to it, serve, answer
 * and any stall or trickle all stop, so the thread can be joined.
 */
#include "TestSupport/LoopbackHttpResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tolva::testing {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

// A failed or zero-length send ends the loop quietly. MSG_NOSIGNAL keeps a peer that has hung up
// from raising SIGPIPE in the test process.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Codes not listed get the word "Status", so 404 produces the status line "HTTP/1.1 404 Status".
std::string reasonPhrase(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 401:
            return "Unauthorized";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// The first line goes to requestLine. Lines without a colon are skipped, and spaces after the
// colon are dropped, so "Content-Length:  12" becomes ("Content-Length", "12"). Repeated headers
// are all kept, in order.
std::vector<std::pair<std::string, std::string>> parseHeaders(std::string_view head,
                                                              std::string& requestLine) {
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(start, end - start);
        // When the last line has no CRLF, end is head.size(), so start passes the end and the loop
        // stops.
        start = end + 2;
        if (first) {
            requestLine = line;
            first = false;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Comparing sizes first makes strncasecmp cover the whole name, so "Content" does not
        // match "Content-Length".
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return std::nullopt;
}

ScriptedReply ScriptedReply::status(int code, std::string_view body) {
    std::string bytes = "HTTP/1.1 " + std::to_string(code) + " " + reasonPhrase(code) + "\r\n";
    bytes += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += body;
    return {Action::send, std::move(bytes)};
}

LoopbackHttpResponder::LoopbackHttpResponder(std::vector<ScriptedReply> replies)
    : replies_(replies.begin(), replies.end()) {
    int wake[2];
    if (::pipe(wake) != 0) throw std::runtime_error("pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname then reads the chosen one back
    // into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback listener");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once every descriptor and port_ are set, because serve reads them.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpResponder::~LoopbackHttpResponder() {
    [[maybe_unused]] const ssize_t woken = ::write(wakeWrite_, "x", 1);  // stays readable: every wait ends
    // The thread is joined before the descriptors are closed, so it never polls a descriptor that
    // is already closed.
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

std::string LoopbackHttpResponder::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/v1/messages";
}

std::vector<RecordedRequest> LoopbackHttpResponder::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackHttpResponder::waitForRequests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked again after each notify from answer, and the wait gives up after
    // two minutes.
    return received_.wait_for(lock, std::chrono::minutes(2), [&] { return requests_.size() >= count; });
}

bool LoopbackHttpResponder::waitReadable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        // A failed poll, for example one interrupted by a signal, is retried. The wake pipe is
        // checked first, so stopping wins even when fd is readable too.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void LoopbackHttpResponder::serve() {
    while (waitReadable(listener_)) {
        // Connections are served one at a time, so a stalled or trickling reply holds up the next
        // accept until it ends.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void LoopbackHttpResponder::answer(int connection) {
    std::string received;
    char chunk[4096];
    const auto readMore = [&] {
        if (!waitReadable(connection)) return false;
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        received.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    // If the client closes or the responder stops before the blank line arrives, the request is
    // never recorded.
    while (received.find(kHeaderEnd) == std::string::npos) {
        if (!readMore()) return;
    }
    RecordedRequest request;
    const std::size_t headEnd = received.find(kHeaderEnd);
    request.headers = parseHeaders(std::string_view(received).substr(0, headEnd), request.requestLine);
    // A missing Content-Length counts as zero. If the head ends at byte 100, bodyStart is 104, and
    // a length of 12 means reading until 116 bytes are held.
    const std::size_t bodyLength = std::stoul(request.header("Content-Length").value_or("0"));
    const std::size_t bodyStart = headEnd + kHeaderEnd.size();
    while (received.size() < bodyStart + bodyLength) {
        if (!readMore()) return;
    }
    request.body = received.substr(bodyStart, bodyLength);

    // A default ScriptedReply is closeSilently, so once replies_ is empty each request is still
    // recorded and its connection is just closed.
    ScriptedReply reply;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
    }
    // Notifying after the lock is released lets waitForRequests wake and see the new count.
    received_.notify_all();

    switch (reply.action) {
        case ScriptedReply::Action::send:
            writeAll(connection, reply.bytes);
            break;
        case ScriptedReply::Action::stall:
            // Until the client hangs up (or the test ends): whatever it sends is read and dropped.
            while (waitReadable(connection) && ::recv(connection, chunk, sizeof chunk, 0) > 0) {
            }
            break;
        case ScriptedReply::Action::trickle:
            writeAll(connection,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{");
            // Each 200 ms poll timeout sends one space, which keeps the body open. Any sign from
            // the client, the wake pipe or a failed send ends the loop.
            for (;;) {
                pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
                if (::poll(fds, 2, 200) < 0) continue;
                // The client hung up (or sent something, which it never does once answered).
                if (fds[0].revents != 0 || fds[1].revents != 0) break;
                if (::send(connection, " ", 1, MSG_NOSIGNAL) != 1) break;
            }
            break;
        case ScriptedReply::Action::closeSilently:
            break;
    }
}

}  // namespace tolva::testing
