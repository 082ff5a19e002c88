#pragma once
// The loop every writer connector runs its tool through: it starts the tool with a process runner,
// reads its lines, takes readable text out of the JSON event lines the tools print, remembers the
// first conversation identifier it meets (the thread hint), and hands out WriterEvents.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Platform/Error.h"
#include "Platform/Json.h"
#include "Platform/ProcessRunner.h"

namespace tolva::ConnectorSupport {

// Why a run ended in failure, besides a launch error of the runner.
class Error : public tolva::Error {
public:
    enum class Case { nonZeroExit, unsafeConversationID, unsafePrompt };

    // The tool ended with a status other than 0 (an exit code or a signal number). `output` holds
    // every line of both pipes, one per line; only the last outputLimitBytes of it are kept, after
    // a note that the earlier output was cut.
    static Error nonZeroExit(std::int32_t code, const std::vector<std::string>& rawEvents);
    // A continue was refused before anything ran: the tool would read the identifier as an option,
    // a NUL would cut it short, or there is none.
    static Error unsafeConversationID(ConnectorKind connector, const std::string& conversationID);
    // A prompt was refused before anything ran; `reason` says why, as a clause after "it" (without
    // the full stop).
    static Error unsafePrompt(ConnectorKind connector, const std::string& reason);

    Case kind() const { return kind_; }
    std::int32_t code() const { return code_; }
    const std::string& output() const { return output_; }

private:
    Error(Case kind, std::int32_t code, std::string output, const std::string& description)
        : tolva::Error(description), kind_(kind), code_(code), output_(std::move(output)) {}

    Case kind_;
    std::int32_t code_ = 0;
    std::string output_;
};

inline constexpr std::size_t outputLimitBytes = 64 * 1024;

// Starts the run at once on a thread of its own and returns its events: `started` with `status`,
// then a `stdOut` for each line of standard output that gives text and a `stdErr` for each line
// of standard error, in arrival order, then `completed` and the end; or the end with an error: the
// runner's launch error, or Error::nonZeroExit. The run reads the tool's output to its end even
// when nobody reads the returned stream.
WriterEventStream streamCommand(ConnectorKind connectorKind, std::string status,
                                std::shared_ptr<const ProcessRunning> runner, std::string executable,
                                std::vector<std::string> arguments,
                                std::optional<std::string> currentDirectory);

// A stream that ends with `error` at once, without any event.
WriterEventStream failedStream(const std::exception_ptr& error);

// The JSON object a line holds; absent for anything else (not JSON, an array, a bare value).
std::optional<Json> parseJSONLine(const std::string& line);

// The readable text of a JSON object: its "text" when that is a text; else the text of the first
// of "result", "response", "content", "message", "delta" present; else the texts of all its values.
// Arrays give their elements' non-blank texts and such lists are joined by blank lines; numbers
// their decimal form, true and false "1" and "0", null "<null>". Untrimmed.
std::string extractText(const Json& object);

// The conversation identifier an object carries: the first text among "session_id", "sessionId",
// "thread_id", "threadId", "id" (an empty one included); else, inside the first of "payload",
// "session", "conversation" that is an object and has one, the first text among "id",
// "session_id", "sessionId".
std::optional<std::string> threadHint(const Json& object);

}  // namespace tolva::ConnectorSupport
