#pragma once
// HTTP over libcurl. Three time-outs: one for establishing the connection, one for a silence while
// the reply is awaited (a low-speed limit of one byte a second; libcurl measures the speed over its
// last few seconds, so a silence is noticed a few seconds after it began, then counted), and one
// for the whole request, which also ends a reply that trickles in just fast enough never to fall
// silent. A reply body is taken up to a size limit. The connection is kept between requests of one
// transport, as a URL session keeps it.
#include <chrono>
#include <cstddef>
#include <memory>

#include "Analysis/HttpTransport.h"

namespace tolva {

struct HttpLimits {
    std::chrono::milliseconds connect{60'000};
    std::chrono::seconds idle{120};  // whole seconds: libcurl's low-speed window is counted in seconds
    // The messages API itself gives up on a request that takes longer than ten minutes.
    std::chrono::milliseconds total{600'000};
    // Far above any reply the analysis asks for (4096 tokens); a larger one is refused as it
    // arrives, so it never takes more memory than this.
    std::size_t replyBytes = 4u << 20;
};

class CurlHttpTransport final : public HttpTransport {
public:
    explicit CurlHttpTransport(HttpLimits limits = {});
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    // Follows no redirect, speaks only http and https, sends no "Expect: 100-continue" and goes
    // straight to loopback addresses even when a proxy is configured. A stop request wakes the
    // transfer at once and closes its connection. A reply body over the limit ends the transfer
    // with an HttpTransportError of kind tooLarge; one over the whole request's time, timedOut.
    HttpResponse post(const HttpRequest& request, std::stop_token stop) override;

private:
    struct Handles;
    HttpLimits limits_;
    std::unique_ptr<Handles> handles_;
};

}  // namespace tolva
