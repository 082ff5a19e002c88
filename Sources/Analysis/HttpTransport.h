#pragma once
// The one way the analysis reaches HTTP: a POST that waits for the whole reply. The real
// implementation is CurlHttpTransport; tests give one of their own, so no test needs the network.
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Error.h"

namespace tolva {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value; sent in this order
    std::string body;
};

struct HttpResponse {
    long statusCode = 0;
    std::string body;  // the bytes as received
};

// A request that got no HTTP reply. The description says why in words for the user, and never
// holds a header value.
class HttpTransportError : public Error {
public:
    enum class Kind { failed, timedOut, cancelled, notHttp, tooLarge };
    HttpTransportError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
    static HttpTransportError cancelled() { return {Kind::cancelled, "The request was cancelled."}; }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request and returns the reply, whatever its status. Throws HttpTransportError when
    // no reply comes: no connection, a time-out, a lost connection, a stop requested through
    // `stop` (which ends a transfer under way promptly), bytes that are not an HTTP reply, or a
    // reply too large to take.
    // One call at a time.
    virtual HttpResponse post(const HttpRequest& request, std::stop_token stop) = 0;
};

}  // namespace tolva
