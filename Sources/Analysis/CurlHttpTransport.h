#pragma once
// HTTP over libcurl. Time-outs are idle time-outs: one for establishing the connection and one for
// a silence while the reply is awaited (a low-speed limit of one byte a second), so a long answer
// that arrives in the end is never cut by a total time limit. libcurl measures the speed over its
// last few seconds, so a silence is noticed a few seconds after it began, then counted. The connection is
// kept between requests of one transport, as a URL session keeps it.
#include <chrono>
#include <memory>

#include "Analysis/HttpTransport.h"

namespace tolva {

struct HttpTimeouts {
    std::chrono::milliseconds connect{60'000};
    std::chrono::seconds idle{120};  // whole seconds: libcurl's low-speed window is counted in seconds
};

class CurlHttpTransport final : public HttpTransport {
public:
    explicit CurlHttpTransport(HttpTimeouts timeouts = {});
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    // Follows no redirect, speaks only http and https, sends no "Expect: 100-continue" and goes
    // straight to loopback addresses even when a proxy is configured. A stop request wakes the
    // transfer at once and closes its connection.
    HttpResponse post(const HttpRequest& request, std::stop_token stop) override;

private:
    struct Handles;
    HttpTimeouts timeouts_;
    std::unique_ptr<Handles> handles_;
};

}  // namespace tolva
