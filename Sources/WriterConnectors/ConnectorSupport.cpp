/*
 * Runs a writer tool and turns its output into WriterEvents. streamCommand sends the started
 * event, then a detached thread calls run, which streams the process through the runner and passes
 * each line to a Run. Standard output lines holding a JSON object yield their trimmed readable
 * text and may supply the thread hint; other lines pass through whole, as do standard error lines.
 * Every line is also kept raw, so a non-zero exit can fail the stream with that output, capped by
 * cappedOutput. When output ends without one, a single completed event carries the joined texts.
 */
#include "WriterConnectors/ConnectorSupport.h"

#include <string_view>
#include <system_error>
#include <thread>

#include "AppCore/JoinedText.h"
#include "Platform/UnicodeText.h"

namespace tolva::ConnectorSupport {
namespace {

constexpr const char* kOutputCutNote = "(Earlier output was cut; only its last 64 KB are kept.)\n";

// The lines joined by "\n", or, when that is longer than outputLimitBytes, the note and the last
// bytes of it that fit, starting at a character boundary. Only the kept part is ever copied.
std::string cappedOutput(const std::vector<std::string>& lines) {
    // Walks back from the last line, keeping whole lines while they fit; each line except the last
    // counts one byte for the "\n" after it.
    std::size_t first = lines.size(), keptBytes = 0;
    for (; first > 0; --first) {
        const std::size_t separator = first < lines.size() ? 1 : 0;
        if (keptBytes + lines[first - 1].size() + separator > outputLimitBytes) break;
        keptBytes += lines[first - 1].size() + separator;
    }
    // Example with a limit of 10 and the lines "abcdefgh" and "xyz": "xyz" takes 3 bytes, and
    // "abcdefgh" would need 9 more, so first is 1 and kept holds only "xyz".
    const std::vector<std::string> kept(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    if (first == 0) return joinedText(kept, "\n");

    std::string output = kOutputCutNote;
    const std::size_t separator = kept.empty() ? 0 : 1;
    // Continuing the example: room is 7 and the separator takes 1, so the last 6 bytes of the cut
    // line, "cdefgh", follow the note, then "\n" and "xyz". When room is no larger than the
    // separator, no part of the cut line is kept.
    const std::size_t room = outputLimitBytes - keptBytes;
    if (room > separator) {
        const std::string& cutLine = lines[first - 1];
        std::size_t start = cutLine.size() - (room - separator);
        while (start < cutLine.size() && (static_cast<unsigned char>(cutLine[start]) & 0xC0) == 0x80) ++start;
        output.append(cutLine, start);
        if (separator) output += '\n';
    }
    return output + joinedText(kept, "\n");
}

// Declared ahead because textOfArray and textOfObject call back into it for nested values.
std::string textOf(const Json* value);

void appendNonBlankText(std::vector<std::string>& texts, const Json& value) {
    std::string text = textOf(&value);
    if (!text::isBlank(text)) texts.push_back(std::move(text));
}

std::string textOfArray(const Json::array_t& elements) {
    std::vector<std::string> texts;
    for (const Json& element : elements) appendNonBlankText(texts, element);
    return joinedText(texts, "\n\n");
}

std::string textOfObject(const Json& object) {
    // A "text" that is not a string falls through to these keys. The first key present wins even
    // when its text is blank, and the later keys and other values are then not read.
    if (auto text = jsonString(object, "text")) return *text;
    for (std::string_view key : {"result", "response", "content", "message", "delta"}) {
        if (const Json* value = jsonMember(object, key)) return textOf(value);
    }
    // When none of those keys is present, the non-blank texts of all values are joined in the
    // object's iteration order.
    std::vector<std::string> texts;
    for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) appendNonBlankText(texts, value);
    return joinedText(texts, "\n\n");
}

// Parsed documents are at most kMaxJsonDepth deep, so the recursion is bounded.
std::string textOf(const Json* value) {
    if (!value) return {};
    switch (value->type()) {
        case Json::value_t::string:
            return value->get<std::string>();
        case Json::value_t::array:
            return textOfArray(value->get_ref<const Json::array_t&>());
        case Json::value_t::object:
            return textOfObject(*value);
        case Json::value_t::number_integer:
            return std::to_string(value->get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(value->get<std::uint64_t>());
        case Json::value_t::number_float: {
            std::string number;
            appendJsonNumber(number, value->get<double>());
            return number;
        }
        case Json::value_t::boolean:
            return value->get<bool>() ? "1" : "0";
        case Json::value_t::null:
            return "<null>";
        default:
            // Any other kind of value gives no text.
            return {};
    }
}

struct Command {
    ConnectorKind connectorKind;
    std::shared_ptr<const ProcessRunning> runner;
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<std::string> currentDirectory;
};

// What one run has seen; owned by the run's thread alone.
class Run {
public:
    explicit Run(Channel<WriterEvent>& events) : events_(events) {}

    void standardOutput(std::string line) {
        // Every line is recorded raw before parsing, so a failure's output shows the tool's lines
        // as printed.
        rawEvents_.push_back(line);
        std::optional<Json> object = parseJSONLine(line);
        if (!object) {
            // A line that is not a JSON object is passed on untrimmed, and it is sent even when
            // blank.
            texts_.push_back(line);
            events_.send(WriterEvent::stdOut(std::move(line)));
            return;
        }
        // Only the first hint found is kept, and an empty text that threadHint returns also
        // sticks.
        if (!threadHint_) threadHint_ = threadHint(*object);
        std::string text = text::trimmed(extractText(*object));
        // An object line with no readable text after trimming gives no event and adds nothing to
        // the completed text.
        if (text.empty()) return;
        texts_.push_back(text);
        events_.send(WriterEvent::stdOut(std::move(text)));
    }

    void standardError(std::string line) {
        rawEvents_.push_back(line);
        events_.send(WriterEvent::stdErr(std::move(line)));
    }

    // False when the run has failed and ended.
    bool terminated(std::int32_t status) {
        if (status == 0) return true;
        // A non-zero status fails the stream with all the raw lines, and the caller then returns
        // without calling complete.
        events_.fail(std::make_exception_ptr(Error::nonZeroExit(status, rawEvents_)));
        return false;
    }

    void complete(ConnectorKind connectorKind) {
        events_.send(WriterEvent::completed(ConnectorExecutionResult{
            connectorKind, threadHint_, joinedText(texts_, "\n"), std::move(rawEvents_)}));
        events_.finish();
    }

private:
    Channel<WriterEvent>& events_;
    std::vector<std::string> rawEvents_;
    std::vector<std::string> texts_;
    std::optional<std::string> threadHint_;
};

void run(const Command& command, Channel<WriterEvent>& events) {
    try {
        // A launch error thrown here, or any exception while reading, ends in the catch below,
        // which fails the stream instead of completing it.
        auto output = command.runner->stream(command.executable, command.arguments, command.currentDirectory);
        Run run(events);
        while (std::optional<ProcessOutputEvent> event = output->next()) {
            switch (event->kind) {
                case ProcessOutputEvent::Case::stdOut:
                    run.standardOutput(std::move(event->text));
                    break;
                case ProcessOutputEvent::Case::stdErr:
                    run.standardError(std::move(event->text));
                    break;
                case ProcessOutputEvent::Case::terminated:
                    if (!run.terminated(event->status)) return;
                    break;
            }
        }
        run.complete(command.connectorKind);
    } catch (...) {
        events.fail(std::current_exception());
    }
}

}  // namespace

Error Error::nonZeroExit(std::int32_t code, const std::vector<std::string>& rawEvents) {
    std::string output = cappedOutput(rawEvents);
    // The description ends with the capped output, so the message alone shows what the tool
    // printed.
    std::string description = "Connector exited with code " + std::to_string(code) + ". " + output;
    return Error(Case::nonZeroExit, code, std::move(output), description);
}

Error Error::unsafeConversationID(ConnectorKind connector, const std::string& conversationID) {
    const std::string tool(displayName(connector));
    std::string description = "Can't continue this conversation in " + tool + ": ";
    if (text::isBlank(conversationID)) {
        description += "it has no conversation identifier.";
    } else if (conversationID.find('\0') != std::string::npos) {
        description += "its identifier holds a NUL character, which would cut it short.";
    } else {
        description += "its identifier \"" + conversationID + "\" starts with \"-\", so " + tool +
                       " would read it as an option.";
    }
    // The last branch describes the "-" case because continueConversation calls this only for
    // identifiers that isSafeConversationID rejects. Blank is tested first, so an identifier of
    // spaces is reported as having none.
    return Error(Case::unsafeConversationID, 0, {}, description);
}

Error Error::unsafePrompt(ConnectorKind connector, const std::string& reason) {
    return Error(Case::unsafePrompt, 0, {},
                 "Can't send this prompt to " + std::string(displayName(connector)) + ": it " + reason + ".");
}

WriterEventStream streamCommand(ConnectorKind connectorKind, std::string status,
                                std::shared_ptr<const ProcessRunning> runner, std::string executable,
                                std::vector<std::string> arguments,
                                std::optional<std::string> currentDirectory) {
    // The channel is shared with the thread, so the run keeps feeding it after the caller drops
    // the stream.
    auto events = std::make_shared<Channel<WriterEvent>>();
    // This is sent before the thread starts, so started always comes first.
    events->send(WriterEvent::started(std::move(status)));
    Command command{connectorKind, std::move(runner), std::move(executable), std::move(arguments),
                    std::move(currentDirectory)};
    try {
        std::thread([command = std::move(command), events] { run(command, *events); }).detach();
    } catch (const std::system_error&) {
        events->fail(std::current_exception());
    }
    return events;
}

WriterEventStream failedStream(const std::exception_ptr& error) {
    auto events = std::make_shared<Channel<WriterEvent>>();
    events->fail(error);
    return events;
}

std::optional<Json> parseJSONLine(const std::string& line) {
    std::optional<Json> document = parseJsonDocument(line);
    // Arrays and bare values count as not JSON here, so standardOutput passes such lines through
    // whole.
    if (!document || !document->is_object()) return std::nullopt;
    return document;
}

std::string extractText(const Json& object) { return textOf(&object); }

std::optional<std::string> threadHint(const Json& object) {
    // Top-level keys are tried before any container, so a top-level "id" wins over a "session_id"
    // inside "payload".
    for (std::string_view key : {"session_id", "sessionId", "thread_id", "threadId", "id"}) {
        if (auto hint = jsonString(object, key)) return hint;
    }
    for (std::string_view container : {"payload", "session", "conversation"}) {
        const Json* inner = jsonMember(object, container);
        // A container that is absent or not an object is skipped, and one that holds none of the
        // keys lets the next container be tried.
        if (!inner || !inner->is_object()) continue;
        for (std::string_view key : {"id", "session_id", "sessionId"}) {
            if (auto hint = jsonString(*inner, key)) return hint;
        }
    }
    return std::nullopt;
}

}  // namespace tolva::ConnectorSupport
