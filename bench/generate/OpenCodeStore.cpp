// OpenCode's store: ~/.local/share/opencode/opencode.db with tables project, session, message and
// part. A message's and a part's content is JSON text in their "data" column: a message carries
// its role, model, token counts and finish reason; its parts are text, reasoning, tool calls with
// their (often long) output, and the step-start and step-finish markers around each model step.
#include <string_view>

#include "DatabaseFile.h"
#include "JsonText.h"
#include "StoreWriters.h"
#include "SyntheticText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// The message and part tables both keep their payload as JSON text in data. part carries
// session_id beside message_id, and every owner column has its own index.
constexpr std::string_view kSchema = R"(
CREATE TABLE project (id TEXT PRIMARY KEY, worktree TEXT NOT NULL, vcs TEXT, name TEXT,
    time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL);
CREATE TABLE session (id TEXT PRIMARY KEY, project_id TEXT NOT NULL, parent_id TEXT, slug TEXT NOT NULL,
    directory TEXT NOT NULL, title TEXT NOT NULL, version TEXT NOT NULL, share_url TEXT,
    summary_additions INTEGER, summary_deletions INTEGER, summary_files INTEGER, workspace_id TEXT,
    time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL, time_compacting INTEGER, time_archived INTEGER);
CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, time_created INTEGER NOT NULL,
    time_updated INTEGER NOT NULL, data TEXT NOT NULL);
CREATE TABLE part (id TEXT PRIMARY KEY, message_id TEXT NOT NULL, session_id TEXT NOT NULL,
    time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL);
CREATE INDEX session_project_idx ON session (project_id);
CREATE INDEX message_session_idx ON message (session_id);
CREATE INDEX part_message_idx ON part (message_id);
CREATE INDEX part_session_idx ON part (session_id);
)";

// One message or part row as built in memory and written later. millis fills both the created and
// updated columns.
struct Row {
    std::string id;
    std::string ownerId;  // the session of a message, the message of a part
    std::int64_t millis;
    std::string data;
};

// A session is planned serially and then filled by one SessionBuilder. bytes is the running size
// estimate compared with the target. project indexes both the project list and projectIds.
struct Session {
    std::string id;
    std::size_t project = 0;
    std::string parentId;
    std::string title;
    std::int64_t created = 0, updated = 0;
    std::vector<Row> messages;
    std::vector<Row> parts;
    std::uint64_t bytes = 0;
};

// OpenCode's ids: a prefix, then hexadecimal time and random letters, so they sort by creation.
std::string sortableId(SyntheticText& text, std::string_view prefix, std::int64_t millis) {
    // Emits twelve hex digits for shifts 44 down to 0, which is the low 48 bits of millis, most
    // significant first. Ids with the same prefix therefore compare in time order. For example,
    // millis 255 with prefix "ses" gives "ses_0000000000ff" followed by 14 alphanumerics.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(prefix);
    id += '_';
    for (int shift = 44; shift >= 0; shift -= 4) id += kHex[(millis >> shift) & 15];
    id += text.alphanumeric(14);
    return id;
}

// Fills one Session with turns until its size estimate reaches the target. It owns its copy of the
// generator and its text source. It advances one clock, nowMillis_, which stamps every row and
// every id it makes.
class SessionBuilder {
public:
    SessionBuilder(SyntheticRandom random, Session& session, const SyntheticProject& project)
        : random_(random),
          text_(random_),
          session_(session),
          project_(project),
          nowMillis_(session.created) {}

    // This is a do-while, so a session has at least one turn. updated is the clock after the last
    // row was added.
    void build(std::uint64_t targetBytes) {
        target_ = targetBytes;
        do {
            turn();
        } while (session_.bytes < targetBytes);
        session_.updated = nowMillis_;
    }

private:
    std::size_t fit(double sampled) const { return fitSize(sampled, session_.bytes, target_); }

    std::string newId(std::string_view prefix) { return sortableId(text_, prefix, nowMillis_); }

    // Every row passes through here. It adds the data, id and owner lengths plus 24 to the
    // session's size estimate and stamps the row with the current clock.
    void add(std::vector<Row>& rows, std::string id, std::string owner, std::string data) {
        session_.bytes += data.size() + id.size() + owner.size() + 24;
        rows.push_back({std::move(id), std::move(owner), nowMillis_, std::move(data)});
    }

    // Each part gets a fresh "prt" id taken at the current clock. take() moves the text out of
    // part.
    void addPart(const std::string& messageId, JsonText& part) {
        add(session_.parts, newId("prt"), messageId, part.take());
    }

    // A turn is a user message with one text part, followed by model steps. Every one of those
    // assistant messages names that user message as its parent.
    void turn() {
        nowMillis_ += random_.between(20000, 900000);
        std::string prompt = text_.prompt();
        if (session_.title.empty()) session_.title = SyntheticText::truncated(prompt, 60);
        std::string userId = newId("msg");
        JsonText user;
        user.beginObject()
            .field("role", "user")
            .key("time")
            .beginObject()
            .field("created", nowMillis_)
            .endObject();
        user.field("agent", "build").key("model").beginObject().field("providerID", "anthropic");
        user.field("modelID", "claude-sonnet-4-5").endObject().endObject();
        add(session_.messages, userId, session_.id, user.take());
        JsonText text;
        text.beginObject().field("type", "text").field("text", prompt).endObject();
        addPart(userId, text);

        // The loop ends after the step marked last.
        auto steps = static_cast<int>(random_.logNormal(3, 0.8, 1, 40));
        for (int i = 0; i < steps; ++i) {
            // A step is last when it is the final sampled step or when the target is already
            // reached. A last step finishes with "stop".
            bool last = i + 1 == steps || session_.bytes >= target_;
            step(userId, last);
            if (last) break;
        }
    }

    // Writes one assistant message and its parts, after advancing the clock by 1 to 30 seconds.
    // Parts come in this order: step-start, optional reasoning, optional text, tool calls,
    // step-finish.
    void step(const std::string& parentId, bool last) {
        nowMillis_ += random_.between(1000, 30000);
        std::string messageId = newId("msg");
        // Token counts are sampled once and reused in both the message and its step-finish part.
        std::int64_t input = random_.between(2000, 60000), output = random_.between(10, 4000);
        JsonText message;
        message.beginObject()
            .field("role", "assistant")
            .key("time")
            .beginObject()
            .field("created", nowMillis_);
        message.field("completed", nowMillis_ + random_.between(500, 20000))
            .endObject()
            .field("parentID", parentId);
        message.field("modelID", "claude-sonnet-4-5").field("providerID", "anthropic").field("mode", "build");
        message.field("agent", "build")
            .key("path")
            .beginObject()
            .field("cwd", project_.path)
            .field("root", project_.path);
        // cost goes through raw so it is written as a JSON number rather than a string; a draw of
        // 457 gives 0.0457.
        message.endObject().key("cost").raw("0.0" + std::to_string(random_.between(100, 999)));
        message.key("tokens")
            .beginObject()
            .field("input", input)
            .field("output", output)
            .field("reasoning", 0);
        // Cache counts are derived from input; for example, input 2000 gives read 16000 and write
        // 500.
        message.key("cache")
            .beginObject()
            .field("read", input * 8)
            .field("write", input / 4)
            .endObject()
            .endObject();
        message.field("finish", last ? "stop" : "tool-calls").endObject();
        add(session_.messages, messageId, session_.id, message.take());

        JsonText start;
        start.beginObject().field("type", "step-start").field("snapshot", random_.hex(40)).endObject();
        addPart(messageId, start);
        // Reasoning appears in about half of the steps. Text appears in every last step and about
        // 30% of the others, with a larger sampled size for the final answer.
        if (random_.chance(0.5)) {
            JsonText reasoning;
            reasoning.beginObject().field("type", "reasoning");
            reasoning.field("text", text_.reasoning(fit(random_.logNormal(500, 0.9, 40, 8000))));
            reasoning.key("time")
                .beginObject()
                .field("start", nowMillis_)
                .field("end", nowMillis_ + 900)
                .endObject();
            reasoning.endObject();
            addPart(messageId, reasoning);
        }
        if (last || random_.chance(0.3)) {
            JsonText text;
            text.beginObject().field("type", "text");
            text.field("text", text_.prose(fit(random_.logNormal(last ? 700 : 150, 1.0, 20, 10000))));
            text.key("time")
                .beginObject()
                .field("start", nowMillis_)
                .field("end", nowMillis_ + 1500)
                .endObject()
                .endObject();
            addPart(messageId, text);
        }
        // Only non-final steps carry tool calls, one to three of them, matching their "tool-calls"
        // finish reason.
        auto tools = last ? 0 : random_.between(1, 3);
        for (std::int64_t i = 0; i < tools; ++i) toolPart(messageId);
        JsonText finish;
        finish.beginObject().field("type", "step-finish").field("reason", last ? "stop" : "tool-calls");
        finish.field("snapshot", random_.hex(40)).key("tokens").beginObject().field("input", input);
        finish.field("output", output).endObject().endObject();
        addPart(messageId, finish);
    }

    // Writes either a shell call with sampled output or a file read whose output is a numbered
    // file. A read's path is the project folder joined with a relative path.
    void toolPart(const std::string& messageId) {
        bool shell = random_.chance(0.5);
        std::string output = shell ? text_.toolOutput(fit(random_.logNormal(1200, 1.4, 10, 60000)))
                                   : text_.numberedFile(fit(random_.logNormal(2500, 1.1, 100, 80000)));
        JsonText part;
        part.beginObject().field("type", "tool").field("callID", "toolu_01" + text_.alphanumeric(22));
        part.field("tool", shell ? "bash" : "read").key("state").beginObject().field("status", "completed");
        part.key("input").beginObject();
        if (shell) {
            part.field("command", text_.shellCommand()).field("description", text_.title());
        } else {
            part.field("filePath", project_.path + "/" + text_.relativePath());
        }
        part.endObject().field("output", output).field("title", text_.title());
        part.key("metadata").beginObject().field("truncated", false).endObject();
        part.key("time")
            .beginObject()
            .field("start", nowMillis_)
            .field("end", nowMillis_ + random_.between(20, 9000));
        part.endObject().endObject().endObject();
        addPart(messageId, part);
    }

    SyntheticRandom random_;
    SyntheticText text_;
    Session& session_;
    const SyntheticProject& project_;
    std::int64_t nowMillis_;
    std::uint64_t target_ = 0;
};

}  // namespace

StoreReport writeOpenCodeStore(const StoreContext& context) {
    StoreReport report("opencode");
    const auto& projects = *context.projects;
    SyntheticRandom random = context.random.fork("plan");
    SyntheticText planText(random);
    // Holds one target size per session; the number of entries is the number of sessions written.
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 60000, 1.3, 2000, 8e6, 1, 0.05);
    std::vector<std::string> projectIds;
    // Gives each project one random 40-hex id at the same index as in projects. Session rows and
    // project rows both use these ids.
    for (std::size_t i = 0; i < projects.size(); ++i) projectIds.push_back(random.hex(40));

    DatabaseFile file(context.home / ".local" / "share" / "opencode" / "opencode.db", kSchema, true);
    std::int64_t latest = kFirstSessionMillis;
    // Counts every part row written; the total is reported as OPENCODE_PARTS.
    std::uint64_t parts = 0;
    {
        DatabaseFile::Insert insertSession =
            file.prepare("INSERT INTO session VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        DatabaseFile::Insert insertMessage = file.prepare("INSERT INTO message VALUES (?,?,?,?,?)");
        DatabaseFile::Insert insertPart = file.prepare("INSERT INTO part VALUES (?,?,?,?,?,?)");
        std::vector<std::string> previousIds;

        // Sessions are built on all workers a batch at a time and written in order, so memory stays
        // bounded by one batch whatever the store's size.
        std::size_t batchSize = std::max<std::size_t>(8, context.workers * 4);
        // The batch size is four per worker but never below 8; for example, 3 workers give 12 and
        // 1 worker gives 8.
        for (std::size_t first = 0; first < sizes.size(); first += batchSize) {
            std::size_t count = std::min(batchSize, sizes.size() - first);
            std::vector<Session> batch(count);
            // Planning runs serially on the shared generator. A parent is drawn with 5% chance
            // from sessions already planned, including earlier batches. This happens before the
            // session's own id is added, so a session never names itself.
            for (std::size_t k = 0; k < count; ++k) {
                Session& session = batch[k];
                session.project = planProject(random, projects.size());
                session.created = planSessionStart(random);
                session.id = sortableId(planText, "ses", session.created);
                if (!previousIds.empty() && random.chance(0.05))
                    session.parentId = previousIds[random.below(previousIds.size())];
                previousIds.push_back(session.id);
            }
            // Each builder gets a generator forked by the session's overall index and writes only
            // its own batch entry, so workers share no mutable state.
            parallelFor(count, context.workers, [&](std::size_t k) {
                SessionBuilder builder(context.random.fork(first + k), batch[k], projects[batch[k].project]);
                builder.build(sizes[first + k]);
            });
            // Rows are written in batch order: each session row, then its messages, then its
            // parts. The parent is NULL when none was picked. The share, workspace, compaction and
            // archive columns are NULL and the summary counts are 0.
            for (const Session& session : batch) {
                SqlValue parent = session.parentId.empty() ? SqlValue() : SqlValue(session.parentId);
                insertSession({session.id, projectIds[session.project], parent, planText.identifier(),
                               projects[session.project].path, session.title, std::string_view("1.0.134"),
                               SqlValue(), std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, SqlValue(),
                               session.created, session.updated, SqlValue(), SqlValue()});
                for (const Row& row : session.messages) {
                    insertMessage({row.id, row.ownerId, row.millis, row.millis, row.data});
                }
                for (const Row& row : session.parts) {
                    insertPart({row.id, row.ownerId, session.id, row.millis, row.millis, row.data});
                }
                latest = std::max(latest, session.updated);
                parts += session.parts.size();
                report.conversations += 1;
            }
            // Commits once per batch.
            file.commit();
        }
        // Project rows are written last so their time_updated can be the latest session end over
        // the whole store.
        DatabaseFile::Insert insertProject = file.prepare("INSERT INTO project VALUES (?,?,?,?,?,?)");
        for (std::size_t i = 0; i < projects.size(); ++i) {
            insertProject({projectIds[i], projects[i].path, std::string_view("git"), projects[i].name,
                           kFirstSessionMillis, latest});
        }
    }
    report.bytes = file.close(latest);
    report.files = 1;
    report.facts.emplace_back("OPENCODE_PARTS", std::to_string(parts));
    return report;
}

}  // namespace tolva::bench
