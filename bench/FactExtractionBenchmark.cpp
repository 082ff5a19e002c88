// Fact extraction throughput on Claude-Code-shaped conversations: every message carries its
// session-log line as raw JSON (user prompts, assistant text with usage, thinking blocks with
// signatures, tool calls and their results, hook progress and attachments), as the session-log
// adapter stores them. The figure is megabytes (10^6 bytes) of message JSON per second.
//
// Links: AppCore
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/FactExtraction.h"
#include "Platform/Json.h"

namespace {

using tolva::ConversationRecord;
using tolva::ConversationRole;
using tolva::Json;
using tolva::MessageRecord;
using tolva::RawSourceBlob;

// A deterministic source of words, paths and identifiers, so every run measures the same input.
class Generator {
public:
    // The seed fixes the whole draw sequence, so two generators built with the same seed produce
    // identical text, paths and numbers.
    explicit Generator(unsigned seed) : random_(seed) {}

    // Returns a value from 0 to bound - 1 inclusive, so bound must be at least 1; below(4) == 0 is
    // used elsewhere as a one-in-four chance.
    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }

    // Joins count words picked from the vocabulary; after the first word, each separator is ".\n"
    // with a one-in-twelve chance and otherwise a space, so longer texts break into lines.
    std::string words(std::size_t count) {
        static constexpr std::array<const char*, 24> vocabulary = {
            "the",    "build",  "fails", "because", "function", "returns", "null",   "when",
            "config", "file",   "is",    "missing", "please",   "check",   "tests",  "and",
            "update", "parser", "so",    "that",    "it",       "handles", "errors", "cleanly"};
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) text += (below(12) == 0 ? ".\n" : " ");
            text += vocabulary[below(vocabulary.size())];
        }
        return text;
    }

    // Builds a string of the requested length from lowercase hex digits, one draw per character.
    std::string hex(std::size_t length) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string text(length, '0');
        for (char& c : text) c = digits[below(16)];
        return text;
    }

    // Draws each character from the 64-symbol alphabet; used for message, request and tool ids and
    // for the 1200-character thinking signatures.
    std::string base64(std::size_t length) {
        static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text(length, 'A');
        for (char& c : text) c = digits[below(64)];
        return text;
    }

    // One of six fixed project files under the same project root, so tool inputs repeat a small
    // set of paths.
    std::string path() {
        static constexpr std::array<const char*, 6> files = {"src/parser.ts", "src/config/load.ts",
                                                             "README.md",     "tests/parser.test.ts",
                                                             "package.json",  "src/index.ts"};
        return std::string("/home/user/project/") + files[below(files.size())];
    }

    // Each line is numbered from 1 and followed by an arrow, a code statement with a fresh 6-digit
    // hex key and a 4-word trailing comment; every line ends with a newline, so the output always
    // ends with one.
    std::string code(std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            text += std::to_string(i + 1) + "\u2192  const value" + std::to_string(i) + " = parse(config." +
                    hex(6) + ", { strict: true }); // " + words(4) + "\n";
        }
        return text;
    }

private:
    std::mt19937 random_;
};

// The fields every session-log line repeats.
Json envelope(Generator& g, const char* type, int index) {
    // Both ids follow the 8-4-4-4-12 hex layout, with fixed characters at the start of the third
    // and fourth groups. The minute is 10 + index % 50, which stays in 10..59, so it is always two
    // digits; for example, index 57 gives minute 17.
    return Json{
        {"parentUuid", g.hex(8) + "-" + g.hex(4) + "-4" + g.hex(3) + "-a" + g.hex(3) + "-" + g.hex(12)},
        {"isSidechain", false},
        {"userType", "external"},
        {"cwd", "/home/user/project"},
        {"sessionId", "03eb5929-52b3-4b13-ada3-b93ae35806b8"},
        {"version", "2.1.42"},
        {"gitBranch", "main"},
        {"type", type},
        {"uuid", g.hex(8) + "-" + g.hex(4) + "-4" + g.hex(3) + "-b" + g.hex(3) + "-" + g.hex(12)},
        {"timestamp", "2026-02-16T18:" + std::to_string(10 + index % 50) + ":53.122Z"}};
}

Json usage(Generator& g) {
    return Json{
        {"input_tokens", 3 + g.below(40)},
        {"cache_creation_input_tokens", g.below(6000)},
        {"cache_read_input_tokens", 20000 + g.below(40000)},
        {"cache_creation", {{"ephemeral_5m_input_tokens", 0}, {"ephemeral_1h_input_tokens", g.below(6000)}}},
        {"output_tokens", 10 + g.below(2500)},
        {"service_tier", "standard"}};
}

// Wraps the content blocks in an assistant message with usage and a request id, on top of the
// shared envelope.
Json assistantLine(Generator& g, int index, Json content) {
    Json line = envelope(g, "assistant", index);
    // The braced list is evaluated left to right, so the id is drawn before usage and the
    // generator sequence stays the same on every run.
    line["message"] =
        Json{{"model", "claude-opus-4-6"}, {"id", "msg_01" + g.base64(22)}, {"type", "message"},
             {"role", "assistant"},        {"content", std::move(content)}, {"stop_reason", nullptr},
             {"usage", usage(g)}};
    line["requestId"] = "req_011C" + g.base64(20);
    return line;
}

// One message to be stored. text is what the message record carries as plain text: it is empty for
// thinking, tool-call and hook lines, whose content exists only in line.
struct Turn {
    ConversationRole role;
    std::string text;
    Json line;
};

// One exchange: a prompt, thinking, text, a few tool calls with their results, a hook line.
void appendExchange(Generator& g, std::vector<Turn>& turns, int& index) {
    // index advances once for each line pushed, and it feeds only the envelope timestamps.
    Json prompt = envelope(g, "user", index);
    std::string promptText = g.words(20 + g.below(60));
    // One prompt in four ends with a slash command.
    if (g.below(4) == 0) promptText += " then run /review";
    prompt["message"] = Json{{"role", "user"}, {"content", promptText}};
    prompt["permissionMode"] = "default";
    turns.push_back({ConversationRole::user, promptText, std::move(prompt)});
    ++index;

    Json thinking =
        Json::array({Json{{"type", "thinking"}, {"thinking", g.words(40)}, {"signature", g.base64(1200)}}});
    // Thinking carries no plain text, so its weight sits entirely in the raw JSON, mostly the
    // signature.
    turns.push_back({ConversationRole::assistant, "", assistantLine(g, index++, std::move(thinking))});

    const std::string reply = g.words(30 + g.below(50));
    turns.push_back({ConversationRole::assistant, reply,
                     assistantLine(g, index++, Json::array({Json{{"type", "text"}, {"text", reply}}}))});

    static constexpr std::array<const char*, 5> tools = {"Read", "Bash", "Edit", "Grep",
                                                         "mcp__github__get_issue"};
    // Each exchange has between 1 and 4 tool calls, and each one adds two lines.
    const std::size_t calls = 1 + g.below(4);
    for (std::size_t call = 0; call < calls; ++call) {
        const std::string tool = tools[g.below(tools.size())];
        // The same id goes into the tool_use block and into the matching tool_result, which is
        // what pairs a call with its result.
        const std::string id = "toolu_01" + g.base64(22);
        // Bash calls get a command and a description; every other tool gets a file path and an old
        // string.
        const Json input = tool == "Bash"
                               ? Json{{"command", "npm test -- " + g.path()}, {"description", g.words(5)}}
                               : Json{{"file_path", g.path()}, {"old_string", g.words(6)}};
        turns.push_back(
            {ConversationRole::assistant, "",
             assistantLine(
                 g, index++,
                 Json::array({Json{{"type", "tool_use"}, {"id", id}, {"name", tool}, {"input", input}}}))});

        // The output has between 10 and 59 numbered code lines, and it is also the tool message's
        // text.
        const std::string output = g.code(10 + g.below(50));
        Json result = envelope(g, "user", index++);
        result["message"] =
            Json{{"role", "user"},
                 {"content",
                  Json::array({Json{{"type", "tool_result"}, {"tool_use_id", id}, {"content", output}}})}};
        // The search for a newline starts at the middle of the output, so the cut ends at the
        // first line break at or after the midpoint. Because the output always ends with a
        // newline, one is always found. For a 100-byte output, the cut falls at the first newline
        // at or after byte 50.
        const std::string firstLines = output.substr(0, output.find('\n', output.size() / 2));
        result["toolUseResult"] = Json{{"stdout", firstLines}, {"stderr", ""}, {"interrupted", false}};
        turns.push_back({ConversationRole::tool, output, std::move(result)});
    }

    // About one exchange in three ends with a hook progress line, stored as a system message with
    // no text.
    if (g.below(3) == 0) {
        Json hook = envelope(g, "progress", index++);
        hook["data"] = Json{{"type", "hook_progress"},
                            {"hookEvent", "PostToolUse"},
                            {"hookName", "PostToolUse:Edit"},
                            {"command", "\"${CLAUDE_PLUGIN_ROOT}/scripts/format.sh\""}};
        turns.push_back({ConversationRole::system, "", std::move(hook)});
    }
}

// messageJsonBytes is the sum of the messages' raw JSON sizes, which is the byte figure the
// throughput is reported against.
struct Conversation {
    ConversationRecord record;
    std::vector<MessageRecord> messages;
    std::vector<RawSourceBlob> blobs;
    std::size_t messageJsonBytes = 0;
};

Conversation makeConversation(int exchanges, bool withSessionBlob) {
    // The fixed seed gives every benchmark the same conversation for a given exchange count.
    Generator g(42);
    std::vector<Turn> turns;
    int index = 0;
    for (int i = 0; i < exchanges; ++i) appendExchange(g, turns, index);

    Conversation conversation;
    conversation.record.stableID = "claude:03eb5929-52b3-4b13-ada3-b93ae35806b8";
    conversation.record.installationID = "claude:/home/user/.claude";
    conversation.record.sourceKind = tolva::SourceKind::claude;
    conversation.record.title = "Fix the parser";
    conversation.record.projectPath = "/home/user/project";
    conversation.record.sourceFilePath = "/home/user/.claude/projects/-home-user-project/03eb5929.jsonl";
    conversation.record.rawMetadataJSON =
        R"({"cwd":"/home/user/project","gitBranch":"main","version":"2.1.42"})";

    std::string sessionFile;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        // Message ids are the conversation id plus ":message:" and the position; the ordinal is
        // that same position.
        MessageRecord& message = conversation.messages.emplace_back();
        message.stableID = conversation.record.stableID + ":message:" + std::to_string(i);
        message.conversationID = conversation.record.stableID;
        message.role = turns[i].role;
        message.text = turns[i].text;
        message.ordinal = static_cast<std::int64_t>(i);
        // The compact dump is both the stored raw JSON and one line of the session file.
        message.rawJSON = turns[i].line.dump();
        conversation.messageJsonBytes += message.rawJSON->size();
        // The session file is one JSON line per message joined by newlines, so its size is
        // messageJsonBytes plus one byte per message.
        sessionFile += *message.rawJSON + "\n";
    }
    // Only the with-blob benchmark attaches the session file, so the same content reaches the
    // extractor twice.
    if (withSessionBlob) {
        RawSourceBlob& blob = conversation.blobs.emplace_back();
        blob.id = "claude-session";
        blob.sourcePath = *conversation.record.sourceFilePath;
        blob.content = sessionFile;
    }
    return conversation;
}

// Times only the extraction; the conversation is built before the loop and reused on each
// iteration.
void run(benchmark::State& state, const Conversation& conversation, std::size_t bytesPerIteration) {
    for (auto _ : state) {
        auto facts = tolva::AnalyticsFactExtractor::extractFacts(conversation.record, conversation.messages,
                                                                 conversation.blobs);
        // Keeps the result alive so the extraction is not optimised away.
        benchmark::DoNotOptimize(facts);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
    // An iteration-invariant rate multiplies the value by the iteration count and divides by
    // elapsed time. For example, 5 MB per iteration at 10 ms per iteration reports 500 MB/s.
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytesPerIteration) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    // These two counters describe the input size and do not depend on timing.
    state.counters["messages"] = static_cast<double>(conversation.messages.size());
    state.counters["json_MB"] = static_cast<double>(bytesPerIteration) / 1e6;
}

// Throughput over the messages' raw JSON.
void BM_ExtractFacts_ClaudeCodeSession(benchmark::State& state) {
    // range(0) is the number of exchanges; the benchmarks below are registered with 10 and 100.
    const Conversation conversation = makeConversation(static_cast<int>(state.range(0)), false);
    run(state, conversation, conversation.messageJsonBytes);
}
BENCHMARK(BM_ExtractFacts_ClaudeCodeSession)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same session with the whole log kept as a raw blob beside the messages: twice the JSON.
void BM_ExtractFacts_ClaudeCodeSessionWithBlob(benchmark::State& state) {
    const Conversation conversation = makeConversation(static_cast<int>(state.range(0)), true);
    // The blob is counted as the message JSON again, leaving out its newline separators.
    run(state, conversation, conversation.messageJsonBytes * 2);
}
BENCHMARK(BM_ExtractFacts_ClaudeCodeSessionWithBlob)->Arg(100)->Unit(benchmark::kMillisecond);

// Reference: reading the same JSON alone (each text parsed once, as the extraction does), so the
// figure above can be split into reading and collecting.
void BM_ParseOnly_ClaudeCodeSession(benchmark::State& state) {
    const Conversation conversation = makeConversation(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        // Building the parsed conversation reads every message and blob, without collecting facts.
        const tolva::FactExtraction::ParsedConversation parsed(conversation.record, conversation.messages,
                                                               conversation.blobs);
        // Only the messages' JSON is counted, even though any blobs passed in are parsed too;
        // these conversations have none.
        benchmark::DoNotOptimize(parsed.messages().data());
    }
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(conversation.messageJsonBytes) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseOnly_ClaudeCodeSession)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
