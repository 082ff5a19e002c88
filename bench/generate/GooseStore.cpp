// Goose's store: ~/.local/share/goose/sessions.db with a sessions table (name, working folder,
// provider, model, ISO 8601 dates, token totals) and a messages table whose content column holds
// each message's content blocks as JSON (text, tool requests, tool responses).
#include <string_view>

#include "DatabaseFile.h"
#include "JsonText.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

constexpr std::string_view kSchema = R"(
CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '',
    working_dir TEXT NOT NULL, provider TEXT, model TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
    total_tokens INTEGER, input_tokens INTEGER, output_tokens INTEGER);
CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, message_id TEXT, session_id TEXT NOT NULL,
    role TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL, tokens INTEGER);
CREATE INDEX idx_messages_session ON messages (session_id);
)";

std::string textContent(const std::string& text) {
    JsonText j;
    j.beginArray().beginObject().field("type", "text").field("text", text).endObject().endArray();
    return j.take();
}

}  // namespace

StoreReport writeGooseStore(const StoreContext& context) {
    StoreReport report("goose");
    const auto& projects = *context.projects;
    // All planning draws from one generator forked under the name "plan", and the text source is
    // built over that same generator.
    SyntheticRandom random = context.random.fork("plan");
    SyntheticText text(random);
    // Holds one target size in bytes per session. The vector's length is the number of sessions
    // written, and each session below keeps adding turns until its byte count reaches its entry.
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 40000, 1.2, 1500, 4e6, 0, 0);
    DatabaseFile file(context.home / ".local" / "share" / "goose" / "sessions.db", kSchema, true);
    // Tracks the latest session end over all sessions, starting from kFirstSessionMillis. This is
    // the value file.close receives.
    std::int64_t latest = kFirstSessionMillis;
    {
        // These prepared inserts live inside the block, which ends their lifetimes before
        // file.close runs.
        DatabaseFile::Insert insertSession =
            file.prepare("INSERT INTO sessions VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        DatabaseFile::Insert insertMessage = file.prepare(
            "INSERT INTO messages (message_id, session_id, role, content, created_at, tokens) VALUES "
            "(?,?,?,?,?,?)");
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::int64_t start = planSessionStart(random), now = start;
            // The session id is the first ten characters of the start's plain timestamp, an
            // underscore, then the 1-based index. For example, loop index 0 gives the suffix "_1".
            std::string id = plainTimestamp(start).substr(0, 10) + "_" + std::to_string(i + 1);
            const SyntheticProject& project = projects[planProject(random, projects.size())];
            std::uint64_t bytes = 0;
            std::int64_t tokens = 0;
            std::string name;
            // Inserts one message at the current clock. A random token use between 10 and 4000 is
            // added to the session total, and the content length plus 64 counts toward the size
            // target. created_at is stored in seconds: now = 1700000123456 ms gives 1700000123.
            auto message = [&](const char* role, const std::string& content) {
                std::int64_t used = random.between(10, 4000);
                tokens += used;
                bytes += content.size() + 64;
                insertMessage(
                    {"msg_" + text.alphanumeric(20), id, std::string_view(role), content, now / 1000, used});
            };
            // This is a do-while, so every session gets at least one full turn even when its
            // target is zero.
            do {
                now += random.between(20000, 900000);
                std::string prompt = text.prompt();
                // The session's name is its first prompt, cut by truncated to 50.
                if (name.empty()) name = SyntheticText::truncated(prompt, 50);
                message("user", textContent(prompt));
                auto rounds = static_cast<int>(random.logNormal(3, 0.8, 0, 30));
                // Each round is an assistant shell tool request followed by its response under the
                // user role, linked by the same callId. Rounds stop early once the session reaches
                // its target.
                for (int r = 0; r < rounds && bytes < sizes[i]; ++r) {
                    now += random.between(1000, 30000);
                    std::string callId = "toolu_01" + text.alphanumeric(22);
                    JsonText request;
                    request.beginArray().beginObject().field("type", "toolRequest").field("id", callId);
                    request.key("toolCall")
                        .beginObject()
                        .field("status", "success")
                        .key("value")
                        .beginObject();
                    request.field("name", "developer__shell").key("arguments").beginObject();
                    request.field("command", text.shellCommand())
                        .endObject()
                        .endObject()
                        .endObject()
                        .endObject()
                        .endArray();
                    message("assistant", request.take());
                    JsonText response;
                    response.beginArray().beginObject().field("type", "toolResponse").field("id", callId);
                    response.key("toolResult")
                        .beginObject()
                        .field("status", "success")
                        .key("value")
                        .beginArray();
                    response.beginObject().field("type", "text");
                    // The output length is sampled, then passed to fitSize together with the bytes
                    // so far and this session's target.
                    response.field("text", text.toolOutput(fitSize(random.logNormal(1200, 1.4, 10, 40000),
                                                                   bytes, sizes[i])));
                    response.endObject().endArray().endObject().endObject().endArray();
                    message("user", response.take());
                }
                // Every turn ends with a plain assistant text reply, also sized through fitSize.
                now += random.between(1000, 30000);
                message(
                    "assistant",
                    textContent(text.prose(fitSize(random.logNormal(600, 1.0, 40, 8000), bytes, sizes[i]))));
            } while (bytes < sizes[i]);
            // The session row is written after its messages, once its end time and token total are
            // known. Input and output split the total 9:1 by integer division, so 1005 gives 904
            // and 100, which sum to one less than the total.
            insertSession({id, name, std::string(), project.path, std::string_view("anthropic"),
                           std::string_view("claude-sonnet-4-5"), isoTimestamp(start), isoTimestamp(now),
                           tokens, tokens * 9 / 10, tokens / 10});
            latest = std::max(latest, now);
        }
    }
    report.bytes = file.close(latest);
    report.files = 1;
    report.conversations = sizes.size();
    return report;
}

}  // namespace tolva::bench
