// Links: LibrarySync Persistence
// A whole-batch import of many small conversations, as an Aider history of tens of thousands of
// sessions gives, written into a fresh library at growing sizes. The time per conversation must
// stay flat as the batch grows (linear time); the peak memory is printed beside it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/TolvaDatabase.h"

namespace {

using namespace tolva;

// Builds one batch of `sessions` conversations, each with exactly two messages (a user /add
// command and a fixed reply) one second apart, conversations starting 60 s apart.
SourceImportBatch aiderLikeBatch(int sessions) {
    SourceImportBatch batch;
    batch.installation.id = "aider:bench";
    batch.installation.kind = SourceKind::aider;
    batch.installation.displayName = "Aider";
    batch.installation.rootPath = "/home/user/project";
    for (int s = 0; s < sessions; ++s) {
        ConversationRecord c;
        c.stableID = "aider:session-" + std::to_string(s);
        c.installationID = batch.installation.id;
        c.sourceKind = SourceKind::aider;
        c.sourceConversationID = std::to_string(s);
        c.title = "session " + std::to_string(s);
        c.createdAt = 1.7e9 + s * 60.0;
        c.updatedAt = c.createdAt + 30;
        c.messageCount = 2;
        batch.conversations.push_back(c);
        for (int i = 0; i < 2; ++i) {
            MessageRecord m;
            m.stableID = c.stableID + ":" + std::to_string(i);
            m.conversationID = c.stableID;
            m.role = i ? ConversationRole::assistant : ConversationRole::user;
            m.text = i ? "Done: the change is applied." : "/add src/file" + std::to_string(s) + ".py";
            m.createdAt = c.createdAt + i;
            m.ordinal = i;
            batch.messages.push_back(std::move(m));
        }
    }
    // One 1 MiB raw blob (1 << 20 bytes) of filler, the same at every batch size, so growth
    // between rows comes from the conversations.
    batch.rawBlobs.push_back(RawSourceBlob{"aider:bench:history", batch.installation.id, std::nullopt,
                                           "markdown", "/home/user/project/.aider.chat.history.md",
                                           std::string(1 << 20, 'x'), 1.7e9});
    return batch;
}

// ru_maxrss is the process's peak resident size so far and never goes down, so each row shows the
// highest peak reached up to and including that batch size.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// Each size starts from an emptied folder and a fresh database; only replaceImportBatch is timed,
// not building the batch or opening the database. E.g. 2.5 s for 100,000 sessions prints 25.0 µs
// per session; a flat column means linear time.
int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolva-bench-whole-batch";
    std::printf("| sessions | write time | µs per session | peak memory |\n|---:|---:|---:|---:|\n");
    for (int sessions : {10'000, 20'000, 40'000, 100'000}) {
        std::filesystem::remove_all(folder);
        const SourceImportBatch batch = aiderLikeBatch(sessions);
        TolvaDatabase db(AppRuntimeEnvironment(folder, folder));
        const auto start = std::chrono::steady_clock::now();
        ImportPipeline::replaceImportBatch(db, batch);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("| %d | %.2f s | %.1f | %.0f MB |\n", sessions, seconds, seconds * 1e6 / sessions,
                    static_cast<double>(peakKiB()) / 1024);
        // Flushes each row so it appears while the larger sizes are still running.
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
}
