// Claude Code's store: one JSON object per line, one transcript per session under
// ~/.claude/projects/<project folder with "/" and "." as "-">/, each API response written as one
// line per content item (thinking, text, tool use) sharing the message id and usage, tool results
// on user lines with the tool's own result object beside them, sub-agents in their own files.
#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include "JsonText.h"
#include "OutputFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// Ordered oldest first: planSessions maps a session's start time onto this list, so later sessions
// get later versions; versions starting "2.1" also get the permission-mode head line and the
// closing last-prompt line.
constexpr std::array<std::string_view, 6> kVersions = {"1.0.128", "2.0.37", "2.0.64",
                                                       "2.1.17",  "2.1.42", "2.1.114"};
// Each session picks one model uniformly; every assistant line of that session, sub-agents
// included, reports it.
constexpr std::array<std::string_view, 5> kModels = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805",
                                                     "claude-haiku-4-5-20251001", "claude-opus-4-5-20251101",
                                                     "claude-sonnet-4-20250514"};
// Branch written on every chained line of a session and in its sessions-index entry.
constexpr std::array<std::string_view, 4> kBranches = {"main", "master", "feature/cache", "fix/parser"};
// Share of a session's bytes that goes to its sub-agents' files.
constexpr double kSubagentShare = 0.35;

// Everything decided about one session before writing: planSessions fills these in order from one
// generator, and the parallel writers, sub-agent transcripts included, only read them.
struct SessionPlan {
    std::string sessionId;
    const SyntheticProject* project = nullptr;
    fs::path folder;  // the project's folder under projects/
    std::int64_t startMillis = 0;
    // Bytes for the whole session: the main transcript takes all of it without sub-agents, or 65%
    // with them, each sub-agent an equal part of the other 35%.
    std::uint64_t targetBytes = 0;
    // Zero for four sessions in five, otherwise drawn with between(1, 3).
    int subagents = 0;
    bool legacySubagents = false;  // agent-<8 hex>.jsonl beside the session instead of <session>/subagents/
    bool summaryFirst = false;     // an older transcript that opens with a summary line
    std::string version, model, branch;
};

// What writing one session produced, filled by its main transcript and every sub-agent transcript
// through one shared reference; bytes, files and messageCount therefore include sub-agent files,
// while firstPrompt and prompts come from the main transcript only.
struct SessionResult {
    fs::path path;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    std::string firstPrompt;
    // Set only for sessions planned with a summary line; the sessions index falls back to the
    // first prompt when empty.
    std::string summary;
    std::int64_t lastMillis = 0;
    int messageCount = 0;
    // Each main prompt's time and text cut to 400 characters, later merged into the global prompt
    // history.
    std::vector<std::pair<std::int64_t, std::string>> prompts;
};

// E.g. "/home/me/my.app" becomes "-home-me-my-app"; distinct paths can map to the same name.
std::string encodedFolderName(const std::string& path) {
    std::string name = path;
    for (auto& c : name) {
        if (c == '/' || c == '.') c = '-';
    }
    return name;
}

// Writes one JSON-lines transcript, either a session's main one (empty agent ID) or a sub-agent's;
// lines written through finish chain to the previous one by parentUuid, and each sub-agent is a
// nested Transcript started from a Task round, sharing the plan and result.
class Transcript {
public:
    // plan and result are held by reference and must outlive the transcript; text_ draws from
    // random_, which is declared before it and so is constructed first.
    Transcript(const SessionPlan& plan, SyntheticRandom random, const fs::path& path, std::string agentId,
               std::int64_t startMillis, SessionResult& result)
        : plan_(plan),
          random_(random),
          text_(random_),
          file_(path),
          agentId_(std::move(agentId)),
          nowMillis_(startMillis),
          result_(result) {}

    // Writes the transcript up to about `targetBytes`, with `subagents` sub-agent files; returns
    // the time of its last line.
    std::int64_t write(std::uint64_t targetBytes, int subagents) {
        // Stored first because chooseTool, fit and full read them during the turns.
        subagentsLeft_ = subagents;
        target_ = targetBytes;
        writeHead();
        // The do-while writes at least one turn even when the target is zero.
        do {
            writeTurn();
        } while (file_.bytesWritten() < targetBytes);
        while (subagentsLeft_ > 0) toolRound("Task");
        // Only a 2.1 main transcript closes with a last-prompt line holding the last prompt cut to
        // 200 characters; it bypasses finish, so it has no uuid and leaves the parent chain as it
        // was.
        if (isMain() && plan_.version.starts_with("2.1")) {
            JsonText j;
            j.beginObject().field("type", "last-prompt").field("lastPrompt", lastPrompt_);
            j.field("sessionId", plan_.sessionId).endObject();
            file_.line(j.text());
        }
        // Bytes are added before close, which receives the clock of the last line.
        result_.bytes += file_.bytesWritten();
        result_.files += 1;
        file_.close(nowMillis_);
        return nowMillis_;
    }

    // The last turn's closing answer; for a sub-agent it becomes the Task output in the main
    // transcript.
    std::string finalAnswer() const { return finalAnswer_; }

private:
    bool isMain() const { return agentId_.empty(); }

    // Every sampled piece size goes through fitSize together with this file's bytes so far and its
    // target.
    std::size_t fit(double sampled) const { return fitSize(sampled, file_.bytesWritten(), target_); }
    // True once the file reached its target; writeTurn then starts no more tool rounds, though the
    // closing answer is still written.
    bool full() const { return file_.bytesWritten() >= target_; }

    // Moves the clock forward by a random gap in milliseconds; every caller passes positive
    // bounds, so the clock only rises.
    void advance(std::int64_t minimum, std::int64_t maximum) {
        nowMillis_ += random_.between(minimum, maximum);
    }

    // Only main transcripts get a head line: a summary line for sessions planned with one, which
    // takes precedence, else a permission-mode line for 2.1 versions, else none; the summary is
    // kept for the sessions index.
    void writeHead() {
        if (!isMain()) return;
        JsonText j;
        if (plan_.summaryFirst) {
            result_.summary = text_.title();
            j.beginObject().field("type", "summary").field("summary", result_.summary);
            j.field("leafUuid", random_.uuid()).endObject();
        } else if (plan_.version.starts_with("2.1")) {
            j.beginObject().field("type", "permission-mode").field("permissionMode", "default");
            j.field("sessionId", plan_.sessionId).endObject();
        } else {
            return;
        }
        file_.line(j.text());
    }

    // parentUuid is null on the first chained line of each file, since every Transcript,
    // sub-agents included, starts with an empty parentUuid_; sub-agent lines are marked sidechain
    // and carry their agent ID.
    void begin(JsonText& j, std::string_view type) {
        j.beginObject();
        if (parentUuid_.empty()) {
            j.key("parentUuid").null();
        } else {
            j.field("parentUuid", parentUuid_);
        }
        j.field("isSidechain", !isMain());
        if (!isMain()) j.field("agentId", agentId_);
        j.field("type", type);
    }

    // Ends the line with its identity and the session's common fields, and writes it.
    void finish(JsonText& j, const std::string& extraFields = {}) {
        // A fresh uuid per line becomes parentUuid_ at the end, so the next chained line points at
        // this one.
        std::string uuid = random_.uuid();
        j.field("uuid", uuid).field("timestamp", isoTimestamp(nowMillis_));
        if (!extraFields.empty()) j.raw(extraFields);  // already "key":value pairs
        j.field("userType", "external").field("entrypoint", "cli").field("cwd", plan_.project->path);
        j.field("sessionId", plan_.sessionId)
            .field("version", plan_.version)
            .field("gitBranch", plan_.branch);
        j.endObject();
        file_.line(j.text());
        parentUuid_ = uuid;
    }

    // One user turn: the prompt, an optional snapshot and hook attachment, tool rounds that stop
    // once the file is full, then a new response for the closing answer and, one time in ten, a
    // stop-hook line.
    void writeTurn() {
        advance(20000, 1200000);
        std::string prompt = text_.prompt();
        // firstPrompt is set once, by the main transcript's first turn; sub-agent prompts never
        // reach it or the prompt history.
        if (result_.firstPrompt.empty() && isMain()) result_.firstPrompt = prompt;
        if (isMain()) result_.prompts.emplace_back(nowMillis_, SyntheticText::truncated(prompt, 400));
        lastPrompt_ = SyntheticText::truncated(prompt, 200);
        // The prompt goes in as a quoted JSON string, whereas tool results go in as an array of
        // content blocks.
        userLine(JsonText::quoted(prompt));
        // Half of the main turns get a file-history snapshot; sub-agents never do.
        if (isMain() && random_.chance(0.5)) snapshotLine();
        if (random_.chance(0.15)) attachmentLine();

        auto rounds = static_cast<int>(random_.logNormal(3, 0.9, 0, 40));
        for (int i = 0; i < rounds && !full(); ++i) toolRound(chooseTool());
        // A new response ID and usage for the answer, so it is not part of the last tool round's
        // response.
        newResponse();
        finalAnswer_ = text_.prose(fit(random_.logNormal(700, 1.0, 40, 12000)));
        assistantLine(textItem(finalAnswer_), "end_turn");
        if (random_.chance(0.1)) systemLine();
    }

    // extraFields land after uuid and timestamp; only user and assistant lines add to
    // messageCount.
    void userLine(const std::string& contentJson, const std::string& extraFields = {}) {
        JsonText j;
        begin(j, "user");
        j.key("message").beginObject().field("role", "user").key("content").raw(contentJson).endObject();
        finish(j, extraFields);
        ++result_.messageCount;
    }

    // Stands outside the parent chain: no parentUuid or uuid of its own, and parentUuid_ is left
    // unchanged. The same ID appears at top level and inside snapshot; the timestamp closes the
    // inner object.
    void snapshotLine() {
        JsonText j;
        std::string id = random_.uuid();
        j.beginObject().field("type", "file-history-snapshot").field("messageId", id);
        j.key("snapshot")
            .beginObject()
            .field("messageId", id)
            .key("trackedFileBackups")
            .beginObject()
            .endObject();
        j.field("timestamp", isoTimestamp(nowMillis_)).endObject();
        j.field("isSnapshotUpdate", false).endObject();
        file_.line(j.text());
    }

    // Joins the parent chain through finish but adds nothing to messageCount; its toolUseID is
    // freshly generated, not taken from a tool call.
    void attachmentLine() {
        JsonText j;
        begin(j, "attachment");
        j.key("attachment").beginObject().field("type", "hook_success").field("hookName", "PostToolUse");
        j.field("toolUseID", "toolu_01" + text_.alphanumeric(22)).field("hookEvent", "PostToolUse");
        j.field("content", "").field("stdout", text_.prose(120)).field("stderr", "").field("exitCode", 0);
        j.field("command", "~/.claude/hooks/format.sh")
            .field("durationMs", static_cast<int>(random_.between(5, 900)));
        j.endObject();
        finish(j);
    }

    // A stop-hook line with an empty hookErrors array; chained like the others, not counted as a
    // message.
    void systemLine() {
        JsonText j;
        begin(j, "system");
        j.field("subtype", "stop_hook_summary").field("hookCount", 1);
        j.key("hookInfos").beginArray().beginObject().field("command", "~/.claude/hooks/notify.sh");
        j.field("durationMs", static_cast<int>(random_.between(20, 400))).endObject().endArray();
        j.key("hookErrors").beginArray().endArray().field("preventedContinuation", false);
        j.field("stopReason", "").field("hasOutput", false).field("level", "suggestion");
        finish(j);
    }

    // Starts a new response: every item line until the next call shares this message ID, request
    // ID and usage. contextTokens_ grows from 12,000 by 200 to 6,000 per response and is reported
    // as cache reads, e.g. 12,000 then 12,200 to 18,000, so cache reads rise through the file; one
    // drawn value fills both cache-creation figures.
    void newResponse() {
        messageId_ = "msg_01" + text_.alphanumeric(22);
        requestId_ = "req_011C" + text_.alphanumeric(20);
        contextTokens_ += random_.between(200, 6000);
        JsonText usage;
        usage.beginObject().field("input_tokens", random_.between(1, 12));
        std::int64_t created = random_.between(0, 8000);
        usage.field("cache_creation_input_tokens", created).field("cache_read_input_tokens", contextTokens_);
        usage.field("output_tokens", random_.between(20, 4000)).field("service_tier", "standard");
        usage.key("cache_creation").beginObject().field("ephemeral_5m_input_tokens", created);
        usage.field("ephemeral_1h_input_tokens", 0).endObject().endObject();
        usage_ = usage.take();
    }

    // A single text content item, e.g. {"type":"text","text":"..."}.
    static std::string textItem(const std::string& text) {
        JsonText j;
        j.beginObject().field("type", "text").field("text", text).endObject();
        return j.take();
    }

    // Writes one assistant line holding exactly one content item after a gap of 0.3 to 30 s;
    // stopReason is null for items more of the same response follow, and "tool_use" or "end_turn"
    // on a response's last item.
    void assistantLine(const std::string& itemJson, const char* stopReason) {
        advance(300, 30000);
        JsonText j;
        begin(j, "assistant");
        j.key("message").beginObject().field("model", plan_.model).field("id", messageId_);
        j.field("type", "message").field("role", "assistant");
        j.key("content").beginArray().raw(itemJson).endArray();
        if (stopReason == nullptr) {
            j.key("stop_reason").null();
        } else {
            j.field("stop_reason", stopReason);
        }
        j.key("stop_sequence").null().key("usage").raw(usage_).endObject();
        j.field("requestId", requestId_);
        finish(j);
        ++result_.messageCount;
    }

    std::string chooseTool() {
        if (subagentsLeft_ > 0 && random_.chance(0.3)) return "Task";
        std::uint64_t roll = random_.below(100);
        if (roll < 32) return "Bash";
        if (roll < 57) return "Read";
        if (roll < 72) return "Edit";
        if (roll < 82) return "Grep";
        if (roll < 87) return "Glob";
        if (roll < 92) return "Write";
        if (roll < 97) return "TodoWrite";
        return "WebFetch";
    }

    // One tool round as one response: an optional thinking item (60%), an optional text item
    // (40%), the tool_use item, then the user line carrying the result.
    void toolRound(const std::string& tool) {
        newResponse();
        if (random_.chance(0.6)) {
            JsonText thinking;
            // Three in ten thinking items carry no text yet still get a signature.
            std::string thought = random_.chance(0.3)
                                      ? std::string()
                                      : text_.reasoning(fit(random_.logNormal(600, 1.0, 40, 20000)));
            thinking.beginObject().field("type", "thinking").field("thinking", thought);
            thinking.field("signature", random_.base64(fit(random_.logNormal(1200, 0.6, 200, 8000))));
            thinking.endObject();
            assistantLine(thinking.take(), nullptr);
        }
        if (random_.chance(0.4))
            assistantLine(textItem(text_.prose(fit(random_.logNormal(150, 0.7, 20, 1500)))), nullptr);

        std::string callId = "toolu_01" + text_.alphanumeric(22);
        ToolCall call = makeCall(tool);
        JsonText use;
        use.beginObject().field("type", "tool_use").field("id", callId).field("name", tool);
        use.key("input").raw(call.input).endObject();
        assistantLine(use.take(), "tool_use");
        // Right after the tool_use line, parentUuid_ holds that line's uuid; the sub-agent writes
        // into its own Transcript, so the result line links to the tool_use both as parent and as
        // source.
        std::string assistantUuid = parentUuid_;

        // A Task writes the whole sub-agent transcript before the result line, filling call.output
        // and call.result and moving the clock to the sub-agent's end.
        if (tool == "Task") runSubagent(call);
        // Bash may take up to 120 s, the other tools up to 3 s.
        advance(100, tool == "Bash" ? 120000 : 3000);
        // A 3% failure only prefixes "Exit code 1" to the text the model sees and sets is_error;
        // the tool's own result object is unchanged.
        bool failed = random_.chance(0.03);
        JsonText result;
        result.beginArray().beginObject().field("tool_use_id", callId).field("type", "tool_result");
        result.key("content").raw(JsonText::quoted(failed ? "Exit code 1\n" + call.output : call.output));
        result.field("is_error", failed).endObject().endArray();
        std::string extra = "\"toolUseResult\":" + call.result +
                            ",\"sourceToolAssistantUUID\":" + JsonText::quoted(assistantUuid);
        userLine(result.take(), extra);
    }

    // The three JSON parts of one call, built by makeCall and, for a Task, completed by
    // runSubagent.
    struct ToolCall {
        std::string input;   // JSON object
        std::string output;  // the text the model sees
        std::string result;  // JSON: the tool's own result object
    };

    // Builds input, model-visible output and result object for one tool; file paths lie under the
    // project's path, and generated body sizes go through fit.
    ToolCall makeCall(const std::string& tool) {
        std::string path = plan_.project->path + "/" + text_.relativePath();
        JsonText input, result;
        ToolCall call;
        if (tool == "Bash") {
            std::string command = text_.shellCommand();
            input.beginObject().field("command", command).field("description", text_.title()).endObject();
            call.output = text_.toolOutput(fit(random_.logNormal(900, 1.6, 10, 60000)));
            result.beginObject().field("stdout", call.output).field("stderr", "").field("interrupted", false);
            result.field("isImage", false).endObject();
        } else if (tool == "Read") {
            input.beginObject().field("file_path", path).endObject();
            std::string body = text_.code(fit(random_.logNormal(3000, 1.2, 100, 100000)));
            // The model sees the body with line numbers while the result keeps it raw; numLines
            // and totalLines stay 100 whatever the body's length.
            call.output = SyntheticText::numbered(body);
            result.beginObject().field("type", "text").key("file").beginObject().field("filePath", path);
            result.field("content", body)
                .field("numLines", 100)
                .field("startLine", 1)
                .field("totalLines", 100);
            result.endObject().endObject();
        } else if (tool == "Edit") {
            std::string oldText = text_.code(fit(random_.logNormal(200, 0.8, 20, 3000)));
            std::string newText = text_.code(fit(random_.logNormal(250, 0.8, 20, 3000)));
            input.beginObject()
                .field("file_path", path)
                .field("old_string", oldText)
                .field("new_string", newText);
            input.field("replace_all", false).endObject();
            // The model sees only the numbered new text; the result also carries a separately
            // generated original file and a one-hunk patch of the old text prefixed '-' and the
            // new text prefixed '+'.
            call.output = "The file " + path +
                          " has been updated. Here's the result of running `cat -n` on a snippet of the "
                          "edited file:\n" +
                          SyntheticText::numbered(newText);
            result.beginObject()
                .field("filePath", path)
                .field("oldString", oldText)
                .field("newString", newText);
            result.field("originalFile", text_.code(fit(random_.logNormal(4000, 1.0, 200, 60000))));
            result.key("structuredPatch")
                .beginArray()
                .beginObject()
                .field("oldStart", 10)
                .field("oldLines", 3);
            result.field("newStart", 10)
                .field("newLines", 4)
                .key("lines")
                .beginArray()
                .string(std::string(1, '-').append(oldText));
            result.string(std::string(1, '+').append(newText)).endArray().endObject().endArray();
            result.field("userModified", false).field("replaceAll", false).endObject();
        } else if (tool == "Grep") {
            std::string pattern = text_.identifier();
            input.beginObject()
                .field("pattern", pattern)
                .field("path", plan_.project->path)
                .field("output_mode", "content");
            input.field("-n", true).endObject();
            call.output = text_.toolOutput(fit(random_.logNormal(1200, 1.3, 30, 30000)));
            result.beginObject()
                .field("mode", "content")
                .field("numFiles", 3)
                .key("filenames")
                .beginArray()
                .endArray();
            result.field("content", call.output).field("numLines", 40).endObject();
        } else if (tool == "Glob") {
            input.beginObject().field("pattern", "**/*" + text_.identifier() + "*").endObject();
            result.beginObject().key("filenames").beginArray();
            // Lists 0 to 40 paths, one per output line; no matches give empty output and an empty
            // filenames array.
            auto count = random_.between(0, 40);
            for (std::int64_t i = 0; i < count; ++i) {
                std::string found = plan_.project->path + "/" + text_.relativePath();
                call.output += found + "\n";
                result.string(found);
            }
            result.endArray().field("durationMs", static_cast<int>(random_.between(2, 300)));
            result.field("numFiles", static_cast<int>(count)).field("truncated", false).endObject();
        } else if (tool == "Write") {
            std::string body = text_.code(fit(random_.logNormal(2500, 1.0, 100, 40000)));
            input.beginObject().field("file_path", path).field("content", body).endObject();
            call.output = "File created successfully at: " + path;
            result.beginObject().field("type", "create").field("filePath", path).field("content", body);
            result.key("structuredPatch").beginArray().endArray().endObject();
        } else if (tool == "TodoWrite") {
            JsonText todos;
            todos.beginArray();
            auto count = random_.between(2, 8);
            for (std::int64_t i = 0; i < count; ++i) {
                std::string task = text_.title();
                todos.beginObject()
                    .field("content", task)
                    .field("status", i == 0 ? "in_progress" : "pending");
                todos.field("activeForm", task).endObject();
            }
            todos.endArray();
            input.beginObject().key("todos").raw(todos.text()).endObject();
            call.output =
                "Todos have been modified successfully. Ensure that you continue to use the todo list to "
                "track your progress. Please proceed with the current tasks if applicable";
            result.beginObject()
                .key("oldTodos")
                .beginArray()
                .endArray()
                .key("newTodos")
                .raw(todos.text())
                .endObject();
        } else if (tool == "WebFetch") {
            std::string url = "https://docs.example.com/" + text_.identifier();
            input.beginObject().field("url", url).field("prompt", text_.prompt()).endObject();
            call.output = text_.prose(fit(random_.logNormal(2000, 1.0, 100, 30000)));
            result.beginObject()
                .field("bytes", static_cast<std::int64_t>(call.output.size()))
                .field("code", 200);
            result.field("codeText", "OK")
                .field("result", call.output)
                .field("durationMs", 1200)
                .field("url", url);
            result.endObject();
        } else {  // Task: the sub-agent's answer is filled in by runSubagent
            input.beginObject().field("description", text_.title()).field("prompt", text_.prompt());
            input.field("subagent_type", "general-purpose").endObject();
        }
        call.input = input.take();
        call.result = result.take();
        return call;
    }

    // Legacy layout: an 8-hex ID and a file beside the session; newer layout: a 17-hex ID with 'a'
    // as its first character, a file under <session>/subagents, plus a meta file whose bytes and
    // count go into the session result.
    void runSubagent(ToolCall& call) {
        std::string agentId;
        fs::path path;
        std::string description = text_.title();
        if (plan_.legacySubagents) {
            agentId = random_.hex(8);
            path = plan_.folder / ("agent-" + agentId + ".jsonl");
        } else {
            agentId = random_.hex(17);
            agentId[0] = 'a';
            fs::path folder = plan_.folder / plan_.sessionId / "subagents";
            path = folder / ("agent-" + agentId + ".jsonl");
            JsonText meta;
            meta.beginObject()
                .field("agentType", "general-purpose")
                .field("description", description)
                .endObject();
            result_.bytes +=
                OutputFile::writeWhole(folder / ("agent-" + agentId + ".meta.json"), meta.text(), nowMillis_);
            result_.files += 1;
        }
        // index counts sub-agents already started, e.g. with 3 planned and 3 left it is 0, so the
        // sub-agents fork streams 1000, 1001 and 1002.
        int index = plan_.subagents - subagentsLeft_;
        --subagentsLeft_;
        // Each sub-agent gets an equal part of 35% of the session target, e.g. 100,000 bytes and 2
        // sub-agents give 17,500 each; max(1, ...) keeps the divisor nonzero.
        auto target = static_cast<std::uint64_t>(static_cast<double>(plan_.targetBytes) * kSubagentShare /
                                                 std::max(1, plan_.subagents));
        // The nested Transcript shares plan and result, so its bytes, files and messages count
        // toward this session; it starts at the current clock, which then continues from its last
        // line.
        Transcript agent(plan_, random_.fork(static_cast<std::uint64_t>(1000 + index)), path, agentId,
                         nowMillis_, result_);
        nowMillis_ = agent.write(target, 0);
        call.output = agent.finalAnswer();
        JsonText content;
        content.beginArray()
            .beginObject()
            .field("type", "text")
            .field("text", call.output)
            .endObject()
            .endArray();
        JsonText result;
        result.beginObject()
            .field("status", "completed")
            .field("agentId", agentId)
            .key("content")
            .raw(content.text());
        result.field("totalDurationMs", static_cast<int>(random_.between(20000, 900000)));
        result.field("totalTokens", static_cast<int>(random_.between(5000, 200000)));
        result.field("totalToolUseCount", static_cast<int>(random_.between(1, 60))).endObject();
        call.result = result.take();
    }

    const SessionPlan& plan_;
    SyntheticRandom random_;
    SyntheticText text_;
    OutputFile file_;
    std::string agentId_;
    std::int64_t nowMillis_;
    SessionResult& result_;
    // uuid of the last chained line; empty before the first, which makes begin write a null
    // parent.
    std::string parentUuid_;
    std::string messageId_, requestId_, usage_;
    std::string lastPrompt_, finalAnswer_;
    // Starting context size; newResponse adds to it on every response.
    std::int64_t contextTokens_ = 12000;
    // Sub-agents still to start; only a main transcript is given a nonzero count.
    int subagentsLeft_ = 0;
    std::uint64_t target_ = 0;
};

// Draws each session's plan in index order from one generator, so the plans depend only on that
// generator and the sizes.
std::vector<SessionPlan> planSessions(const StoreContext& context, SyntheticRandom& random,
                                      const std::vector<std::uint64_t>& sizes,
                                      const fs::path& projectsFolder) {
    const auto& projects = *context.projects;
    std::vector<SessionPlan> plans(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SessionPlan& plan = plans[i];
        plan.startMillis = planSessionStart(random);
        plan.sessionId = random.uuid();
        plan.project = &projects[planProject(random, projects.size())];
        // Sessions of the same project share its encoded folder.
        plan.folder = projectsFolder / encodedFolderName(plan.project->path);
        plan.targetBytes = sizes[i];
        plan.subagents = random.chance(0.2) ? static_cast<int>(random.between(1, 3)) : 0;
        plan.legacySubagents = random.chance(0.1);
        plan.summaryFirst = random.chance(0.08);
        // Later sessions were written by later versions.
        auto versionIndex =
            static_cast<std::size_t>((plan.startMillis - kFirstSessionMillis) /
                                     (kSpanDays * 86400000LL / static_cast<std::int64_t>(kVersions.size())));
        // The index divides the time since the first session start by the span split into 6 equal
        // slices; a session started halfway through the span gets 3, "2.1.17", and later starts
        // are clamped to the last version.
        plan.version = kVersions[std::min(versionIndex, kVersions.size() - 1)];
        plan.model = kModels[random.below(kModels.size())];
        plan.branch = kBranches[random.below(kBranches.size())];
    }
    return plans;
}

// Writes a sessions-index.json for about half of the projects, listing every session of that
// project; the chance is drawn for every project, even one without sessions, whose index is then
// skipped. Returns bytes and adds to files.
std::uint64_t writeSessionIndexes(SyntheticRandom& random, const std::vector<SessionPlan>& plans,
                                  const std::vector<SessionResult>& results, const StoreContext& context,
                                  std::uint64_t& files) {
    std::uint64_t bytes = 0;
    for (const auto& project : *context.projects) {
        if (!random.chance(0.5)) continue;
        JsonText j(true);
        j.beginObject().field("version", 1).key("entries").beginArray();
        fs::path folder;
        // Latest modified time across the listed sessions, used as the file's time; starts from
        // the first possible session time.
        std::int64_t latest = kFirstSessionMillis;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (plans[i].project != &project) continue;
            folder = plans[i].folder;
            const SessionResult& r = results[i];
            latest = std::max(latest, r.lastMillis);
            j.beginObject().field("sessionId", plans[i].sessionId).field("fullPath", r.path.string());
            j.field("fileMtime", r.lastMillis)
                .field("firstPrompt", SyntheticText::truncated(r.firstPrompt, 200));
            // Falls back to the first prompt cut to 60 characters when the session had no summary
            // line.
            j.field("summary", r.summary.empty() ? SyntheticText::truncated(r.firstPrompt, 60) : r.summary);
            j.field("messageCount", r.messageCount).field("created", isoTimestamp(plans[i].startMillis));
            j.field("modified", isoTimestamp(r.lastMillis)).field("gitBranch", plans[i].branch);
            j.field("projectPath", project.path).field("isSidechain", false).endObject();
        }
        j.endArray().field("originalPath", project.path).endObject();
        if (folder.empty()) continue;
        bytes += OutputFile::writeWhole(folder / "sessions-index.json", j.text(), latest);
        ++files;
    }
    return bytes;
}

// Writes the global prompt history: every main prompt of every session, in time order.
std::uint64_t writeHistory(const fs::path& path, const std::vector<SessionPlan>& plans,
                           const std::vector<SessionResult>& results) {
    std::vector<std::tuple<std::int64_t, std::size_t, const std::string*>> prompts;
    for (std::size_t i = 0; i < results.size(); ++i) {
        for (const auto& [millis, display] : results[i].prompts) prompts.emplace_back(millis, i, &display);
    }
    // Tuples sort by time, then session index, then pointer, so prompts at the same time keep a
    // fixed order by session.
    std::sort(prompts.begin(), prompts.end());
    OutputFile file(path);
    for (const auto& [millis, i, display] : prompts) {
        JsonText j;
        j.beginObject().field("display", *display).key("pastedContents").beginObject().endObject();
        j.field("timestamp", millis)
            .field("project", plans[i].project->path)
            .field("sessionId", plans[i].sessionId);
        j.endObject();
        file.line(j.text());
    }
    std::uint64_t bytes = file.bytesWritten();
    // With no prompts the file's time falls back to the first possible session time; otherwise it
    // is the latest prompt's.
    file.close(prompts.empty() ? kFirstSessionMillis : std::get<0>(prompts.back()));
    return bytes;
}

// About 3% of sessions get a desktop session file under a new ID that points back to the CLI
// session ID, titled with the first prompt cut to 80 characters.
std::uint64_t writeDesktopSessions(SyntheticRandom& random, const fs::path& folder,
                                   const std::vector<SessionPlan>& plans,
                                   const std::vector<SessionResult>& results, std::uint64_t& files) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (!random.chance(0.03)) continue;
        std::string id = random.uuid();
        JsonText j;
        j.beginObject().field("sessionId", id).field("cliSessionId", plans[i].sessionId);
        j.field("cwd", plans[i].project->path)
            .field("title", SyntheticText::truncated(results[i].firstPrompt, 80));
        j.field("createdAt", plans[i].startMillis).field("lastActivityAt", results[i].lastMillis);
        j.field("model", plans[i].model).endObject();
        bytes += OutputFile::writeWhole(folder / (id + ".json"), j.text(), results[i].lastMillis);
        ++files;
    }
    return bytes;
}

}  // namespace

// Plans all sessions from the "plan" fork, writes transcripts in parallel, then writes the shared
// files in order; after planning, the same generator's draws go to the index and then the desktop
// sessions, so that order keeps the output repeatable.
StoreReport writeClaudeCodeStore(const StoreContext& context) {
    StoreReport report("claude");
    fs::path root = context.home / ".claude";
    fs::path projectsFolder = root / "projects";
    SyntheticRandom random = context.random.fork("plan");
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 20000, 1.4, 600, 6e6, 3, 0.12);
    std::vector<SessionPlan> plans = planSessions(context, random, sizes, projectsFolder);
    std::vector<SessionResult> results(plans.size());

    // Each session writes only its own results slot with its own forked generator; the plans are
    // only read.
    parallelFor(plans.size(), context.workers, [&](std::size_t i) {
        const SessionPlan& plan = plans[i];
        SessionResult& result = results[i];
        result.path = plan.folder / (plan.sessionId + ".jsonl");
        // Without sub-agents the transcript takes the whole target; with them it leaves their share.
        auto target =
            plan.subagents == 0
                ? plan.targetBytes
                : static_cast<std::uint64_t>(static_cast<double>(plan.targetBytes) * (1 - kSubagentShare));
        // The target is computed just above, e.g. a 100,000-byte session with sub-agents gives
        // 65,000 to the main transcript and leaves 35,000 for runSubagent to split; an empty agent
        // ID marks it as main.
        Transcript transcript(plan, context.random.fork(i), result.path, {}, plan.startMillis, result);
        result.lastMillis = transcript.write(target, plan.subagents);
    });

    for (const auto& result : results) {
        report.bytes += result.bytes;
        report.files += result.files;
    }
    // Taken from the file count at this point, before the index, history and desktop files are
    // added.
    report.conversations = report.files;
    report.bytes += writeSessionIndexes(random, plans, results, context, report.files);
    report.bytes += writeHistory(root / "history.jsonl", plans, results);
    // history.jsonl counts as one file even with no prompts.
    report.files += 1;
    fs::path desktop = context.home / "Library" / "Application Support" / "Claude" / "claude-code-sessions";
    report.bytes += writeDesktopSessions(random, desktop, plans, results, report.files);

    // The sample to read back and the transcript to append to: sessions without sub-agents, so one
    // file is the whole conversation.
    std::vector<std::uint64_t> plainSizes;
    // Only sessions planned without sub-agents are candidates; their sizes feed the quantile picks
    // and plainIndexes maps a pick back to its plan.
    std::vector<std::size_t> plainIndexes;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].subagents > 0) continue;
        plainSizes.push_back(sizes[i]);
        plainIndexes.push_back(i);
    }
    if (!plainIndexes.empty()) {
        // The session at the 95th percentile of planned size is the one to read back, the median
        // one the one to append to; with no plain session no facts are reported.
        const SessionPlan& large = plans[plainIndexes[indexAtQuantile(plainSizes, 0.95)]];
        const SessionPlan& typical = plans[plainIndexes[indexAtQuantile(plainSizes, 0.5)]];
        report.facts.emplace_back("CLAUDE_SAMPLE_SESSION", large.sessionId);
        report.facts.emplace_back("CLAUDE_APPEND_SESSION", typical.sessionId);
        // Given relative to home, e.g. .claude/projects/<encoded folder>/<session>.jsonl.
        report.facts.emplace_back(
            "CLAUDE_APPEND_FILE",
            fs::relative(typical.folder / (typical.sessionId + ".jsonl"), context.home).string());
    }
    return report;
}

}  // namespace tolva::bench
