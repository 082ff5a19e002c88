#pragma once
// The test transport: records each request it is handed and answers with the next scripted
// response or error, without any socket.
#include <deque>
#include <exception>
#include <variant>
#include <vector>

#include "Analysis/HttpTransport.h"

namespace tolva::testing {

class RecordingHttpTransport final : public HttpTransport {
public:
    using Outcome = std::variant<HttpResponse, HttpTransportError>;

    explicit RecordingHttpTransport(std::vector<Outcome> outcomes = {})
        : outcomes_(outcomes.begin(), outcomes.end()) {}

    HttpResponse post(const HttpRequest& request, std::stop_token stop) override {
        if (stop.stop_requested()) throw HttpTransportError::cancelled();
        requests.push_back(request);
        if (outcomes_.empty())
            throw HttpTransportError(HttpTransportError::Kind::failed, "No scripted outcome.");
        Outcome next = std::move(outcomes_.front());
        outcomes_.pop_front();
        if (auto* error = std::get_if<HttpTransportError>(&next)) throw *error;
        return std::get<HttpResponse>(std::move(next));
    }

    std::vector<HttpRequest> requests;

private:
    std::deque<Outcome> outcomes_;
};

}  // namespace tolva::testing
