// Gemini CLI's store: ~/.gemini/tmp/<project hash>/chats/session-<start>-<8 hex>.json, one whole
// JSON object per session indented by two spaces (the file is rewritten after every message), and
// logs.json beside chats/ listing the user's prompts.
#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "JsonText.h"
#include "OutputFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kModels = {"gemini-2.5-pro", "gemini-2.5-flash",
                                                     "gemini-3-pro-preview"};
constexpr std::array<std::string_view, 5> kTools = {"read_file", "run_shell_command", "search_file_content",
                                                    "replace", "list_directory"};

struct Prompt {
    std::string sessionId;
    int messageId;
    std::string text;
    std::int64_t millis;
};

struct SessionResult {
    std::uint64_t bytes = 0;
    std::vector<Prompt> prompts;
    std::int64_t lastMillis = 0;
};

class ChatFile {
public:
    ChatFile(SyntheticRandom random, std::string sessionId, std::string projectHash, std::int64_t startMillis)
        : random_(random),
          text_(random_),
          sessionId_(std::move(sessionId)),
          projectHash_(std::move(projectHash)),
          nowMillis_(startMillis),
          startMillis_(startMillis),
          json_(true) {}

    SessionResult write(const fs::path& path, std::uint64_t targetBytes) {
        SessionResult result;
        target_ = targetBytes;
        json_.beginObject().field("sessionId", sessionId_).field("projectHash", projectHash_);
        json_.field("startTime", isoTimestamp(startMillis_));
        // lastUpdated is known only at the end; a fixed-width placeholder is replaced then.
        std::string placeholder = isoTimestamp(startMillis_);
        json_.field("lastUpdated", placeholder).key("messages").beginArray();
        do {
            writeTurn(result);
        } while (json_.text().size() < targetBytes);
        json_.endArray().endObject();
        std::string content = json_.take();
        std::string last = isoTimestamp(nowMillis_);
        auto at = content.find("\"lastUpdated\": \"" + placeholder);
        if (at != std::string::npos) content.replace(at + 16, placeholder.size(), last);
        result.bytes = OutputFile::writeWhole(path, content, nowMillis_);
        result.lastMillis = nowMillis_;
        return result;
    }

private:
    std::size_t fit(double sampled) const { return fitSize(sampled, json_.text().size(), target_); }

    void writeTurn(SessionResult& result) {
        nowMillis_ += random_.between(20000, 900000);
        std::string prompt = text_.prompt();
        result.prompts.push_back({sessionId_, static_cast<int>(result.prompts.size()), prompt, nowMillis_});
        json_.beginObject().field("id", random_.uuid()).field("timestamp", isoTimestamp(nowMillis_));
        json_.field("type", "user").field("content", prompt).endObject();

        auto steps = static_cast<int>(random_.logNormal(3, 0.8, 1, 30));
        for (int i = 0; i < steps; ++i) {
            nowMillis_ += random_.between(1000, 40000);
            bool last = i + 1 == steps || json_.text().size() >= target_;
            json_.beginObject().field("id", random_.uuid()).field("timestamp", isoTimestamp(nowMillis_));
            json_.field("type", "gemini");
            json_.field("content", last ? text_.prose(fit(random_.logNormal(700, 1.0, 40, 10000))) : "");
            writeThoughts();
            writeTokens();
            json_.field("model", kModels[random_.below(kModels.size())]);
            if (!last) writeToolCall();
            json_.endObject();
            if (last) break;
        }
        if (random_.chance(0.05)) {
            json_.beginObject().field("id", random_.uuid()).field("timestamp", isoTimestamp(nowMillis_));
            json_.field("type", random_.chance(0.5) ? "info" : "error")
                .field("content", text_.title())
                .endObject();
        }
    }

    void writeThoughts() {
        json_.key("thoughts").beginArray();
        auto count = random_.between(0, 3);
        for (std::int64_t i = 0; i < count; ++i) {
            json_.beginObject().field("subject", text_.title());
            json_.field("description", text_.reasoning(fit(random_.logNormal(400, 0.7, 40, 4000))));
            json_.field("timestamp", isoTimestamp(nowMillis_ - 500)).endObject();
        }
        json_.endArray();
    }

    void writeTokens() {
        std::int64_t input = random_.between(2000, 80000), output = random_.between(10, 3000);
        std::int64_t thoughts = random_.between(0, 1500);
        json_.key("tokens")
            .beginObject()
            .field("input", input)
            .field("output", output)
            .field("cached", input / 2);
        json_.field("thoughts", thoughts)
            .field("tool", 0)
            .field("total", input + output + thoughts)
            .endObject();
    }

    void writeToolCall() {
        std::string name(kTools[random_.below(kTools.size())]);
        std::string id = name + "-" + std::to_string(nowMillis_) + "-" + random_.hex(14);
        std::string output = text_.toolOutput(fit(random_.logNormal(1500, 1.4, 20, 60000)));
        json_.key("toolCalls").beginArray().beginObject().field("id", id).field("name", name);
        json_.key("args").beginObject();
        if (name == "run_shell_command") {
            json_.field("command", text_.shellCommand());
        } else {
            json_.field("file_path", text_.relativePath());
        }
        json_.endObject().key("result").beginArray().beginObject().key("functionResponse").beginObject();
        json_.field("id", id)
            .field("name", name)
            .key("response")
            .beginObject()
            .field("output", output)
            .endObject();
        json_.endObject().endObject().endArray();
        json_.field("status", "success")
            .field("timestamp", isoTimestamp(nowMillis_))
            .field("displayName", name);
        json_.field("description",
                    "Reads and returns the content of a specified file, or runs the given command and "
                    "returns its output.");
        json_.field("renderOutputAsMarkdown", true).endObject().endArray();
    }

    SyntheticRandom random_;
    SyntheticText text_;
    std::string sessionId_, projectHash_;
    std::int64_t nowMillis_, startMillis_;
    JsonText json_;
    std::uint64_t target_ = 0;
};

std::uint64_t writeLogs(const fs::path& path, std::vector<Prompt>& prompts) {
    std::sort(prompts.begin(), prompts.end(), [](const Prompt& a, const Prompt& b) {
        return a.millis != b.millis ? a.millis < b.millis : a.sessionId < b.sessionId;
    });
    JsonText j(true);
    j.beginArray();
    for (const auto& prompt : prompts) {
        j.beginObject()
            .field("sessionId", prompt.sessionId)
            .field("messageId", prompt.messageId)
            .field("type", "user");
        j.field("message", prompt.text).field("timestamp", isoTimestamp(prompt.millis)).endObject();
    }
    j.endArray();
    return OutputFile::writeWhole(path, j.text(),
                                  prompts.empty() ? kFirstSessionMillis : prompts.back().millis);
}

}  // namespace

StoreReport writeGeminiStore(const StoreContext& context) {
    StoreReport report("gemini");
    fs::path tmp = context.home / ".gemini" / "tmp";
    SyntheticRandom random = context.random.fork("plan");
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 30000, 1.2, 800, 4e6, 1, 0.05);
    struct Plan {
        std::size_t project;
        std::string sessionId;
        std::int64_t start;
        fs::path path;
    };
    std::vector<std::string> hashes;
    for (const auto& project : *context.projects) hashes.push_back(context.random.fork(project.path).hex(64));
    std::vector<Plan> plans;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Plan plan{planProject(random, hashes.size()), random.uuid(), planSessionStart(random), {}};
        std::string name = "session-" + fileNameTimestamp(plan.start).substr(0, 16) + "-" +
                           plan.sessionId.substr(0, 8) + ".json";
        plan.path = tmp / hashes[plan.project] / "chats" / name;
        plans.push_back(std::move(plan));
    }
    std::vector<SessionResult> results(plans.size());
    parallelFor(plans.size(), context.workers, [&](std::size_t i) {
        ChatFile chat(context.random.fork(i), plans[i].sessionId, hashes[plans[i].project], plans[i].start);
        results[i] = chat.write(plans[i].path, sizes[i]);
    });
    std::map<std::size_t, std::vector<Prompt>> promptsByProject;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        report.bytes += results[i].bytes;
        auto& prompts = promptsByProject[plans[i].project];
        prompts.insert(prompts.end(), results[i].prompts.begin(), results[i].prompts.end());
    }
    report.files = plans.size();
    report.conversations = plans.size();
    for (auto& [project, prompts] : promptsByProject) {
        report.bytes += writeLogs(tmp / hashes[project] / "logs.json", prompts);
        report.files += 1;
    }
    return report;
}

}  // namespace tolva::bench
