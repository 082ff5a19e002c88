// The large library the query and model benchmarks measure on: 100,000 conversations (at scale
// 1), 2,000,000 messages and 5,000,000 facts, written once through the library database's schema
// and migrations with rows inserted directly in bulk, so that facts come in the numbers real
// libraries hold. Deterministic.
#include "QueryLibrary.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Persistence/TolvaDatabase.h"

namespace tolva::bench {
namespace {

// --- Deterministic data ---

class Random {
public:
    // A xorshift generator: a zero seed would stay zero forever, so the seeds used here are
    // nonzero constants.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Uses a plain modulo, so bound must be nonzero.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    // Compares a draw in 0..999,999 with p scaled to a million; chance(0.02) is true for draws
    // below 20,000, about one in fifty.
    bool chance(double p) { return static_cast<double>(next() % 1000000) < p * 1000000; }

private:
    std::uint64_t state_;
};

const std::vector<std::string>& vocabulary() {
    // Built once on first use with its own seed, so the words never depend on the caller's
    // generator: 3,000 words of one to three syllables, then eight common words forty times each,
    // 3,320 entries in which each common word has about a 1.2% share.
    static const std::vector<std::string> words = [] {
        const char* syllables[] = {"ka", "lo", "mi",  "te",  "ran", "sol", "dex", "pi",  "vor", "nu",
                                   "ge", "fa", "tri", "qua", "zen", "bo",  "lux", "cor", "ix",  "ul"};
        std::vector<std::string> result;
        Random random(7);
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            for (std::size_t n = 1 + random.below(3); n > 0; --n) word += syllables[random.below(20)];
            result.push_back(word);
        }
        for (const char* common : {"the", "build", "test", "file", "error", "function", "update", "config"}) {
            for (int i = 0; i < 40; ++i) result.push_back(common);
        }
        return result;
    }();
    return words;
}

std::string sentence(Random& random, std::size_t words) {
    static const char* unicode[] = {"café", "naïve", "—", "“quoted”", "✓", "日本語", "Ünïcode"};
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) text += random.below(15) == 0 ? ".\n" : " ";
        // About one word in a hundred is a non-ASCII token, so texts hold multibyte UTF-8; about
        // one gap in fifteen becomes a sentence break.
        text +=
            random.chance(0.01) ? unicode[random.below(7)] : vocabulary()[random.below(vocabulary().size())];
    }
    return text;
}

constexpr std::size_t kMessagesPerConversation = 20;

struct Sizes {
    std::size_t conversations;
    std::size_t installations = 20;
};

// --- Writing the library ---

class Writer {
public:
    // Opens its own connection to the file the schema was created in, turns off syncing and opens
    // one transaction that generate commits at the end; if anything throws first, closing the
    // connection abandons the uncommitted rows.
    explicit Writer(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open library");
        run("PRAGMA synchronous = OFF");
        run("BEGIN");
    }
    ~Writer() { sqlite3_close(db_); }

    void run(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
        return statement;
    }

private:
    sqlite3* db_ = nullptr;
};

class Row {
public:
    // Takes ownership of a prepared statement and binds its parameters left to right in call
    // order.
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
    ~Row() { sqlite3_finalize(statement_); }
    Row& text(const std::string& value) {
        // position_ is incremented before use because SQLite parameters count from 1;
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries can be passed.
        sqlite3_bind_text(statement_, ++position_, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Row& real(double value) {
        sqlite3_bind_double(statement_, ++position_, value);
        return *this;
    }
    Row& integer(std::int64_t value) {
        sqlite3_bind_int64(statement_, ++position_, value);
        return *this;
    }
    Row& null() {
        sqlite3_bind_null(statement_, ++position_);
        return *this;
    }
    // Each row must bind every placeholder, since reset keeps the old bindings and binding
    // restarts at position 1 for the next row.
    void insert() {
        if (sqlite3_step(statement_) != SQLITE_DONE) throw std::runtime_error("insert failed");
        sqlite3_reset(statement_);
        position_ = 0;
    }

private:
    sqlite3_stmt* statement_;
    int position_ = 0;
};

// Installation i has kind kKinds[i % 10], so installation 13 has the fourth kind; generate derives
// a conversation's kind the same way, keeping it consistent with its installation.
const std::array<SourceKind, 10> kKinds = {
    SourceKind::claude, SourceKind::codex, SourceKind::gemini, SourceKind::copilot, SourceKind::opencode,
    SourceKind::cursor, SourceKind::cline, SourceKind::aider,  SourceKind::goose,   SourceKind::chatgpt};

std::string installationID(std::size_t index) {
    return std::string(rawValue(kKinds[index % kKinds.size()])) + ":/home/me/store" + std::to_string(index);
}

// Writes fifty facts per conversation: one client fact, 44 list facts (2 models, 22 tools, 10
// commands, 2 skills, 3 hooks, 2 servers, 3 prompts) and five numeric ones; at 100,000
// conversations that gives 5,000,000 facts.
void writeFacts(Row& facts, Random& random, const std::string& conversationID, SourceKind kind,
                const std::string& project, Date observedAt) {
    auto fact = [&](AnalyticsFactType type, const std::string& name, std::optional<double> value,
                    std::size_t i) {
        // Each fact binds exactly fourteen columns to match the statement: eight here, three from
        // the branch below and three after it.
        facts
            .text(conversationID + ":conversation:" + std::string(rawValue(type)) + ":" + name + ":" +
                  std::to_string(i))
            .text(conversationID)
            .null()
            .text(std::string(rawValue(kind)))
            .text(project)
            .real(observedAt)
            .text(std::string(rawValue(type)))
            .text(name);
        // Numeric facts put their value and unit in these three columns; the others repeat the
        // name there instead.
        if (value) {
            facts.null().real(*value).text(type == AnalyticsFactType::costUSD ? "usd" : "tokens");
        } else {
            facts.text(name).null().null();
        }
        facts.null().text("/home/me/logs/" + conversationID + ".jsonl").null();
        facts.insert();
    };
    static const char* models[] = {
        "claude-sonnet-4", "claude-opus-4",    "gpt-5", "gpt-5-mini", "gpt-4.1",
        "gemini-2.5-pro",  "gemini-2.5-flash", "o3",    "o4-mini",    "qwen3-coder",
        "deepseek-v3",     "claude-haiku-4"};
    auto list = [&](AnalyticsFactType type, const std::string& prefix, std::size_t distinct,
                    std::size_t count) {
        // Names start from a random offset; stepping by 7 keeps them distinct within a
        // conversation because 7 shares no factor with 80, 40, 20, 10, 8 or 1000. With distinct 80
        // and first 5, the tools are Tool5, Tool12, Tool19 and so on.
        std::size_t first = random.below(distinct);
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = type == AnalyticsFactType::model
                                   ? models[(first + i) % 12]
                                   : prefix + std::to_string((first + i * 7) % distinct);
            fact(type, name, std::nullopt, i);
        }
    };
    fact(AnalyticsFactType::client, std::string(rawValue(kind)), std::nullopt, 0);
    list(AnalyticsFactType::model, "", 12, 2);
    list(AnalyticsFactType::tool, "Tool", 80, 22);
    list(AnalyticsFactType::command, "/command", 40, 10);
    list(AnalyticsFactType::skill, "skill-", 20, 2);
    list(AnalyticsFactType::hook, "hook-", 10, 3);
    list(AnalyticsFactType::mcp, "server", 8, 2);
    list(AnalyticsFactType::systemPrompt, "prompt-", 1000, 3);
    double input = 1000 + random.below(200000), output = 100 + random.below(20000);
    fact(AnalyticsFactType::inputTokens, "input_tokens", input, 0);
    fact(AnalyticsFactType::outputTokens, "output_tokens", output, 0);
    fact(AnalyticsFactType::totalTokens, "total_tokens", input + output, 0);
    // Priced per million tokens at 3 in and 15 out: 1,000 input and 100 output tokens cost 0.0045.
    fact(AnalyticsFactType::costUSD, "cost_usd", (input * 3 + output * 15) / 1e6, 0);
    fact(AnalyticsFactType::latencyMS, "latency_ms", 500 + random.below(30000), 0);
}

// The first 120 bytes, cut between characters.
std::string preview(const std::string& text) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character's first
    // byte; if byte 120 is the second byte of an é starting at 119, the preview is 119 bytes.
    // Texts of 120 bytes or fewer are returned whole.
    std::size_t end = std::min<std::size_t>(text.size(), 120);
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void generate(const std::filesystem::path& home, const Sizes& sizes) {
    // Starts from an empty folder, so a library of a different size is replaced rather than added
    // to.
    std::filesystem::remove_all(home);
    AppRuntimeEnvironment environment(home);
    std::filesystem::path file = environment.libraryFileURL();
    { TolvaDatabase schema(environment); }  // the real schema, migrations and indexes

    // The Row objects below are declared after the writer, so their statements are finalized
    // before its connection closes.
    Writer writer(file);
    Random random(42);
    Row installations(writer.prepare("INSERT INTO source_installations VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    for (std::size_t i = 0; i < sizes.installations; ++i) {
        SourceKind kind = kKinds[i % kKinds.size()];
        installations.text(installationID(i))
            .text(std::string(rawValue(kind)))
            .text(std::string(displayName(kind)) + " " + std::to_string(i))
            .text("/home/me/store" + std::to_string(i))
            .text("readOnly")
            .integer(0)
            .integer(1)
            .text("healthy")
            .null()
            .real(kStart)
            .null();
        installations.insert();
    }
    Row conversations(writer.prepare("INSERT INTO conversations VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    Row messages(writer.prepare("INSERT INTO messages VALUES (?,?,?,?,?,?,?,?,?,?)"));
    Row facts(writer.prepare("INSERT INTO analytics_facts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (std::size_t c = 0; c < sizes.conversations; ++c) {
        std::size_t installation = random.below(sizes.installations);
        SourceKind kind = kKinds[installation % kKinds.size()];
        // The random part can repeat, but the conversation index suffix makes every sourceID and
        // id unique.
        std::string sourceID = std::to_string(random.next() % 100000000000ULL) + "-" + std::to_string(c);
        std::string id = std::string(rawValue(kind)) + ":" + sourceID;
        std::string project = "/home/me/projects/project-" + std::to_string(random.below(300));
        // Creation times spread over two years (63,072,000 seconds) after kStart.
        Date created = kStart + static_cast<double>(random.below(2 * 365 * 86400));
        std::vector<std::string> texts;
        // The draw order here and below fixes the whole dataset; changing it changes every later
        // row, so the marker text in ensureQueryLibrary must change too or old libraries are
        // reused.
        for (std::size_t m = 0; m < kMessagesPerConversation; ++m) {
            std::string text = sentence(random, 20 + random.below(60));
            // About one message in fifty ends with the search word followed by " to staging".
            if (random.chance(0.02)) text += std::string(" ") + kSearchWord + " to staging";
            texts.push_back(std::move(text));
        }
        Date updated = created + static_cast<double>(kMessagesPerConversation * 30 + random.below(3600));
        // Seventeen values in table column order; the preview is of the last message, index 19, an
        // assistant one.
        conversations.text(id)
            .text(installationID(installation))
            .text(std::string(rawValue(kind)))
            .text(sourceID)
            .text(sentence(random, 3 + random.below(6)))
            .text("Model " + std::to_string(random.below(12)))
            .text(project)
            .text("/home/me/logs/" + sourceID + ".jsonl")
            .real(created)
            .real(updated)
            .integer(0)
            .integer(0)
            .integer(random.chance(0.02) ? 1 : 0)
            .real(1)
            .integer(kMessagesPerConversation)
            .text(preview(texts.back()))
            .text(R"({"cwd":")" + project + R"(","version":"1.0.42"})");
        conversations.insert();
        for (std::size_t m = 0; m < texts.size(); ++m) {
            std::string messageID = id + ":message:" + std::to_string(m);
            // Even ordinals are user messages and odd ones assistant, thirty seconds apart.
            bool assistant = m % 2 == 1;
            messages.text(messageID)
                .text(id)
                .null()
                .text(assistant ? "assistant" : "user")
                .text(texts[m])
                .real(created + static_cast<double>(m * 30))
                .integer(static_cast<std::int64_t>(m))
                .text("text");
            if (assistant) {
                messages.text(R"({"type":"assistant","usage":{"output_tokens":)" +
                              std::to_string(random.below(900)) + "}}");
            } else {
                messages.null();
            }
            messages.null();
            messages.insert();
        }
        writeFacts(facts, random, id, kind, project, updated);
    }
    writer.run("COMMIT");
}

}  // namespace

void ensureQueryLibrary(const std::filesystem::path& home, std::size_t conversations) {
    Sizes sizes{conversations};
    std::filesystem::path marker = home / "generated.txt";
    // Changing the text after the count forces every cached library to be regenerated.
    std::string expected = std::to_string(sizes.conversations) + " conversations, v2";
    std::ifstream in(marker);
    std::string found;
    std::getline(in, found);
    // A missing marker reads as an empty line and triggers generation; the marker is written only
    // after generate returns, so an interrupted or failed run regenerates next time.
    if (found != expected) {
        std::cerr << "Generating a library of " << expected << " in " << home << "…\n";
        generate(home, sizes);
        std::ofstream(marker) << expected << "\n";
    }
}

int runOverQueryLibrary(const QueryLibraryOptions& library, std::vector<char*>& rest) {
    int count = static_cast<int>(rest.size());
    // Generation happens after the benchmark flags are parsed and before any benchmark runs, so
    // its time stays out of every measurement.
    benchmark::Initialize(&count, rest.data());
    ensureQueryLibrary(library.home, library.conversations());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

std::size_t QueryLibraryOptions::conversations() const {
    // Rounds to the nearest whole conversation: scale 0.5 gives 50,000, and any scale below
    // 0.000005 gives zero, an empty library.
    return static_cast<std::size_t>(std::llround(100000 * scale));
}

QueryLibraryOptions takeQueryLibraryOptions(int argc, char** argv, std::vector<char*>& rest) {
    QueryLibraryOptions options;
    // Starts at argv[0] so the program name stays first in rest, where benchmark::Initialize
    // expects it.
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--scale=", 0) == 0) {
            // std::stod throws on a value that is not a number.
            options.scale = std::stod(argument.substr(8));
        } else if (argument.rfind("--library=", 0) == 0) {
            options.home = argument.substr(10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    return options;
}

}  // namespace tolva::bench
