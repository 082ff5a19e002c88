// Links: LibrarySync Persistence
// Replacing a one-conversation import batch in a large library against the same in an empty one.
// The application re-imports often and real libraries reach 100,000 conversations and millions of
// messages, so replacing one conversation must not cost more as the library grows; the figure to
// watch is the ratio of the two times (goal: under 3).
//
// The large library (100,000 conversations with 2,000,000 messages over 20 installations, text
// from a fixed pseudo-random vocabulary) is generated once into $TOLVA_BENCH_LIBRARY_DIR (default
// /tmp/tolva-bench-replace) and reused while it is complete; generating it takes minutes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/TolvaDatabase.h"

namespace {

using namespace tolva;

constexpr int kInstallations = 20;
constexpr int kConversationsPerInstallation = 5'000;
constexpr int kMessagesPerConversation = 20;

// Deterministic text: words built from syllables, drawn with a skew so some words are common.
class TextGenerator {
public:
    explicit TextGenerator(std::uint64_t seed) : random_(seed) {
        static const char* syllables[] = {"ka",  "lo",  "mi",  "ne",  "ru",  "sa",  "ti",  "vo",  "ze",
                                          "qua", "bri", "dex", "fon", "gul", "hap", "jor", "pex", "wil"};
        for (int i = 0; i < 4000; ++i) {
            std::string word;
            int n = 1 + i % 4;
            for (int s = 0; s < n; ++s) word += syllables[(i * 7 + s * 13 + i / 18) % 18];
            vocabulary_.push_back(word + (i % 9 == 0 ? std::to_string(i) : ""));
        }
    }

    std::string words(int count) {
        std::string text;
        std::geometric_distribution<int> skewed(0.002);
        for (int i = 0; i < count; ++i) {
            if (i) text += ' ';
            text += vocabulary_[static_cast<std::size_t>(skewed(random_)) % vocabulary_.size()];
        }
        return text;
    }

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    std::mt19937_64 random_;
    std::vector<std::string> vocabulary_;
};

SourceInstallation installation(const std::string& id) {
    SourceInstallation result;
    result.id = id;
    result.kind = SourceKind::claude;
    result.displayName = "Claude Code " + id;
    result.rootPath = "/home/user/.claude/" + id;
    return result;
}

// One conversation of `id` with its messages and one blob, as an adapter would hand them over.
void addConversation(SourceImportBatch& batch, const std::string& id, Date updatedAt, TextGenerator& text) {
    ConversationRecord c;
    c.stableID = "claude:" + id;
    c.installationID = batch.installation.id;
    c.sourceKind = SourceKind::claude;
    c.sourceConversationID = id;
    c.title = text.words(6);
    c.projectPath = "/home/user/projects/" + text.words(1);
    c.sourceFilePath = batch.installation.rootPath + "/" + id + ".jsonl";
    c.createdAt = updatedAt - 3600;
    c.updatedAt = updatedAt;
    c.messageCount = kMessagesPerConversation;
    batch.conversations.push_back(c);
    for (int i = 0; i < kMessagesPerConversation; ++i) {
        MessageRecord m;
        m.stableID = c.stableID + ":message:" + std::to_string(i);
        m.conversationID = c.stableID;
        m.role = i % 2 ? ConversationRole::assistant : ConversationRole::user;
        m.text = text.words(text.between(8, 60));
        m.createdAt = c.createdAt + i * 60;
        m.ordinal = i;
        m.metadataJSON = R"({"model":"claude-sonnet-4"})";
        batch.messages.push_back(std::move(m));
    }
    batch.rawBlobs.push_back(RawSourceBlob{c.stableID + ":session", batch.installation.id, c.stableID,
                                           "jsonl", *c.sourceFilePath, text.words(40), c.updatedAt});
}

// The batch the benchmark replaces, again and again, in both libraries.
SourceImportBatch targetBatch(int variant) {
    TextGenerator text(1000 + static_cast<std::uint64_t>(variant));
    SourceImportBatch batch;
    batch.installation = installation("bench:target");
    addConversation(batch, "target-conversation", 2e9, text);
    batch.cursor = ImportCursor{batch.installation.id, "bench.v1", R"({"files":{}})", 2e9};
    return batch;
}

std::unique_ptr<TolvaDatabase> openLibrary(const std::filesystem::path& folder) {
    return std::make_unique<TolvaDatabase>(AppRuntimeEnvironment(folder, folder));
}

// Marks an installation whose batch has been written in full.
const std::string kComplete = R"({"generated":true})";

bool isComplete(TolvaDatabase& db) {
    int complete = 0;
    for (const auto& found : db.read([&](LibraryReader& r) { return r.listInstallations(); }))
        complete += found.metadataJSON == kComplete;
    return complete == kInstallations;
}

// Each installation is written as one batch; its row is marked complete only after its batch, so
// an interrupted generation is finished on the next run.
void generate(TolvaDatabase& db) {
    for (int i = 0; i < kInstallations; ++i) {
        auto done = db.read([&](LibraryReader& r) { return r.installation("bench:" + std::to_string(i)); });
        if (done && done->metadataJSON == kComplete) continue;
        std::cerr << "generating installation " << i + 1 << " of " << kInstallations << "…\n";
        TextGenerator text(static_cast<std::uint64_t>(i));
        SourceImportBatch batch;
        batch.installation = installation("bench:" + std::to_string(i));
        for (int c = 0; c < kConversationsPerInstallation; ++c) {
            addConversation(batch, std::to_string(i) + "-" + std::to_string(c), 1.6e9 + c * 600.0, text);
        }
        ImportPipeline::replaceImportBatch(db, batch);
        batch.installation.metadataJSON = kComplete;
        db.syncInstallations({batch.installation});
    }
}

void replaceOneConversation(benchmark::State& state, TolvaDatabase* db) {
    const SourceImportBatch batches[] = {targetBatch(0), targetBatch(1)};
    std::size_t i = 0;
    for (auto _ : state) ImportPipeline::replaceImportBatch(*db, batches[i++ % 2]);
}

// Keeps each benchmark's real and CPU time per iteration (the median when repeated) for the
// ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
        bool fromMedian = false;
    };

    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto& entry = times[run.run_name.str()];
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !entry.fromMedian)) {
                entry = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* configured = std::getenv("TOLVA_BENCH_LIBRARY_DIR");
    const std::filesystem::path largeFolder = configured ? configured : "/tmp/tolva-bench-replace";
    const std::filesystem::path emptyFolder = largeFolder.string() + "-empty";
    std::filesystem::remove_all(emptyFolder);

    auto large = openLibrary(largeFolder);
    if (!isComplete(*large)) generate(*large);
    auto empty = openLibrary(emptyFolder);

    const std::string emptyName = "ReplaceOneConversation/empty_library";
    const std::string largeName = "ReplaceOneConversation/library_100k_conversations_2M_messages";
    benchmark::RegisterBenchmark(emptyName.c_str(), replaceOneConversation, empty.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(largeName.c_str(), replaceOneConversation, large.get())
        ->Unit(benchmark::kMillisecond);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (reporter.times.count(emptyName) && reporter.times.count(largeName)) {
        const auto& e = reporter.times[emptyName];
        const auto& l = reporter.times[largeName];
        std::cout << "\nreplace one conversation (ms per batch; goal: large/empty under 3)\n"
                  << "  real time: empty library " << e.real << ", large library " << l.real << ", ratio "
                  << l.real / e.real << "\n"
                  << "  CPU time:  empty library " << e.cpu << ", large library " << l.cpu << ", ratio "
                  << l.cpu / e.cpu << "\n";
    }
    std::filesystem::remove_all(emptyFolder);
    return 0;
}
