// Real files other tools wrote, laid out at run time in a temporary home where each tool keeps
// them, synced into a library. The files are the shared samples beside the source tree; without
// them (as in CI) the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Regex.h"
#include "SharedSamples.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

class SamplesHomeSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = testing::samplesFolder();
        if (!found) GTEST_SKIP() << "no samples beside the source tree";
        samples = *found;

        // Claude Code: the projects folders as they were, the synthetic sessions in a project of their own.
        copy("claude-code/claude-code-log_real_projects", ".claude/projects");
        copy("claude-code/claude-code-log_synthetic", ".claude/projects/-synthetic");
        for (const char* file :
             {"claude-code-log__representative_messages.jsonl", "claude-code-log__todowrite_examples.jsonl",
              "claude-code-log__edge_cases.jsonl"}) {
            copy(std::string("claude-code/") + file, std::string(".claude/projects/-synthetic/") + file);
        }
        copy("claude-code/history/LeoDChen_claude-config_history.jsonl", ".claude/history.jsonl");

        // Codex: the rollouts under its sessions folder and a state database naming each, untitled.
        copy("codex/codemie-code/sessions", ".codex/sessions");
        std::string threads;
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(samples / "codex")) {
            if (!entry.is_regular_file() || entry.path().extension() != ".jsonl") continue;
            fs::path rollout =
                home.path(".codex/sessions/2026/01/02") / ("rollout-" + entry.path().filename().string());
            if (!fs::exists(rollout))
                copy(fs::relative(entry.path(), samples).string(),
                     fs::relative(rollout, home.path("")).string());
            threads += "INSERT INTO threads VALUES ('t" + std::to_string(count++) + "', '" +
                       rollout.string() + "', 1767370000, 1767370100, '', 'cli', '/work/p', '');";
        }
        testing::executeSQL(
            home.path(".codex/state_5.sqlite"),
            "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, "
            "updated_at INTEGER, title TEXT, source TEXT, cwd TEXT, first_user_message TEXT);" +
                threads);

        // Cline: the task folder in the editor's global storage.
        copy("cline-roo/cline_task_1769053680585",
             ".config/Code/User/globalStorage/saoudrizwan.claude-dev/tasks/1769053680585");

        copy("gemini-cli/codemie-code/session-2025-12-01T21-45-5b959dae.json",
             ".gemini/tmp/3f2a9c0b/chats/session-2025-12-01T21-45-5b959dae.json");
        copy("copilot-cli/VibeCodingTracker/copilot.jsonl", ".copilot/session-state/vct/events.jsonl");
        copy("aider/metadata-aider/.aider.chat.history.md", "Projects/metadata/.aider.chat.history.md");

        LibrarySyncService(database, SourceAdapterRegistry()).syncAll(home.settings, home.environment);
    }

    void copy(const std::string& sample, const std::string& into) const {
        const fs::path target = home.path(into);
        fs::create_directories(target.parent_path());
        fs::copy(samples / sample, target,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    fs::path samples;
    testing::AdapterHome home;
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(home.environment);
};

TEST_F(SamplesHomeSyncTest, ConversationsReadAsTheyHappened) {
    const auto conversations =
        database->read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/true); });
    std::set<SourceKind> sources;
    for (const ConversationRecord& conversation : conversations) {
        sources.insert(conversation.sourceKind);
        SCOPED_TRACE(conversation.stableID);
        // A transcript without a message (an empty file, a lone summary line) names no folder.
        if (conversation.sourceKind == SourceKind::claude && conversation.messageCount > 0) {
            EXPECT_TRUE(conversation.projectPath && !conversation.projectPath->empty());
        }
        for (const char* injected : {"Caveat:", "<", "# AGENTS.md"}) {
            EXPECT_FALSE(conversation.title.starts_with(injected)) << conversation.title;
        }
    }
    EXPECT_TRUE(sources.contains(SourceKind::claude) && sources.contains(SourceKind::codex) &&
                sources.contains(SourceKind::cline));

    // The raw API request records of the Cline task are activity, not the assistant's words.
    const auto task =
        database->read([&](LibraryReader& r) { return r.conversationDetail("cline:1769053680585"); });
    ASSERT_TRUE(task);
    std::size_t requests = 0;
    for (const MessageRecord& message : task->messages) {
        if (!message.text.starts_with("{\"request\"")) continue;
        ++requests;
        EXPECT_TRUE(message.metadataJSON &&
                    message.metadataJSON->find("tolva_internal_activity_kind") != std::string::npos);
    }
    EXPECT_GT(requests, 0u);

    // No command is the start of a folder name in a path the conversations mention.
    AnalyticsFactQuery commands;
    commands.filters.includeHidden = true;
    commands.factTypes = {AnalyticsFactType::command};
    for (const AnalyticsFact& fact :
         database->read([&](LibraryReader& r) { return r.analyticsFacts(commands); })) {
        const auto detail =
            database->read([&](LibraryReader& r) { return r.conversationDetail(fact.conversationID); });
        ASSERT_TRUE(detail);
        const Regex folder("(?:^|[\\s(\\[{`])/\\Q" + fact.name + "\\E[A-Za-z0-9._-]*/");
        for (const MessageRecord& message : detail->messages) {
            for (const std::string& text : {message.text, message.rawJSON.value_or("")}) {
                EXPECT_FALSE(folder.search(text)) << fact.name << " in " << text.substr(0, 200);
            }
        }
    }
}

}  // namespace
}  // namespace tolva
