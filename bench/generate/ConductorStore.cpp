// Conductor's store: ~/Library/Application Support/com.conductor.app/conductor.db with the
// repositories, the workspaces (one checkout per branch, named after cities), the agent sessions
// run in them (title, model, permission mode, hidden flag, ISO 8601 dates, the Claude Code session
// behind each) and session_messages, whose full_message holds the whole text and content a preview.
#include <array>
#include <string_view>

#include "DatabaseFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

// Four tables and one index; the index on session_messages.session_id serves lookups of one
// session's messages.
constexpr std::string_view kSchema = R"(
CREATE TABLE repos (id TEXT PRIMARY KEY, name TEXT NOT NULL, root_path TEXT NOT NULL, remote_url TEXT, created_at TEXT);
CREATE TABLE workspaces (id TEXT PRIMARY KEY, repository_id TEXT NOT NULL, directory_name TEXT NOT NULL,
    branch TEXT, state TEXT, created_at TEXT);
CREATE TABLE sessions (id TEXT PRIMARY KEY, workspace_id TEXT, title TEXT, claude_session_id TEXT, model TEXT,
    permission_mode TEXT, is_hidden INTEGER NOT NULL DEFAULT 0, status TEXT, created_at TEXT, updated_at TEXT);
CREATE TABLE session_messages (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, role TEXT NOT NULL, content TEXT,
    full_message TEXT, sent_at TEXT, created_at TEXT, model TEXT, cancelled_at TEXT);
CREATE INDEX idx_session_messages_session ON session_messages (session_id);
)";

// Workspace directory names are drawn from these twelve with replacement, so with up to 24
// workspaces the same city name can repeat within and across repositories.
constexpr std::array<std::string_view, 12> kCities = {"tokyo", "lima", "oslo",  "cairo",  "quito", "dakar",
                                                      "hanoi", "riga", "perth", "austin", "porto", "zagreb"};

}  // namespace

// Plans session sizes from the byte budget, creates the database fresh, inserts every repository
// and its workspaces, then writes each session's messages until its byte count reaches the planned
// size, and reports one file.
StoreReport writeConductorStore(const StoreContext& context) {
    StoreReport report("conductor");
    const auto& projects = *context.projects;
    SyntheticRandom random = context.random.fork("plan");
    SyntheticText text(random);
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 30000, 1.2, 1500, 3e6, 0, 0);
    // The true argument leaves the database in WAL mode.
    DatabaseFile file(context.home / "Library" / "Application Support" / "com.conductor.app" / "conductor.db",
                      kSchema, true);
    // Tracks the latest message time over all sessions; it becomes the database file's
    // modification time on close.
    std::int64_t latest = kFirstSessionMillis;
    {
        // The four statements live in this inner block so they are finalized before file.close
        // runs, since close needs every Insert gone.
        DatabaseFile::Insert insertRepo = file.prepare("INSERT INTO repos VALUES (?,?,?,?,?)");
        DatabaseFile::Insert insertWorkspace = file.prepare("INSERT INTO workspaces VALUES (?,?,?,?,?,?)");
        DatabaseFile::Insert insertSession =
            file.prepare("INSERT INTO sessions VALUES (?,?,?,?,?,?,?,?,?,?)");
        DatabaseFile::Insert insertMessage =
            file.prepare("INSERT INTO session_messages VALUES (?,?,?,?,?,?,?,?,?)");
        std::vector<std::string> workspaceIds;
        // At most the first 8 projects get a repository, each with 3 workspaces, so there are at
        // most 24 workspace ids to assign sessions to.
        for (std::size_t p = 0; p < projects.size() && p < 8; ++p) {
            std::string repoId = random.uuid();
            // Every repository and workspace shares the same creation time, the first-session
            // time.
            std::string created = isoTimestamp(kFirstSessionMillis);
            insertRepo({repoId, projects[p].name, projects[p].path,
                        "git@github.com:example/" + projects[p].name + ".git", created});
            for (int w = 0; w < 3; ++w) {
                workspaceIds.push_back(random.uuid());
                insertWorkspace({workspaceIds.back(), repoId,
                                 std::string(kCities[random.below(kCities.size())]),
                                 "dev/" + text.identifier(), std::string_view("ready"), created});
            }
        }
        // One session per planned size, in plan order.
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // `now` starts at the session start and only moves forward as messages are added.
            std::int64_t start = planSessionStart(random), now = start;
            std::string id = random.uuid();
            std::string title;
            std::uint64_t bytes = 0;
            // Counts each message as its full text, plus its preview capped at 500, plus 120; a
            // 2000-character answer counts 2000 + 500 + 120 = 2620. The content column gets a
            // preview truncated to 500, full_message the whole text, sent_at and created_at the
            // same time, and cancelled_at NULL.
            auto message = [&](const char* role, const std::string& full) {
                bytes += full.size() + std::min<std::size_t>(full.size(), 500) + 120;
                insertMessage({random.uuid(), id, std::string_view(role), SyntheticText::truncated(full, 500),
                               full, isoTimestamp(now), isoTimestamp(now),
                               std::string_view("claude-sonnet-4-5"), SqlValue()});
            };
            // A do-while, so every session has at least one user prompt even when its planned size
            // is below one message.
            do {
                now += random.between(20000, 900000);
                std::string prompt = text.prompt();
                // Only the first prompt sets the title: one time in five it is "Untitled",
                // otherwise the prompt truncated to 50.
                if (title.empty())
                    title = random.chance(0.2) ? "Untitled" : SyntheticText::truncated(prompt, 50);
                message("user", prompt);
                auto steps = static_cast<int>(random.logNormal(2, 0.8, 1, 20));
                // Stops answering as soon as the byte count reaches the target, so the last turn
                // may have fewer answers than `steps`.
                for (int s = 0; s < steps && bytes < sizes[i]; ++s) {
                    now += random.between(1000, 60000);
                    // Answer sizes go through fitSize with the bytes counted so far and the
                    // session's target.
                    std::string answer =
                        text.prose(fitSize(random.logNormal(600, 1.0, 40, 8000), bytes, sizes[i]));
                    // Half of the answers get a fenced block of tool output appended.
                    if (random.chance(0.5)) {
                        answer += "\n\n```\n" +
                                  text.toolOutput(
                                      fitSize(random.logNormal(1000, 1.2, 40, 20000), bytes, sizes[i])) +
                                  "\n```";
                    }
                    message("assistant", answer);
                }
            } while (bytes < sizes[i]);
            // The session row is inserted after its messages because its title and last time are
            // known only then; the chance result cast to int64 stores 1 for the 5% of hidden
            // sessions and 0 otherwise.
            insertSession({id, workspaceIds[random.below(workspaceIds.size())], title, random.uuid(),
                           std::string_view("sonnet"), std::string_view("default"),
                           std::int64_t{random.chance(0.05)}, std::string_view("idle"), isoTimestamp(start),
                           isoTimestamp(now)});
            latest = std::max(latest, now);
        }
    }
    // close commits the one open transaction, stamps the file with `latest` and returns the file's
    // size.
    report.bytes = file.close(latest);
    report.files = 1;
    report.conversations = sizes.size();
    return report;
}

}  // namespace tolva::bench
