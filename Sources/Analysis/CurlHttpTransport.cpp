#include "Analysis/CurlHttpTransport.h"

#include <curl/curl.h>

#include <cstdlib>
#include <new>
#include <string>

namespace tolva {
namespace {

using Kind = HttpTransportError::Kind;

// Loopback addresses are never sent through a proxy; the user's own exceptions still apply.
constexpr const char* kLoopbackHosts = "127.0.0.0/8,::1,localhost";
// libcurl calls back at least this often while waiting, so its idle timers keep counting.
constexpr int kPollMilliseconds = 1000;

void startCurlOnce() {
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!started) throw HttpTransportError(Kind::failed, "The network library could not be started.");
}

// Words of our own for the failures a user meets; libcurl's own text for the rare rest (it names
// the problem, never a header).
HttpTransportError transferError(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return {Kind::timedOut, "The request timed out."};
        case CURLE_COULDNT_CONNECT:
            return {Kind::failed, "Could not connect to the server."};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {Kind::failed, "A server with the specified hostname could not be found."};
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return {Kind::failed, "The network connection was lost."};
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {Kind::notHttp, "The server's reply is not HTTP."};
        default:
            return {Kind::failed, curl_easy_strerror(code)};
    }
}

std::string noProxyList() {
    std::string list = kLoopbackHosts;
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            list.append(",").append(value);
            break;
        }
    }
    return list;
}

// Where a reply's body goes, up to its limit.
struct BodySink {
    std::string& body;
    std::size_t limit;
    bool exceeded = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* sink) {
    auto& into = *static_cast<BodySink*>(sink);
    const std::size_t bytes = size * count;
    if (bytes > into.limit - into.body.size()) {
        into.exceeded = true;
        return 0;  // anything but `bytes` ends the transfer
    }
    into.body.append(data, bytes);
    return bytes;
}

std::string megabytes(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void append(const std::string& line) {
        curl_slist* next = curl_slist_append(list_, line.c_str());
        if (next == nullptr) throw std::bad_alloc();
        list_ = next;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// The easy handle belongs to the multi handle for one transfer; leaving the scope takes it back,
// which also ends a transfer still under way.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            throw HttpTransportError(Kind::failed, "The request could not be started.");
        }
    }
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

// Drives the transfer until libcurl reports its result; a stop request wakes the wait at once.
CURLcode runTransfer(CURLM* multi, CURL* easy, const std::stop_token& stop) {
    Attachment attachment(multi, easy);
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            throw HttpTransportError(Kind::failed, "The request could not be sent.");
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) return message->data.result;
        }
        if (stop.stop_requested()) throw HttpTransportError::cancelled();
        if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            throw HttpTransportError(Kind::failed, "The request could not be sent.");
        }
    }
}

}  // namespace

struct CurlHttpTransport::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::string noProxy = noProxyList();

    Handles() {
        startCurlOnce();
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr) {
            release();
            throw HttpTransportError(Kind::failed, "The network library could not be started.");
        }
    }
    ~Handles() { release(); }
    void release() {
        if (multi != nullptr) curl_multi_cleanup(multi);
        if (easy != nullptr) curl_easy_cleanup(easy);
        multi = nullptr;
        easy = nullptr;
    }
};

CurlHttpTransport::CurlHttpTransport(HttpLimits limits)
    : limits_(limits), handles_(std::make_unique<Handles>()) {}

CurlHttpTransport::~CurlHttpTransport() = default;

HttpResponse CurlHttpTransport::post(const HttpRequest& request, std::stop_token stop) {
    if (stop.stop_requested()) throw HttpTransportError::cancelled();
    CURL* easy = handles_->easy;
    curl_easy_reset(easy);  // options only: open connections stay for the next request

    HeaderList headers;
    for (const auto& [name, value] : request.headers) headers.append(name + ": " + value);
    headers.append("Expect:");  // a body goes at once, without waiting for "100 Continue"

    HttpResponse response;
    BodySink sink{response.body, limits_.replyBytes};
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, handles_->noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // A length announced beyond the limit is refused before the body comes.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.replyBytes));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.idle.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));

    const CURLcode result = runTransfer(handles_->multi, easy, stop);
    if (sink.exceeded || result == CURLE_FILESIZE_EXCEEDED)
        throw HttpTransportError(Kind::tooLarge,
                                 "The server's reply is larger than " + megabytes(limits_.replyBytes) + ".");
    if (result != CURLE_OK) throw transferError(result);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
    return response;
}

}  // namespace tolva
