// Opening a long conversation in the transcript: 5,000 coding-agent messages shaped like the
// session-log adapters store them (each with its log line as raw JSON; tool calls, results and
// reasoning marked in the metadata, some only recognisable from their JSON), a few long pastes and
// one inline picture. Figures: the display rules alone (classification and grouping), the whole
// model build the list view waits for (rules, content, collapse, rows), and a live update that
// appends one message to the open conversation. A frame is 16 ms; a stall shows from about 100 ms.
//
// Links: AppUI
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "AppUI/Transcript/TranscriptDisplay.h"
#include "AppUI/Transcript/TranscriptModel.h"

namespace {

using tolva::ConversationDetail;
using tolva::ConversationRole;
using tolva::MessageRecord;

// Message count for every benchmark; BM_AppendOneMessage generates one more, so its two details
// differ by exactly the last message.
constexpr int kMessages = 5000;

// Seeded pseudo-random word source; the fixed seed gives each call of conversation the same
// messages, so runs and benchmarks compare like with like.
class Generator {
public:
    // Uniform index in [0, bound); e.g. below(14) returns 0 one time in 14 on average.
    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }
    // Joins `count` words drawn from the sixteen-word vocabulary; each gap after the first word is
    // a sentence break ".\n" with chance 1 in 14, otherwise a space, so longer texts hold newlines
    // that escaped must turn into \n; a count of zero gives an empty string.
    std::string words(std::size_t count) {
        static constexpr std::array<const char*, 16> vocabulary = {
            "the",    "build", "fails",   "because", "parser", "returns", "null",   "when",
            "config", "is",    "missing", "check",   "tests",  "and",     "update", "errors"};
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) text += (below(14) == 0 ? ".\n" : " ");
            text += vocabulary[below(vocabulary.size())];
        }
        return text;
    }

private:
    std::mt19937 random_{42};
};

// Prepares generated text for a JSON string literal by turning each newline into backslash-n; the
// vocabulary words and base64 text hold no quotes or backslashes, so every other character passes
// through as it is.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Encodes a flat 640 by 400 image as PNG into an in-memory buffer and returns it as a base64 data
// URL; main creates the QGuiApplication before any benchmark runs.
std::string pictureURL() {
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// One session-log line's fields shared by every message, then the message's own.
constexpr const char* kEnvelope =
    R"("sessionId":"5d1c","cwd":"/work/app","version":"2.0.1","uuid":"9a8b7c",)";

// Builds one stored message: the stable ID embeds the ordinal, rawJSON wraps the shared envelope
// plus the message's own fields in one object, and metadataJSON is set only when a marker is
// given, so an unmarked message carries its kind in rawJSON alone.
MessageRecord record(int ordinal, ConversationRole role, std::string text, const std::string& fields,
                     std::optional<std::string> marker) {
    MessageRecord m;
    m.stableID = "claude:bench:message:" + std::to_string(ordinal);
    m.conversationID = "claude:bench";
    m.ordinal = ordinal;
    m.role = role;
    m.text = std::move(text);
    m.rawJSON = "{" + std::string(kEnvelope) + fields + "}";
    if (marker) m.metadataJSON = R"({"tolva_internal_activity_kind":")" + *marker + R"(","session":"b"})";
    return m;
}

// The JSON of a message whose content is one block of `type` with `key` holding `text`.
std::string contentBlock(const char* role, const char* type, const char* key, const std::string& text,
                         const std::string& more = {}) {
    // E.g. contentBlock("user", "text", "text", "hi") yields
    // "type":"user","message":{"content":[{"type":"text","text":"hi"}]}, with `more` spliced in
    // before the block's closing brace.
    return std::string(R"("type":")") + role + R"(","message":{"content":[{"type":")" + type + R"(",")" +
           key + R"(":")" + escaped(text) + "\"" + more + "}]}";
}

// Builds messages in a cycle driven by i % 6: user prompt, reasoning, tool call, tool result, tool
// call, tool result, then a plain assistant answer, so seven messages per six steps, each ordinal
// equal to its position.
std::vector<MessageRecord> conversation(int count) {
    Generator g;
    std::vector<MessageRecord> messages;
    const auto add = [&](ConversationRole role, std::string text, const std::string& fields,
                         std::optional<std::string> marker) {
        messages.push_back(
            record(static_cast<int>(messages.size()), role, std::move(text), fields, std::move(marker)));
    };
    for (int i = 0; messages.size() < static_cast<std::size_t>(count); ++i) {
        switch (i % 6) {
            case 0: {
                // One prompt in 40 is a 900-word paste; the rest have 20 to 79 words.
                std::string prompt = g.below(40) == 0 ? g.words(900) : g.words(20 + g.below(60));
                if (messages.size() == 600) prompt = "Here is the screenshot: " + pictureURL();
                add(ConversationRole::user, prompt, contentBlock("user", "text", "text", prompt),
                    std::nullopt);
                break;
            }
            case 1: {
                const std::string thought = g.words(40 + g.below(80));
                add(ConversationRole::assistant, thought,
                    contentBlock("assistant", "thinking", "thinking", thought,
                                 R"(,"signature":"EqQBCkYIBRgCKkA")"),
                    "reasoning");
                break;
            }
            case 2:
            case 4: {
                // Every other call is recognisable only from its JSON.
                const std::string command = "cargo test -p parser -- " + g.words(3);
                // The marker is dropped when i % 12 == 4 (i = 4, 16, 28 and so on), so one call in
                // four has no tool_call metadata and only its tool_use block in rawJSON shows what
                // it is.
                add(ConversationRole::assistant, command,
                    contentBlock("assistant", "tool_use", "name", "Bash",
                                 R"(,"input":{"command":")" + escaped(command) + "\"}"),
                    i % 12 == 4 ? std::nullopt : std::optional<std::string>("tool_call"));
                break;
            }
            default: {
                // Tool output of 200 to 1,399 words, marked tool_result and stored with the tool
                // role.
                const std::string output = g.words(200 + g.below(1200));
                add(ConversationRole::tool, output, contentBlock("user", "tool_result", "content", output),
                    "tool_result");
                break;
            }
        }
        // After the second tool result each cycle adds an assistant answer with a usage field and
        // no marker.
        if (i % 6 == 5) {
            const std::string answer = g.words(30 + g.below(200));
            add(ConversationRole::assistant, answer,
                contentBlock("assistant", "text", "text", answer) + R"(,"usage":{"input_tokens":1200})",
                std::nullopt);
        }
    }
    // The last step can add two messages (result plus answer), one past `count`; resize trims the
    // extra, so the vector always holds exactly `count` messages.
    messages.resize(static_cast<std::size_t>(count));
    return messages;
}

// Wraps the messages in a detail whose conversation ID and source kind match those embedded in
// each record.
ConversationDetail detailOf(std::vector<MessageRecord> messages) {
    ConversationDetail detail;
    detail.conversation.stableID = "claude:bench";
    detail.conversation.sourceKind = tolva::SourceKind::claude;
    detail.messages = std::move(messages);
    return detail;
}

// MB sums text and raw JSON lengths in bytes over 1e6; a message without raw JSON adds only its
// text.
void counters(benchmark::State& state, const std::vector<MessageRecord>& messages) {
    std::size_t bytes = 0;
    for (const auto& m : messages) bytes += m.text.size() + m.rawJSON.value_or("").size();
    state.counters["messages"] = static_cast<double>(messages.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Times the display rules alone on the plain message vector; DoNotOptimize keeps the built items
// from being discarded.
void BM_DisplayRules(benchmark::State& state) {
    const auto messages = conversation(kMessages);
    for (auto _ : state) {
        auto items = tolva::TranscriptDisplayBuilder::buildItems(messages, tolva::SourceKind::claude);
        benchmark::DoNotOptimize(items);
    }
    counters(state, messages);
}
BENCHMARK(BM_DisplayRules)->Unit(benchmark::kMillisecond);

// Times only setDetail: copying the detail and constructing the model run with timing paused, as
// does destroying the model, so neither cost enters the figure.
void BM_OpenConversation(benchmark::State& state) {
    const ConversationDetail detail = detailOf(conversation(kMessages));
    for (auto _ : state) {
        state.PauseTiming();
        ConversationDetail copy = detail;
        auto model = std::make_unique<tolva::TranscriptModel>();
        state.ResumeTiming();
        model->setDetail(std::move(copy));
        // Reading rowCount after setDetail ties the timed work to a result the optimizer must
        // keep.
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    counters(state, detail.messages);
}
BENCHMARK(BM_OpenConversation)->Unit(benchmark::kMillisecond);

// The live update: each iteration loads the 5,000-message detail untimed, then times setDetail
// with the same messages plus one appended, so the figure is the cost of going from N to N+1
// messages on an already filled model.
void BM_AppendOneMessage(benchmark::State& state) {
    const auto messages = conversation(kMessages + 1);
    // Both details come from one generated list, so `before` is exactly `after` without its last
    // message.
    const ConversationDetail before = detailOf({messages.begin(), messages.end() - 1});
    const ConversationDetail after = detailOf(messages);
    tolva::TranscriptModel model;
    for (auto _ : state) {
        state.PauseTiming();
        model.setDetail(before);
        ConversationDetail copy = after;
        state.ResumeTiming();
        model.setDetail(std::move(copy));
        benchmark::DoNotOptimize(model.rowCount());
    }
    counters(state, messages);
}
BENCHMARK(BM_AppendOneMessage)->Unit(benchmark::kMillisecond);

}  // namespace

// Chooses the offscreen platform unless one is already set, so the benchmark runs without a
// display; the variable must be set before QGuiApplication is constructed.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);  // the image readers
    // The benchmark library parses its flags after QGuiApplication has taken its own options out
    // of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
