#pragma once
// A process runner that starts nothing: it records each call and replays scripted events, or a
// launch error. And what reads a connector's stream to its end.
#include <gtest/gtest.h>

#include <exception>
#include <mutex>

#include "AppCore/SourceAdapter.h"
#include "Platform/ProcessRunner.h"

namespace tolva {

// Readable failure messages.
inline void PrintTo(const WriterEvent& event, std::ostream* out) {
    const char* names[] = {"started", "stdOut", "stdErr", "completed"};
    *out << names[static_cast<int>(event.kind)] << "(" << ::testing::PrintToString(event.text);
    if (event.result) {
        *out << ", hint " << ::testing::PrintToString(event.result->threadHint) << ", final text "
             << ::testing::PrintToString(event.result->finalText) << ", raw "
             << ::testing::PrintToString(event.result->rawEvents);
    }
    *out << ")";
}

}  // namespace tolva

namespace tolva::testing {

class FakeRunner final : public ProcessRunning {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::string> currentDirectory;
        bool operator==(const Call&) const = default;
    };

    explicit FakeRunner(std::vector<ProcessOutputEvent> script = {ProcessOutputEvent::terminated(0)},
                        std::exception_ptr launchError = nullptr)
        : script_(std::move(script)), launchError_(std::move(launchError)) {}

    std::unique_ptr<ProcessOutputStream> stream(
        const std::string& executable, const std::vector<std::string>& arguments,
        const std::optional<std::string>& currentDirectory) const override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({executable, arguments, currentDirectory});
        }
        auto events = std::make_shared<ProcessOutputStream::Events>();
        if (launchError_) {
            events->fail(launchError_);
        } else {
            for (const ProcessOutputEvent& event : script_) events->send(event);
            events->finish();
        }
        return std::make_unique<ProcessOutputStream>(events);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::vector<ProcessOutputEvent> script_;
    std::exception_ptr launchError_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

// Every event of a connector's run and the error it ended with, if any.
struct RunOutcome {
    std::vector<WriterEvent> events;
    std::exception_ptr error;

    // The description of the error the run ended with; empty when it ended normally.
    std::string errorDescription() const {
        if (!error) return {};
        try {
            std::rethrow_exception(error);
        } catch (const Error& e) {
            return e.description();
        } catch (...) {
            return "(an error that is no tolva::Error)";
        }
    }
    // The completed result; fails the test when the run did not complete.
    ConnectorExecutionResult result() const {
        if (events.empty() || !events.back().result) {
            ADD_FAILURE() << "the run did not complete: " << errorDescription();
            return {};
        }
        return *events.back().result;
    }
};

inline RunOutcome readRun(const WriterEventStream& stream) {
    RunOutcome outcome;
    try {
        while (auto event = stream->receive()) outcome.events.push_back(std::move(*event));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

}  // namespace tolva::testing
