// Runs the built `tolva` executable on a temporary home holding a small Claude Code store, the way
// an agent calls it, and reads every output as JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Json.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TolvaCommandTests/TolvaProcess.h"

namespace tolva {
namespace {

using testing::CommandRun;
using testing::runCommand;

std::string transcriptLine(const char* type, const char* uuid, const char* parent, const char* timestamp,
                           const std::string& message) {
    return std::string(R"({"type":")") + type + R"(","uuid":")" + uuid + R"(","parentUuid":)" + parent +
           R"(,"sessionId":"5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01","cwd":"/work/shop","isSidechain":false,)"
           R"("timestamp":")" +
           timestamp + R"(","message":)" + message + "}\n";
}

class TolvaCommandTests : public ::testing::Test {
protected:
    void SetUp() override {
        home.write(
            ".claude/projects/-work-shop/5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01.jsonl",
            transcriptLine("user", "u1", "null", "2025-11-13T08:50:01.000Z",
                           R"({"role":"user","content":"Why is the checkout cache always cold?"})") +
                transcriptLine("assistant", "a1", R"("u1")", "2025-11-13T08:50:09.000Z",
                               R"({"role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text",)"
                               R"("text":"The cache key includes the build time."}],)"
                               R"("usage":{"input_tokens":120,"output_tokens":30}})"));
    }

    // The parsed envelope of a call that must succeed.
    Json succeed(const std::vector<std::string>& words) {
        const CommandRun run = runCommand(home.string(), words);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.output.ends_with("}\n")) << run.output;
        const auto envelope = parseJsonDocument(run.output);
        EXPECT_TRUE(envelope) << run.output;
        if (!envelope) return Json::object();
        EXPECT_EQ((*envelope)["ok"], true) << run.output;
        return *envelope;
    }

    testing::TemporaryDirectory home;
};

TEST_F(TolvaCommandTests, AnAgentSessionOnAClaudeCodeHome) {
    const Json sync = succeed({"sync"});
    EXPECT_EQ(sync["command"], "sync");
    ASSERT_EQ(sync["data"]["installation_count"], 1) << sync.dump();
    EXPECT_EQ(sync["data"]["installations"][0]["kind"], "claude");

    const Json list = succeed({"list", "conversations", "--limit", "20"});
    ASSERT_EQ(list["data"]["count"], 1) << list.dump();
    const std::string id = list["data"]["items"][0].value("id", "");
    EXPECT_EQ(id, "claude:5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01");

    const Json get = succeed({"get", "conversation", id});
    EXPECT_EQ(get["filters"]["conversation"], Json{id});
    EXPECT_NE(get["data"].dump().find("cache key includes the build time"), std::string::npos) << get.dump();

    const Json search = succeed({"search", "messages", "--text", "checkout"});
    EXPECT_EQ(search["data"]["count"], 1) << search.dump();

    const Json breakdown =
        succeed({"analyze", "breakdown", "--by", "model", "--metric", "conversation_count"});
    EXPECT_NE(breakdown["data"].dump().find("claude-sonnet-4-5"), std::string::npos) << breakdown.dump();
    succeed({"analyze", "trend", "--metric", "total_tokens", "--bucket", "week", "--sync"});
    EXPECT_EQ(succeed({"analyze", "usage"})["command"], "analyze usage");

    const CommandRun failure = runCommand(home.string(), {"list", "messages"});
    EXPECT_EQ(failure.exitCode, 1);
    const auto envelope = parseJsonDocument(failure.output);
    ASSERT_TRUE(envelope) << failure.output;
    EXPECT_EQ((*envelope)["ok"], false);

    // The library lies in the temporary home's data folder; nothing Mac-shaped is made.
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".local/share/tolva/library.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
}

// A home that kept its library in the Mac-shaped folder goes on using it there; a link in place of
// the library's folder is refused wherever it lies.
TEST_F(TolvaCommandTests, AMacShapedLibraryIsUsedInPlaceAndALinkedFolderRefused) {
    const std::filesystem::path mac = home.path() / "Library/Application Support/Tolva";
    home.write("Library/Application Support/Tolva/settings.json", "{}");
    EXPECT_EQ(succeed({"sync"})["data"]["installation_count"], 1);
    EXPECT_TRUE(std::filesystem::exists(mac / "library.sqlite"));

    std::filesystem::remove(mac / "settings.json");  // the library alone keeps the folder in use
    EXPECT_EQ(succeed({"list", "conversations"})["data"]["count"], 1);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".local/share/tolva"));

    testing::TemporaryDirectory fresh, elsewhere;
    std::filesystem::create_directories(fresh.path() / ".local/share");
    std::filesystem::create_directory_symlink(elsewhere.path(), fresh.path() / ".local/share/tolva");
    const CommandRun linked = runCommand(fresh.string(), {"sync"});
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_NE(linked.output.find("is a symbolic link"), std::string::npos) << linked.output;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// An entry in the library's way: a folder where its -wal, -shm or -journal file goes, or a link at
// the journal. The sync names its path and cause, the first sync as a later one, and the first one
// leaves nothing of its import behind; once the entry is gone the sync succeeds.
TEST_F(TolvaCommandTests, AnEntryInTheLibrarysWayIsNamedWithItsCause) {
    const std::filesystem::path folder = home.path() / ".local/share/tolva";
    const std::string folderCause = "\u201d is a folder where a file of Tolva\u2019s library belongs";
    const std::string linkCause = "\u201d is a symbolic link; Tolva does not follow links to its library.";
    struct Case {
        const char* suffix;
        bool link;  // to nowhere, else a folder
    };
    for (const Case c :
         {Case{"-wal", false}, Case{"-shm", false}, Case{"-journal", false}, Case{"-journal", true}}) {
        for (bool first : {true, false}) {
            SCOPED_TRACE(std::string(c.suffix) + (c.link ? " link" : " folder") +
                         (first ? ", first sync" : ""));
            std::filesystem::remove_all(folder);
            if (!first) succeed({"sync"});
            const std::filesystem::path entry = folder / ("library.sqlite" + std::string(c.suffix));
            std::filesystem::create_directories(folder);
            std::filesystem::remove(entry);
            if (c.link) {
                std::filesystem::create_symlink(folder / "nowhere", entry);
            } else {
                std::filesystem::create_directory(entry);
            }

            const CommandRun blocked = runCommand(home.string(), {"sync"});
            EXPECT_EQ(blocked.exitCode, 1);
            const auto envelope = parseJsonDocument(blocked.output);
            ASSERT_TRUE(envelope) << blocked.output;
            const std::string error = (*envelope)["error"].get<std::string>();
            EXPECT_NE(error.find("\u201c" + entry.string() + (c.link ? linkCause : folderCause)),
                      std::string::npos)
                << error;
            if (first) {
                std::vector<std::string> left;
                for (const auto& found : std::filesystem::directory_iterator(folder))
                    left.push_back(found.path().filename().string());
                EXPECT_EQ(left, std::vector<std::string>{entry.filename().string()});
            }
            std::filesystem::remove(entry);
            EXPECT_EQ(succeed({"sync"})["data"]["installation_count"], 1);
        }
    }
}

TEST_F(TolvaCommandTests, InstructionsNeedNoLibrary) {
    const CommandRun run = runCommand(home.string(), {"instructions", "--format", "text"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.size(), 1013u);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
}

}  // namespace
}  // namespace tolva
