// GitHub Copilot CLI's store: ~/.copilot/session-state/<session id>/events.jsonl, one event per
// line {"type", "data", "id", "timestamp", "parentId"}: the session's start (with its working
// folder), the system prompt, user messages, assistant turns with tool requests, tool executions
// with their results, and the shutdown with per-model usage.
#include <string_view>

#include "JsonText.h"
#include "OutputFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// Writes one session's events.jsonl; every event carries a fresh id and the previous event's id as
// parentId, so the file is a chain in write order.
class EventLog {
public:
    // random_ is declared before text_, so it is built first and text_ draws from this log's own
    // stream; project_ is kept by reference and must outlive the log.
    EventLog(SyntheticRandom random, const fs::path& path, std::string sessionId,
             const SyntheticProject& project, std::int64_t startMillis)
        : random_(random),
          text_(random_),
          file_(path),
          sessionId_(std::move(sessionId)),
          project_(project),
          nowMillis_(startMillis) {}

    // Writes the start, model-change and system events, then turns until the file reaches
    // targetBytes, then the shutdown event; returns the size counted before close.
    std::uint64_t write(std::uint64_t targetBytes) {
        target_ = targetBytes;
        // The model is picked once per session and reused in the model-change event and the
        // shutdown metrics.
        std::string model = random_.chance(0.5) ? "claude-sonnet-4.5" : "gpt-5";
        JsonText start;
        start.beginObject()
            .field("sessionId", sessionId_)
            .field("version", 1)
            .field("producer", "copilot-agent");
        start.field("copilotVersion", "0.0.354").field("startTime", isoTimestamp(nowMillis_));
        start.key("context").beginObject().field("cwd", project_.path).field("gitRoot", project_.path);
        start.field("branch", "main").field("headCommit", random_.hex(40)).endObject().endObject();
        event("session.start", start.take());
        JsonText change;
        change.beginObject().field("newModel", model).endObject();
        event("session.model_change", change.take());
        JsonText system;
        system.beginObject().field("role", "system");
        // The system prompt's size is also passed through fit, so it counts against the target.
        system.field("content", text_.prose(fit(random_.logNormal(8000, 0.3, 3000, 20000)))).endObject();
        event("system.message", system.take());
        int turn = 0;
        // A do-while, so there is at least one turn even when the opening events already passed
        // the target.
        do {
            writeTurn(turn++);
        } while (file_.bytesWritten() < targetBytes);
        JsonText shutdown;
        // totalPremiumRequests equals the number of turns written.
        shutdown.beginObject().field("shutdownType", "routine").field("totalPremiumRequests", turn);
        shutdown.key("modelMetrics").beginObject().key(model).beginObject().key("usage").beginObject();
        shutdown.field("inputTokens", random_.between(10000, 900000))
            .field("outputTokens", random_.between(500, 40000));
        shutdown.endObject().endObject().endObject().field("currentModel", model).endObject();
        event("session.shutdown", shutdown.take());
        // The size is read before close.
        std::uint64_t bytes = file_.bytesWritten();
        file_.close(nowMillis_);
        return bytes;
    }

private:
    // Sizes a sampled length against the bytes already in the file and target_, which write sets
    // first.
    std::size_t fit(double sampled) const { return fitSize(sampled, file_.bytesWritten(), target_); }

    // Wraps already-encoded JSON `data` in the event envelope; the first event gets a null
    // parentId, each later one the id of the event before it.
    void event(std::string_view type, const std::string& data) {
        std::string id = random_.uuid();
        JsonText j;
        // raw inserts `data` as it stands, so it must already be a complete JSON value.
        j.beginObject().field("type", type).key("data").raw(data).field("id", id);
        j.field("timestamp", isoTimestamp(nowMillis_));
        if (parentId_.empty()) {
            j.key("parentId").null();
        } else {
            j.field("parentId", parentId_);
        }
        j.endObject();
        file_.line(j.text());
        parentId_ = id;
    }

    // One turn: user message, turn start, tool steps, a closing assistant message and turn end;
    // start and end share the turn number as a string.
    void writeTurn(int turn) {
        nowMillis_ += random_.between(20000, 900000);
        std::string prompt = text_.prompt();
        JsonText user;
        user.beginObject().field("content", prompt);
        // transformedContent is the prompt prefixed with the current time in a current_datetime
        // tag.
        user.field("transformedContent",
                   "<current_datetime>" + isoTimestamp(nowMillis_) + "</current_datetime>\n\n" + prompt);
        user.key("attachments").beginArray().endArray().endObject();
        event("user.message", user.take());
        JsonText turnStart;
        turnStart.beginObject()
            .field("turnId", std::to_string(turn))
            .field("interactionId", random_.uuid())
            .endObject();
        event("assistant.turn_start", turnStart.take());
        // steps may be 0, and the loop also stops once the file reaches the target.
        auto steps = static_cast<int>(random_.logNormal(3, 0.8, 0, 30));
        for (int i = 0; i < steps && file_.bytesWritten() < target_; ++i) toolStep();
        nowMillis_ += random_.between(500, 20000);
        JsonText answer;
        answer.beginObject().field("messageId", random_.uuid());
        answer.field("content", text_.prose(fit(random_.logNormal(600, 1.0, 40, 8000))));
        answer.key("toolRequests").beginArray().endArray().endObject();
        event("assistant.message", answer.take());
        JsonText turnEnd;
        turnEnd.beginObject().field("turnId", std::to_string(turn)).endObject();
        event("assistant.turn_end", turnEnd.take());
    }

    // One tool use as three events sharing callId: an assistant message requesting it, the
    // execution start and the execution result.
    void toolStep() {
        nowMillis_ += random_.between(500, 20000);
        // Call ids are "toolu_01" followed by 22 alphanumeric characters.
        std::string callId = "toolu_01" + text_.alphanumeric(22);
        // Half of the steps run bash with a command and description, the rest view a file under
        // the project path.
        bool shell = random_.chance(0.5);
        std::string tool = shell ? "bash" : "view";
        JsonText arguments;
        arguments.beginObject();
        if (shell) {
            arguments.field("command", text_.shellCommand()).field("description", text_.title());
        } else {
            arguments.field("path", project_.path + "/" + text_.relativePath());
        }
        arguments.endObject();
        JsonText message;
        message.beginObject()
            .field("messageId", random_.uuid())
            .field("content", random_.chance(0.3) ? text_.prose(120) : "");
        message.key("toolRequests")
            .beginArray()
            .beginObject()
            .field("toolCallId", callId)
            .field("name", tool);
        // The same arguments text is embedded raw both here and in the execution-start event.
        message.key("arguments")
            .raw(arguments.text())
            .field("type", "function")
            .endObject()
            .endArray()
            .endObject();
        event("assistant.message", message.take());
        JsonText start;
        start.beginObject()
            .field("toolCallId", callId)
            .field("toolName", tool)
            .key("arguments")
            .raw(arguments.text());
        start.endObject();
        event("tool.execution_start", start.take());
        nowMillis_ += random_.between(50, 60000);
        // The output is written twice, as content and detailedContent, so each tool result counts
        // twice toward the file size.
        std::string output = text_.toolOutput(fit(random_.logNormal(1200, 1.4, 10, 60000)));
        JsonText complete;
        complete.beginObject().field("toolCallId", callId).field("success", true).key("result").beginObject();
        complete.field("content", output).field("detailedContent", output).endObject();
        complete.key("toolTelemetry").beginObject().endObject().endObject();
        event("tool.execution_complete", complete.take());
    }

    SyntheticRandom random_;
    SyntheticText text_;
    OutputFile file_;
    std::string sessionId_;
    const SyntheticProject& project_;
    std::int64_t nowMillis_;
    // Empty until the first event is written, which is what gives that event a null parentId.
    std::string parentId_;
    std::uint64_t target_ = 0;
};

}  // namespace

// Plans every session serially from the "plan" stream, then writes the sessions in parallel, each
// EventLog with its own stream forked by index, and sums the sizes.
StoreReport writeCopilotStore(const StoreContext& context) {
    StoreReport report("copilot");
    fs::path root = context.home / ".copilot" / "session-state";
    SyntheticRandom random = context.random.fork("plan");
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 40000, 1.1, 12000, 4e6, 1, 0.05);
    struct Plan {
        std::string sessionId;
        std::size_t project;
        std::int64_t start;
    };
    std::vector<Plan> plans;
    // Ids, projects and start times are all drawn here before the parallel part, so they do not
    // depend on the order workers run.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        plans.push_back(
            {random.uuid(), planProject(random, context.projects->size()), planSessionStart(random)});
    }
    std::vector<std::uint64_t> bytes(plans.size());
    // Each worker writes only bytes[i] and its own file, so the workers share no mutable state.
    parallelFor(plans.size(), context.workers, [&](std::size_t i) {
        const Plan& plan = plans[i];
        EventLog log(context.random.fork(i), root / plan.sessionId / "events.jsonl", plan.sessionId,
                     (*context.projects)[plan.project], plan.start);
        bytes[i] = log.write(sizes[i]);
    });
    // Summed after parallelFor returns, when every entry is filled.
    for (auto size : bytes) report.bytes += size;
    report.files = plans.size();
    report.conversations = plans.size();
    return report;
}

}  // namespace tolva::bench
