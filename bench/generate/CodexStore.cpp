// Codex's store: a state database (state_5.sqlite, table threads, one row per thread) and one
// rollout file per thread under sessions/YYYY/MM/DD/ (archived threads under archived_sessions/),
// each line {"timestamp", "type", "payload"}: session_meta, turn_context, response_item (messages,
// reasoning, function calls and their outputs) and event_msg (user and agent messages, token counts).
#include <algorithm>
#include <array>
#include <string_view>

#include "DatabaseFile.h"
#include "JsonText.h"
#include "OutputFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// Each thread draws one of these models at random in planThreads, with no weighting between
// entries.
constexpr std::array<std::string_view, 4> kModels = {"gpt-5-codex", "gpt-5", "gpt-5.1-codex-max",
                                                     "gpt-5.1-codex"};
// Ordered oldest to newest, because planThreads picks the entry by how far a thread's start lies
// into the session span.
constexpr std::array<std::string_view, 4> kCliVersions = {"0.39.0", "0.58.0", "0.77.0", "0.92.0"};

// Built up front for every thread by planThreads, then read by both the Rollout writer and the
// state database writer, so each rollout file and its threads row agree on id, path, project and
// version.
struct ThreadPlan {
    std::string id;
    // Points into context.projects, so that vector must stay unchanged while plans are in use.
    const SyntheticProject* project = nullptr;
    std::int64_t startMillis = 0;
    std::uint64_t targetBytes = 0;
    // One of "cli", "vscode" or "exec"; a subagent thread keeps this value but reports "subagent"
    // in its rollout metadata and a JSON object in the database.
    std::string source;
    std::string model;
    std::string cliVersion;
    bool archived = false;
    bool subagent = false;
    bool rolloutMissing = false;  // the user deleted the file; the row stays
    fs::path rolloutPath;
};

// Filled by Rollout::write and later read by writeStateDatabase; each slot is written by exactly
// one worker.
struct ThreadResult {
    std::string firstUserMessage;
    std::int64_t lastMillis = 0;
    // Sum of the unscaled input plus output counts from every token_count event in the rollout.
    std::int64_t tokens = 0;
    std::uint64_t bytes = 0;
};

// Writes one thread's rollout as JSON lines, advancing a simulated clock between events so that
// timestamps only move forward within a file.
class Rollout {
public:
    // text_ is built from random_, which works only because random_ is declared before text_;
    // swapping the two members would hand text_ an unconstructed generator.
    Rollout(const ThreadPlan& plan, SyntheticRandom random, ThreadResult& result)
        : plan_(plan),
          random_(random),
          text_(random_),
          file_(plan.rolloutPath),
          nowMillis_(plan.startMillis),
          result_(result) {}

    // The do-while writes at least one full turn even when the metadata alone already meets the
    // target. The size check runs only between turns, so a file can overshoot its target by the
    // tail of one turn.
    void write() {
        writeMeta();
        do {
            writeTurn();
        } while (file_.bytesWritten() < plan_.targetBytes);
        // Bytes and last time are taken before close, which receives the final clock value.
        result_.bytes = file_.bytesWritten();
        result_.lastMillis = nowMillis_;
        file_.close(nowMillis_);
    }

private:
    // Sampled lengths go through fitSize with the current progress toward targetBytes, so the same
    // sample can produce different lengths depending on how much of the file is written.
    std::size_t fit(double sampled) const {
        return fitSize(sampled, file_.bytesWritten(), plan_.targetBytes);
    }
    bool full() const { return file_.bytesWritten() >= plan_.targetBytes; }
    // Every line is stamped with the clock at the time of writing, so callers advance nowMillis_
    // before writing, never after.
    void line(std::string_view type, const std::string& payload) {
        JsonText j;
        j.beginObject()
            .field("timestamp", isoTimestamp(nowMillis_))
            .field("type", type)
            .key("payload")
            .raw(payload);
        j.endObject();
        file_.line(j.text());
    }

    // Produces a message item whose content array holds a single text part.
    static std::string inputMessage(std::string_view role, std::string_view itemType,
                                    const std::string& text) {
        JsonText j;
        j.beginObject().field("type", "message").field("role", role).key("content").beginArray();
        j.beginObject().field("type", itemType).field("text", text).endObject().endArray().endObject();
        return j.take();
    }

    // Writes three lines without advancing the clock, so all three share the start timestamp:
    // session_meta, then the developer permissions message, then the user environment context.
    void writeMeta() {
        JsonText j;
        j.beginObject()
            .field("id", plan_.id)
            .field("timestamp", isoTimestamp(nowMillis_))
            .field("cwd", plan_.project->path);
        // Only "vscode" maps to the VS Code originator; "cli" and "exec" both report the Rust CLI.
        j.field("originator", plan_.source == "vscode" ? "codex_vscode" : "codex_cli_rs")
            .field("cli_version", plan_.cliVersion);
        // In 70% of threads instructions hold prose; otherwise the key is present with a JSON
        // null, not omitted.
        if (random_.chance(0.7)) {
            j.field("instructions", text_.prose(fit(random_.logNormal(6000, 0.5, 1000, 30000))));
        } else {
            j.key("instructions").null();
        }
        // The subagent flag overrides the planned source in the metadata only.
        j.field("source", plan_.subagent ? "subagent" : plan_.source).field("model_provider", "openai");
        // This commit hash is drawn independently of the git_sha that writeStateDatabase stores
        // for the same thread.
        j.key("git").beginObject().field("commit_hash", random_.hex(40)).field("branch", "main");
        j.field("repository_url", "https://github.com/example/" + plan_.project->name)
            .endObject()
            .endObject();
        line("session_meta", j.take());
        line("response_item",
             inputMessage("developer", "input_text",
                          "<permissions instructions>\nFilesystem sandboxing: workspace-write. Network "
                          "access is restricted.\n</permissions instructions>"));
        line("response_item", inputMessage("user", "input_text",
                                           "<environment_context>\n  <cwd>" + plan_.project->path +
                                               "</cwd>\n  <approval_policy>on-request</approval_policy>\n  "
                                               "<sandbox_mode>workspace-write</sandbox_mode>\n  "
                                               "<network_access>restricted</network_access>\n  "
                                               "<shell>zsh</shell>\n</environment_context>"));
    }

    // One turn writes, in order, the user prompt as both a response_item and a user_message event,
    // a turn_context, some tool rounds, the assistant answer as both a response_item and an
    // agent_message event, and a closing token count.
    void writeTurn() {
        // A gap of 20 seconds to 20 minutes separates turns.
        nowMillis_ += random_.between(20000, 1200000);
        std::string prompt = text_.prompt();
        // Only the first turn's prompt is kept; it becomes the database's first_user_message and
        // the source of its title.
        if (result_.firstUserMessage.empty()) result_.firstUserMessage = prompt;
        line("response_item", inputMessage("user", "input_text", prompt));
        JsonText event;
        event.beginObject()
            .field("type", "user_message")
            .field("message", prompt)
            .key("images")
            .beginArray()
            .endArray();
        event.endObject();
        line("event_msg", event.take());
        JsonText context;
        context.beginObject().field("cwd", plan_.project->path).field("approval_policy", "on-request");
        context.key("sandbox_policy").beginObject().field("mode", "workspace-write").endObject();
        context.field("model", plan_.model).field("effort", "medium").field("summary", "auto").endObject();
        line("turn_context", context.take());

        // The sample is truncated to an int. The loop also stops once the target is reached, so
        // late turns may run fewer rounds than sampled.
        auto rounds = static_cast<int>(random_.logNormal(4, 0.9, 0, 60));
        for (int i = 0; i < rounds && !full(); ++i) toolRound();
        nowMillis_ += random_.between(500, 30000);
        // The answer is written even if the file is already full, so every turn ends with an
        // assistant message and a token count.
        std::string answer = text_.prose(fit(random_.logNormal(800, 1.0, 40, 12000)));
        JsonText message;
        message.beginObject().field("type", "message").field("role", "assistant").key("content").beginArray();
        message.beginObject()
            .field("type", "output_text")
            .field("text", answer)
            .endObject()
            .endArray()
            .endObject();
        line("response_item", message.take());
        JsonText agent;
        agent.beginObject().field("type", "agent_message").field("message", answer).endObject();
        line("event_msg", agent.take());
        tokenCount();
    }

    // One round writes optional reasoning, then either an apply_patch exchange (15%) or a shell
    // call (85%), then a token count.
    void toolRound() {
        nowMillis_ += random_.between(300, 20000);
        if (random_.chance(0.7)) {
            // The same summary text appears in both the reasoning item and the agent_reasoning
            // event.
            std::string summary = text_.reasoning(fit(random_.logNormal(300, 0.8, 30, 4000)));
            JsonText reasoning;
            reasoning.beginObject().field("type", "reasoning").key("summary").beginArray().beginObject();
            reasoning.field("type", "summary_text").field("text", summary).endObject().endArray();
            reasoning.key("content").null();
            reasoning.field("encrypted_content",
                            random_.base64(fit(random_.logNormal(2000, 0.6, 300, 12000))));
            reasoning.endObject();
            line("response_item", reasoning.take());
            JsonText event;
            event.beginObject().field("type", "agent_reasoning").field("text", summary).endObject();
            line("event_msg", event.take());
        }
        std::string callId = "call_" + text_.alphanumeric(24);
        std::string output = text_.toolOutput(fit(random_.logNormal(1500, 1.5, 10, 80000)));
        if (random_.chance(0.15)) {
            // apply_patch travels as a custom tool call: its text is in "input", its result in "output".
            JsonText call;
            call.beginObject()
                .field("type", "custom_tool_call")
                .field("status", "completed")
                .field("call_id", callId);
            call.field("name", "apply_patch")
                .field("input", "*** Begin Patch\n*** Update File: " + text_.relativePath() + "\n" +
                                    text_.code(fit(random_.logNormal(800, 1.0, 50, 20000))) +
                                    "\n*** End Patch");
            call.endObject();
            line("response_item", call.take());
            JsonText result;
            result.beginObject().field("type", "custom_tool_call_output").field("call_id", callId);
            result.field("output", "{\"output\":\"Success. Updated the following files:\\nM " +
                                       text_.relativePath() + "\\n\",\"metadata\":{\"exit_code\":0}}");
            result.endObject();
            line("response_item", result.take());
        } else {
            JsonText arguments;
            // The shell arguments are built as a separate object and then stored as a string
            // field, so they appear double-encoded in the line, as does the output below.
            arguments.beginObject().key("command").beginArray().string("bash").string("-lc").string(
                text_.shellCommand());
            arguments.endArray()
                .field("workdir", plan_.project->path)
                .field("timeout_ms", 120000)
                .endObject();
            JsonText call;
            call.beginObject()
                .field("type", "function_call")
                .field("name", "shell")
                .field("arguments", arguments.text());
            call.field("call_id", callId).endObject();
            line("response_item", call.take());
            // Only the shell path advances the clock between a call and its output; the patch
            // output shares its call's timestamp.
            nowMillis_ += random_.between(50, 60000);
            JsonText wrapped;
            wrapped.beginObject().field("output", output).key("metadata").beginObject().field("exit_code", 0);
            wrapped.field("duration_seconds", static_cast<int>(random_.between(0, 30)))
                .endObject()
                .endObject();
            JsonText result;
            result.beginObject()
                .field("type", "function_call_output")
                .field("call_id", callId)
                .field("output", wrapped.text());
            result.endObject();
            line("response_item", result.take());
        }
        tokenCount();
    }

    // Example: input 10000 and output 500 give cached 9000 and reasoning 250. last_token_usage
    // shows total 10500, total_token_usage shows everything times 3 (total 31500), and
    // result_.tokens grows by 10500.
    void tokenCount() {
        std::int64_t input = random_.between(2000, 60000), cached = input * 9 / 10,
                     output = random_.between(20, 4000);
        result_.tokens += input + output;
        auto usage = [&](JsonText& j, std::string_view name, std::int64_t scale) {
            j.key(name)
                .beginObject()
                .field("input_tokens", input * scale)
                .field("cached_input_tokens", cached * scale);
            // output / 2 is integer division, so an output of 501 yields 250 before scaling.
            j.field("output_tokens", output * scale).field("reasoning_output_tokens", output / 2 * scale);
            j.field("total_tokens", (input + output) * scale).endObject();
        };
        JsonText j;
        j.beginObject().field("type", "token_count").key("info").beginObject();
        usage(j, "total_token_usage", 3);
        usage(j, "last_token_usage", 1);
        j.field("model_context_window", 272000).endObject();
        j.key("rate_limits")
            .beginObject()
            .key("primary")
            .beginObject()
            .field("used_percent", static_cast<int>(random_.between(0, 90)));
        j.field("window_minutes", 300)
            .field("resets_in_seconds", static_cast<int>(random_.between(0, 18000)))
            .endObject();
        j.endObject().endObject();
        line("event_msg", j.take());
    }

    // Both references must outlive the Rollout; writeCodexStore keeps plans and results alive
    // across the parallel loop.
    const ThreadPlan& plan_;
    SyntheticRandom random_;
    SyntheticText text_;
    OutputFile file_;
    std::int64_t nowMillis_;
    ThreadResult& result_;
};

// Plans consume the shared generator one thread after another, so adding or moving a draw here
// changes the values of every later plan.
std::vector<ThreadPlan> planThreads(const StoreContext& context, SyntheticRandom& random,
                                    const std::vector<std::uint64_t>& sizes) {
    fs::path root = context.home / ".codex";
    std::vector<ThreadPlan> plans(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ThreadPlan& plan = plans[i];
        plan.startMillis = planSessionStart(random);
        plan.id = random.timeOrderedUUID(plan.startMillis);
        plan.project = &(*context.projects)[planProject(random, context.projects->size())];
        plan.targetBytes = sizes[i];
        std::uint64_t roll = random.below(100);
        // A roll below 100 splits sources 60/30/10: values 0–59 give "cli", 60–89 give "vscode",
        // and 90–99 give "exec".
        plan.source = roll < 60 ? "cli" : roll < 90 ? "vscode" : "exec";
        plan.subagent = random.chance(0.03);
        plan.archived = random.chance(0.05);
        // About one thread in 500 gets a database row whose rollout file is deleted after writing.
        plan.rolloutMissing = random.below(500) == 0;
        plan.model = kModels[random.below(kModels.size())];
        // Fraction of the span elapsed times the table size. A start halfway through gives 0.5 * 4
        // = 2, which picks "0.77.0".
        auto versionIndex =
            static_cast<std::size_t>(static_cast<double>(plan.startMillis - kFirstSessionMillis) /
                                     (kSpanDays * 86400000.0) * static_cast<double>(kCliVersions.size()));
        // Starts at or beyond the span's end would index 4 or more, so the index is clamped to the
        // last version.
        plan.cliVersion = kCliVersions[std::min(versionIndex, kCliVersions.size() - 1)];
        std::string name = "rollout-" + fileNameTimestamp(plan.startMillis) + "-" + plan.id + ".jsonl";
        // Archived rollouts sit flat in archived_sessions; active ones go under a dated folder of
        // sessions.
        plan.rolloutPath = plan.archived ? root / "archived_sessions" / name
                                         : root / "sessions" / datedFolder(plan.startMillis) / name;
    }
    return plans;
}

// Columns are positional: the insert in writeStateDatabase supplies all 21 values in exactly this
// order.
constexpr std::string_view kStateSchema = R"(CREATE TABLE threads (
    id TEXT PRIMARY KEY, rollout_path TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
    source TEXT NOT NULL, model_provider TEXT NOT NULL, cwd TEXT NOT NULL, title TEXT NOT NULL,
    sandbox_policy TEXT NOT NULL, approval_mode TEXT NOT NULL, tokens_used INTEGER NOT NULL DEFAULT 0,
    has_user_event INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0, archived_at INTEGER,
    git_sha TEXT, git_branch TEXT, git_origin_url TEXT, cli_version TEXT NOT NULL DEFAULT '',
    first_user_message TEXT NOT NULL DEFAULT '', agent_nickname TEXT, agent_role TEXT);
CREATE INDEX idx_threads_created_at ON threads(created_at DESC, id DESC);
CREATE INDEX idx_threads_updated_at ON threads(updated_at DESC, id DESC);
CREATE INDEX idx_threads_archived ON threads(archived);)";

std::uint64_t writeStateDatabase(const fs::path& path, SyntheticRandom& random,
                                 const std::vector<ThreadPlan>& plans,
                                 const std::vector<ThreadResult>& results) {
    // The database is written after all rollouts, because each row needs the result of its
    // thread's rollout.
    DatabaseFile file(path, kStateSchema, true);
    // Tracks the newest update time across rows and is handed to close.
    std::int64_t latest = kFirstSessionMillis;
    {
        DatabaseFile::Insert insert =
            file.prepare("INSERT INTO threads VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const ThreadPlan& plan = plans[i];
            const ThreadResult& result = results[i];
            // Guards against a result whose lastMillis is below the start, so updated_at is never
            // earlier than created_at.
            std::int64_t last = std::max(result.lastMillis, plan.startMillis);
            latest = std::max(latest, last);
            // Empty titles are stored as an empty string, because the title column is NOT NULL.
            std::string title =
                random.chance(0.6) ? SyntheticText::truncated(result.firstUserMessage, 80) : std::string();
            std::string source = plan.subagent ? std::string(R"({"subagent":"review"})") : plan.source;
            // Times are stored in seconds. Archived threads get archived_at one day after the last
            // update, for example last 1,700,000,000,000 ms gives 1,700,086,400.
            SqlValue archivedAt = plan.archived ? SqlValue(last / 1000 + 86400) : SqlValue();
            SqlValue agentRole = plan.subagent ? SqlValue(std::string_view("reviewer")) : SqlValue();
            // Rows are inserted for every plan, including those whose rollout file was removed.
            insert({plan.id,
                    plan.rolloutPath.string(),
                    plan.startMillis / 1000,
                    last / 1000,
                    source,
                    std::string_view("openai"),
                    plan.project->path,
                    title,
                    std::string(R"({"mode":"workspace-write"})"),
                    std::string_view("on-request"),
                    result.tokens,
                    std::int64_t{1},
                    std::int64_t{plan.archived},
                    archivedAt,
                    random.hex(40),
                    std::string_view("main"),
                    "https://github.com/example/" + plan.project->name,
                    plan.cliVersion,
                    result.firstUserMessage,
                    SqlValue(),
                    agentRole});
        }
    }
    // The returned byte count is added to the store report by the caller.
    return file.close(latest);
}

}  // namespace

// Plans every thread from one forked generator, writes rollouts in parallel, then writes the state
// database from the collected results.
StoreReport writeCodexStore(const StoreContext& context) {
    StoreReport report("codex");
    SyntheticRandom random = context.random.fork("plan");
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 60000, 1.3, 2000, 8e6, 2, 0.08);
    std::vector<ThreadPlan> plans = planThreads(context, random, sizes);
    std::vector<ThreadResult> results(plans.size());
    // Each task uses a generator forked by its index and writes only its own results slot, so a
    // thread's content does not depend on worker count or scheduling order.
    parallelFor(plans.size(), context.workers, [&](std::size_t i) {
        ThreadResult& result = results[i];
        Rollout rollout(plans[i], context.random.fork(i), result);
        rollout.write();
        // The missing rollout is still written first, so its first message and token total reach
        // the database row.
        if (plans[i].rolloutMissing) fs::remove(plans[i].rolloutPath);
    });
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // Removed rollouts count toward neither bytes nor files.
        if (plans[i].rolloutMissing) continue;
        report.bytes += results[i].bytes;
        report.files += 1;
    }
    // This reuses the planning generator after planThreads, so the database draws follow on from
    // the plan draws.
    report.bytes += writeStateDatabase(context.home / ".codex" / "state_5.sqlite", random, plans, results);
    report.files += 1;
    // Every planned thread counts as a conversation, including those with a removed rollout.
    report.conversations = plans.size();
    return report;
}

}  // namespace tolva::bench
