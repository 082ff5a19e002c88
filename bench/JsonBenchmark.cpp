// Reading session-log lines into JSON values, parseJsonDocument (the quick reader, the full parser
// where it leaves a text) against nlohmann's parser alone, and writing them back in the compact form
// raw JSON is stored in, on Claude-Code-shaped lines (prompts,
// assistant text with usage, tool calls and results with escaped code, non-ASCII text). The figure
// is megabytes (10^6 bytes) of lines per second, on one core. TOLVA_BENCH_JSONL names a file of JSON
// lines to read instead, such as a real session log.
//
// Links: Platform
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace {

using tolva::Json;

// Builds 4000 lines from seed 11, rotating through a user prompt, an assistant reply with a tool
// call, and a tool result.
std::vector<std::string> sessionLines() {
    std::mt19937 random(11);
    // Taking mt19937 output modulo the bound gives the same sequence on every standard library,
    // unlike a distribution.
    const auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    // Multibyte words, quotes and a tab force the writer and the reader through escape and UTF-8
    // handling.
    const std::vector<std::string> words = {
        "the",  "build", "fails",   "because",    "función",     "returns", "null",     "when",    "配置",
        "file", "is",    "missing", "\"quoted\"", "path/to/src", "tests",   "\tindent", "handles", "errors"};
    const auto text = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            // After the first word, one separator in ten is a newline, which is escaped in the
            // dumped line.
            out += i == 0 ? "" : pick(10) == 0 ? "\n" : " ";
            out += words[pick(words.size())];
        }
        return out;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) {
        Json line = {{"parentUuid", "4f1c2a9e-" + std::to_string(i)},
                     {"isSidechain", false},
                     {"sessionId", "0b3c6a2e-1111-4222-8333-944455556666"},
                     {"timestamp", "2025-11-02T10:15:3" + std::to_string(i % 10) + ".123Z"},
                     {"uuid", "a7d0c1e2-" + std::to_string(i)},
                     {"cwd", "/home/user/project"},
                     {"version", "2.0.31"}};
        // i % 3 picks the kind of line, so the three kinds occur in equal numbers.
        switch (i % 3) {
            case 0:
                line["type"] = "user";
                line["message"] = {{"role", "user"}, {"content", text(20 + pick(200))}};
                break;
            case 1:
                line["type"] = "assistant";
                line["message"] = {
                    {"role", "assistant"},
                    {"model", "claude-sonnet-4-5-20250929"},
                    {"content", Json::array({{{"type", "text"}, {"text", text(50 + pick(300))}},
                                             {{"type", "tool_use"},
                                              {"id", "toolu_" + std::to_string(i)},
                                              {"name", "Read"},
                                              {"input", {{"file_path", "/src/main.cpp"}}}}})},
                    {"usage",
                     {{"input_tokens", pick(5000)},
                      {"output_tokens", pick(2000)},
                      {"cache_read_input_tokens", pick(90000)}}}};
                break;
            default:
                line["type"] = "user";
                line["message"] = {{"role", "user"},
                                   {"content", Json::array({{{"type", "tool_result"},
                                                             {"tool_use_id", "toolu_" + std::to_string(i)},
                                                             {"content", text(200 + pick(2000))}}})}};
                // The tool result line carries a second, separate block of text under
                // toolUseResult.
                line["toolUseResult"] = {{"durationMs", 12.5}, {"stdout", text(100)}};
                break;
        }
        // Lines are stored as compact dumps, the form the reader is measured on.
        lines.push_back(line.dump());
    }
    return lines;
}

// Yields one entry per line; a file that cannot be opened yields no lines.
std::vector<std::string> linesOfFile(const char* path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(std::move(line));
    return lines;
}

// Built on first use and shared by all benchmarks; the environment variable, when set, replaces
// the generated lines with the named file.
const std::vector<std::string>& lines() {
    static const std::vector<std::string> lines =
        std::getenv("TOLVA_BENCH_JSONL") ? linesOfFile(std::getenv("TOLVA_BENCH_JSONL")) : sessionLines();
    return lines;
}

template <class Parse>
void parseAll(benchmark::State& state, Parse parse) {
    // The input size is summed once, outside the timed loop.
    std::size_t bytes = 0;
    for (const auto& line : lines()) bytes += line.size();
    for (auto _ : state) {
        for (const auto& line : lines()) benchmark::DoNotOptimize(parse(line));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_ParseJsonDocument(benchmark::State& state) {
    parseAll(state, [](const std::string& line) { return tolva::parseJsonDocument(line); });
}
BENCHMARK(BM_ParseJsonDocument)->Unit(benchmark::kMillisecond);

void BM_FullParserAlone(benchmark::State& state) {
    // Passing false turns off exceptions, so a malformed line gives a discarded value instead of
    // throwing.
    parseAll(state, [](const std::string& line) { return Json::parse(line, nullptr, false); });
}
BENCHMARK(BM_FullParserAlone)->Unit(benchmark::kMillisecond);

void BM_WriteJsonCompact(benchmark::State& state) {
    // Parsed once, before timing; lines that fail to parse are left out.
    static const std::vector<Json> values = [] {
        std::vector<Json> parsed;
        for (const auto& line : lines())
            if (auto value = tolva::parseJsonDocument(line)) parsed.push_back(std::move(*value));
        return parsed;
    }();
    // The figure counts the bytes written, taken from compactJsonSize, not the size of the input
    // lines.
    std::size_t bytes = 0;  // written
    for (const auto& value : values) bytes += tolva::compactJsonSize(value);
    for (auto _ : state) {
        for (const auto& value : values) benchmark::DoNotOptimize(tolva::writeJsonCompact(value));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_WriteJsonCompact)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
