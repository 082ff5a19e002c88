// Gemini CLI's store: ~/.gemini/tmp/<project hash>/chats/session-<start>-<8 hex>.json (older
// versions: one whole JSON object) or .jsonl (current versions: a log of JSON lines), and logs.json
// beside chats/ listing the user's prompts.
#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "JsonText.h"
#include "OutputFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// Each model message names one of these, picked at random.
constexpr std::array<std::string_view, 3> kModels = {"gemini-2.5-pro", "gemini-2.5-flash",
                                                     "gemini-3-pro-preview"};
// Tool names; only run_shell_command gets a "command" argument, all the others a "file_path".
constexpr std::array<std::string_view, 5> kTools = {"read_file", "run_shell_command", "search_file_content",
                                                    "replace", "list_directory"};

// One user prompt gathered for logs.json; messageId is the prompt's index within its session,
// counting from 0.
struct Prompt {
    std::string sessionId;
    int messageId;
    std::string text;
    std::int64_t millis;
};

// One session's output: file size, its prompts in order and the time of its last message.
struct SessionResult {
    std::uint64_t bytes = 0;
    std::vector<Prompt> prompts;
    std::int64_t lastMillis = 0;
};

// One session, in either of the forms Gemini CLI has written: a whole JSON object indented by two
// spaces (older versions; the file is rewritten after every message) or a log of JSON lines
// (current versions: a header, each message appended and appended again whole when its tool calls
// finish, and "$set" lines that move lastUpdated).
class ChatFile {
public:
    // `lines` picks the form: true writes the JSON-lines log, false the whole indented object.
    ChatFile(SyntheticRandom random, std::string sessionId, std::string projectHash, std::int64_t startMillis,
             bool lines)
        : random_(random),
          text_(random_),
          sessionId_(std::move(sessionId)),
          projectHash_(std::move(projectHash)),
          nowMillis_(startMillis),
          startMillis_(startMillis),
          lines_(lines) {}

    // Builds the whole file in memory and writes it once at the end; written_ counts only message
    // text, not the header or "$set" lines, so the file ends up larger than the count compared
    // with targetBytes.
    SessionResult write(const fs::path& path, std::uint64_t targetBytes) {
        SessionResult result;
        target_ = targetBytes;
        do {
            writeTurn(result);
        } while (written_ < targetBytes);
        result.bytes = OutputFile::writeWhole(path, lines_ ? logText() : wholeText(), nowMillis_);
        result.lastMillis = nowMillis_;
        return result;
    }

private:
    // Sizes a sampled length against the message bytes written so far and target_.
    std::size_t fit(double sampled) const { return fitSize(sampled, written_, target_); }

    // A message object: compact for the log, indented to sit inside "messages" for the whole file.
    JsonText newMessage() const { return JsonText(!lines_, lines_ ? 0 : 2); }

    // In the log form each message is followed by a "$set" line moving lastUpdated to the current
    // time; in the whole form the messages are kept for header to embed.
    void emit(std::string message) {
        written_ += message.size();
        if (lines_) {
            body_ += message;
            body_ += "\n{\"$set\":{\"lastUpdated\":\"" + isoTimestamp(nowMillis_) + "\"}}\n";
        } else {
            messages_.push_back(std::move(message));
        }
    }

    // The log header has lastUpdated at the start time and kind "main"; the whole form's header
    // has lastUpdated at the current time and embeds every message in "messages".
    std::string header(bool indented) const {
        JsonText j(indented);
        j.beginObject().field("sessionId", sessionId_).field("projectHash", projectHash_);
        j.field("startTime", isoTimestamp(startMillis_))
            .field("lastUpdated", isoTimestamp(lines_ ? startMillis_ : nowMillis_));
        if (lines_) j.field("kind", "main");
        if (!indented) return j.endObject().take();
        j.key("messages").beginArray();
        for (const auto& message : messages_) j.raw(message);
        return j.endArray().endObject().take();
    }

    // The log is the compact header line followed by the message and "$set" lines.
    std::string logText() const { return header(false) + "\n" + body_; }
    std::string wholeText() const { return header(true); }

    // Records the prompt with its index in the session, then writes it as a user message whose
    // content is an array of text parts in the log form and a plain string in the whole form.
    void writeTurn(SessionResult& result) {
        nowMillis_ += random_.between(20000, 900000);
        std::string prompt = text_.prompt();
        result.prompts.push_back({sessionId_, static_cast<int>(result.prompts.size()), prompt, nowMillis_});
        JsonText user = newMessage();
        user.beginObject()
            .field("id", random_.uuid())
            .field("timestamp", isoTimestamp(nowMillis_))
            .field("type", "user");
        if (lines_) {
            user.key("content").beginArray().beginObject().field("text", prompt).endObject().endArray();
        } else {
            user.field("content", prompt);
        }
        emit(user.endObject().take());

        // Each step is one model message; every message before the last calls a tool with empty
        // content, and only the last carries prose.
        auto steps = static_cast<int>(random_.logNormal(3, 0.8, 1, 30));
        for (int i = 0; i < steps; ++i) {
            nowMillis_ += random_.between(1000, 40000);
            // A step is last when it is the final planned step or the target is reached; with
            // steps = 4 and the target passed during the second step, the third step (i = 2) is
            // last and the loop breaks.
            bool last = i + 1 == steps || written_ >= target_;
            writeModelMessage(last);
            if (last) break;
        }
        // In about 5% of turns an info or error notice is appended.
        if (random_.chance(0.05)) {
            JsonText notice = newMessage();
            notice.beginObject().field("id", random_.uuid()).field("timestamp", isoTimestamp(nowMillis_));
            notice.field("type", random_.chance(0.5) ? "info" : "error").field("content", text_.title());
            emit(notice.endObject().take());
        }
    }

    // Thoughts, tokens, model and tool call are drawn once, so both log copies of a message show
    // the same values.
    void writeModelMessage(bool last) {
        std::string id = random_.uuid();
        std::string content = last ? text_.prose(fit(random_.logNormal(700, 1.0, 40, 10000))) : "";
        std::string thoughts = thoughtsJson(), tokens = tokensJson();
        std::string model(kModels[random_.below(kModels.size())]);
        ToolCall call;
        if (!last) call = makeToolCall();
        // Builds the message; withResult decides whether the tool call shows its result and
        // "success" or no result and "executing".
        auto message = [&](bool withResult) {
            JsonText j = newMessage();
            j.beginObject()
                .field("id", id)
                .field("timestamp", isoTimestamp(nowMillis_))
                .field("type", "gemini");
            j.field("content", content)
                .key("thoughts")
                .raw(thoughts)
                .key("tokens")
                .raw(tokens)
                .field("model", model);
            if (!last) writeToolCalls(j, call, withResult);
            return j.endObject().take();
        };
        // The log holds the message as first written and again once its tool calls have finished.
        if (lines_ && !last) emit(message(false));
        // Time passes between the call starting and its result being written.
        if (!last) nowMillis_ += random_.between(50, 30000);
        emit(message(true));
    }

    // Between 0 and 3 thoughts, each stamped 500 ms before the message time.
    std::string thoughtsJson() {
        JsonText j = newMessage();
        j.beginArray();
        auto count = random_.between(0, 3);
        for (std::int64_t i = 0; i < count; ++i) {
            j.beginObject().field("subject", text_.title());
            j.field("description", text_.reasoning(fit(random_.logNormal(400, 0.7, 40, 4000))));
            j.field("timestamp", isoTimestamp(nowMillis_ - 500)).endObject();
        }
        return j.endArray().take();
    }

    // cached is half of input and total is input + output + thoughts; with input 10000, output 200
    // and thoughts 300 that gives cached 5000 and total 10500.
    std::string tokensJson() {
        std::int64_t input = random_.between(2000, 80000), output = random_.between(10, 3000);
        std::int64_t thoughts = random_.between(0, 1500);
        JsonText j = newMessage();
        j.beginObject().field("input", input).field("output", output).field("cached", input / 2);
        j.field("thoughts", thoughts).field("tool", 0).field("total", input + output + thoughts);
        return j.endObject().take();
    }

    // millis is the time the call started, kept so both copies stamp the call with the same time.
    struct ToolCall {
        std::string name, id, output, argumentKey, argument;
        std::int64_t millis = 0;
    };

    ToolCall makeToolCall() {
        ToolCall call;
        call.name = kTools[random_.below(kTools.size())];
        // Ids are the tool name, the current milliseconds and 14 hex digits joined by dashes.
        call.id = call.name + "-" + std::to_string(nowMillis_) + "-" + random_.hex(14);
        call.output = text_.toolOutput(fit(random_.logNormal(1500, 1.4, 20, 60000)));
        bool shell = call.name == "run_shell_command";
        call.argumentKey = shell ? "command" : "file_path";
        call.argument = shell ? text_.shellCommand() : text_.relativePath();
        call.millis = nowMillis_;
        return call;
    }

    static void writeToolCalls(JsonText& j, const ToolCall& call, bool withResult) {
        j.key("toolCalls").beginArray().beginObject().field("id", call.id).field("name", call.name);
        j.key("args").beginObject().field(call.argumentKey, call.argument).endObject();
        if (withResult) {
            j.key("result").beginArray().beginObject().key("functionResponse").beginObject();
            j.field("id", call.id)
                .field("name", call.name)
                .key("response")
                .beginObject()
                .field("output", call.output);
            j.endObject().endObject().endObject().endArray();
        }
        // The call's timestamp stays at its start time in both copies; only status and result
        // differ.
        j.field("status", withResult ? "success" : "executing")
            .field("timestamp", isoTimestamp(call.millis))
            .field("displayName", call.name);
        j.field("description",
                "Reads and returns the content of a specified file, or runs the given command and returns "
                "its output.");
        j.field("renderOutputAsMarkdown", true).endObject().endArray();
    }

    SyntheticRandom random_;
    SyntheticText text_;
    std::string sessionId_, projectHash_;
    std::int64_t nowMillis_, startMillis_;
    bool lines_;
    // written_ counts the message bytes emitted, which fit and write compare with target_.
    std::uint64_t target_ = 0, written_ = 0;
    std::vector<std::string> messages_;  // whole-file form
    std::string body_;                   // log form, after the header
};

// Sorts the prompts in place by time, with ties broken by session id so the order does not depend
// on input order; the file is stamped with the last prompt's time, or the first-session time when
// there are none.
std::uint64_t writeLogs(const fs::path& path, std::vector<Prompt>& prompts) {
    std::sort(prompts.begin(), prompts.end(), [](const Prompt& a, const Prompt& b) {
        return a.millis != b.millis ? a.millis < b.millis : a.sessionId < b.sessionId;
    });
    JsonText j(true);
    j.beginArray();
    for (const auto& prompt : prompts) {
        j.beginObject()
            .field("sessionId", prompt.sessionId)
            .field("messageId", prompt.messageId)
            .field("type", "user");
        j.field("message", prompt.text).field("timestamp", isoTimestamp(prompt.millis)).endObject();
    }
    j.endArray();
    return OutputFile::writeWhole(path, j.text(),
                                  prompts.empty() ? kFirstSessionMillis : prompts.back().millis);
}

}  // namespace

// Plans all sessions from the "plan" stream, writes each chat file in parallel from its own forked
// stream, then writes one logs.json per project that has sessions from the prompts gathered across
// that project's sessions.
StoreReport writeGeminiStore(const StoreContext& context) {
    StoreReport report("gemini");
    fs::path tmp = context.home / ".gemini" / "tmp";
    SyntheticRandom random = context.random.fork("plan");
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 30000, 1.2, 800, 4e6, 1, 0.05);
    struct Plan {
        std::size_t project;
        std::string sessionId;
        std::int64_t start;
        fs::path path;
        bool lines;
    };
    std::vector<std::string> hashes;
    // Each project's hash comes from a stream forked by its path, so it depends on the path rather
    // than the project's position in the list.
    for (const auto& project : *context.projects) hashes.push_back(context.random.fork(project.path).hex(64));
    std::vector<Plan> plans;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Plan plan{planProject(random, hashes.size()), random.uuid(), planSessionStart(random), {}, false};
        // Sessions of the last third of the span were written by versions that keep a log.
        plan.lines = plan.start > kFirstSessionMillis + kSpanDays * 86400000LL * 2 / 3;
        // The name uses the first 16 characters of the start's file-name timestamp and the first 8
        // of the session id, with the extension set by the form.
        std::string name = "session-" + fileNameTimestamp(plan.start).substr(0, 16) + "-" +
                           plan.sessionId.substr(0, 8) + (plan.lines ? ".jsonl" : ".json");
        plan.path = tmp / hashes[plan.project] / "chats" / name;
        plans.push_back(std::move(plan));
    }
    std::vector<SessionResult> results(plans.size());
    // Each worker writes only results[i] and its own file.
    parallelFor(plans.size(), context.workers, [&](std::size_t i) {
        ChatFile chat(context.random.fork(i), plans[i].sessionId, hashes[plans[i].project], plans[i].start,
                      plans[i].lines);
        results[i] = chat.write(plans[i].path, sizes[i]);
    });
    // An ordered map, so logs.json files are written in project index order.
    std::map<std::size_t, std::vector<Prompt>> promptsByProject;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        report.bytes += results[i].bytes;
        auto& prompts = promptsByProject[plans[i].project];
        prompts.insert(prompts.end(), results[i].prompts.begin(), results[i].prompts.end());
    }
    report.files = plans.size();
    report.conversations = plans.size();
    for (auto& [project, prompts] : promptsByProject) {
        report.bytes += writeLogs(tmp / hashes[project] / "logs.json", prompts);
        report.files += 1;
    }
    return report;
}

}  // namespace tolva::bench
