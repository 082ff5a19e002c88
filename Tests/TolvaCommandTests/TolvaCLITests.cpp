/*
 * Runs TolvaCLI end to end in a temporary home, with scripted source adapters standing in for real
 * stores. The tests check the printed envelopes, the exit codes and the state of the library file
 * afterwards. Each test gets a fresh home and environment from the fixture. cliOverStores
 * registers one adapter that yields claudeStore conversations and one whose import throws. run
 * builds a new TolvaCLI for every call, so state passes between calls only through files under the
 * home. succeed and fail parse the output and check its exit code, and fail also checks the fixed
 * shape of the error envelope.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Persistence/TolvaDatabase.h"
#include "Platform/Calendar.h"
#include "Platform/Json.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TolvaCommand/Internal/TolvaCLI.h"
#include "TolvaCommand/Internal/TolvaCommandSchema.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;
using Texts = std::vector<std::string>;

// An adapter over a store the test describes: one installation under the home folder, and a
// batch built by `import` (which may throw, as an unreadable store does).
class ScriptedAdapter final : public ConversationSourceAdapter {
public:
    using Import = std::function<SourceImportBatch(const SourceInstallation&)>;
    // The import callback decides per test whether the store yields a batch or throws.
    ScriptedAdapter(SourceKind kind, std::string displayName, Import import)
        : kind_(kind), displayName_(std::move(displayName)), import_(std::move(import)) {}

    SourceKind kind() const override { return kind_; }

    // Always discovers exactly one installation and ignores the settings. For a kind whose raw
    // value is k and a home at /h, the root is "/h/k" and the id is "k:/h/k".
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot&, const AppRuntimeEnvironment& environment) const override {
        SourceInstallation installation;
        installation.kind = kind_;
        installation.rootPath = (environment.homeDirectory / std::string(rawValue(kind_))).string();
        installation.id = std::string(rawValue(kind_)) + ":" + installation.rootPath;
        installation.displayName = displayName_;
        return {installation};
    }

    // Whatever the callback throws propagates to the sync, which is how an unreadable store is
    // simulated.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext&) const override {
        return import_(installation);
    }

private:
    SourceKind kind_;
    std::string displayName_;
    Import import_;
};

// `count` Claude conversations "claude:c<i>", each a question and an answer, the newest first.
SourceImportBatch claudeStore(const SourceInstallation& installation, int count) {
    SourceImportBatch batch;
    batch.installation = installation;
    for (int i = 0; i < count; ++i) {
        const std::string id = "claude:c" + std::to_string(i);
        ConversationRecord conversation;
        conversation.stableID = id;
        conversation.installationID = installation.id;
        conversation.sourceKind = SourceKind::claude;
        conversation.sourceConversationID = "c" + std::to_string(i);
        conversation.title = "Conversation " + std::to_string(i);
        conversation.projectPath = "/work/app";
        conversation.createdAt = conversation.updatedAt = 1'740'000'000.0 - i * 60;
        conversation.messageCount = 2;
        batch.conversations.push_back(conversation);
        for (int ordinal = 0; ordinal < 2; ++ordinal) {
            MessageRecord message;
            message.stableID = id + ":message:" + std::to_string(ordinal);
            message.conversationID = id;
            message.role = ordinal == 0 ? ConversationRole::user : ConversationRole::assistant;
            message.text = ordinal == 0 ? "Why is the cache cold?" : "The cache key changes on every build.";
            message.createdAt = conversation.createdAt + ordinal;
            message.ordinal = ordinal;
            batch.messages.push_back(message);
        }
    }
    return batch;
}

class TolvaCLITests : public ::testing::Test {
protected:
    // The short busy timeout lets the busy-library test fail within a fraction of a second instead
    // of waiting. Settings come from the environment's own user defaults, so files written under
    // the home are seen.
    TolvaCLI cli(std::vector<std::shared_ptr<const ConversationSourceAdapter>> adapters) const {
        TolvaCLI::Options options;
        options.adapterRegistry = SourceAdapterRegistry(std::move(adapters));
        options.busyTimeout = 200ms;
        return TolvaCLI(environment, environment.standardUserDefaults(), std::move(options));
    }

    // A home with a Claude store of `conversations` conversations and a Codex store that cannot be read.
    TolvaCLI cliOverStores(int conversations) const {
        // Both adapters are discovered on every sync, but only the first yields data. Each sync
        // through this setup therefore carries exactly one import warning.
        return cli({std::make_shared<ScriptedAdapter>(SourceKind::claude, "Claude",
                                                      [conversations](const SourceInstallation& i) {
                                                          return claudeStore(i, conversations);
                                                      }),
                    std::make_shared<ScriptedAdapter>(SourceKind::codex, "Codex",
                                                      [](const SourceInstallation&) -> SourceImportBatch {
                                                          throw Error("The store is unreadable.");
                                                      })});
    }

    // A fresh CLI for every call means nothing in memory carries over between runs; only the
    // library and settings files do.
    TolvaCLIExecution run(const Words& words, int conversations = 3) const {
        return cliOverStores(conversations).run(words);
    }

    // The envelope of a successful call, parsed.
    Json succeed(const Words& words, int conversations = 3) const {
        // EXPECT rather than ASSERT lets the helper still return the parsed document, or an empty
        // object, so the test goes on to report further mismatches.
        const TolvaCLIExecution execution = run(words, conversations);
        EXPECT_EQ(execution.exitCode, 0) << execution.output;
        return parsed(execution.output);
    }

    // The "error" of a failed call, after checking the failure envelope around it.
    std::string fail(const Words& words, int conversations = 3) const {
        // Checks the failure envelope's fixed shape before handing back only the message.
        const TolvaCLIExecution execution = run(words, conversations);
        EXPECT_EQ(execution.exitCode, 1) << execution.output;
        const Json envelope = parsed(execution.output);
        EXPECT_EQ(envelope["ok"], false);
        EXPECT_EQ(envelope["command"], "error");
        EXPECT_EQ(envelope["synced"], false);
        EXPECT_EQ(envelope["filters"], Json::object());
        EXPECT_EQ(envelope["warnings"], Json::array());
        EXPECT_TRUE(envelope["data"].is_null());
        return envelope.value("error", "");
    }

    static Json parsed(const std::string& output) {
        // Output must end with exactly one newline after the closing brace.
        EXPECT_TRUE(output.ends_with("}\n") && !output.ends_with("\n\n")) << output;
        const auto document = parseJsonDocument(output);
        EXPECT_TRUE(document) << output;
        // A document that does not parse becomes an empty object, so the caller's lookups continue
        // after the failure is already recorded.
        return document.value_or(Json::object());
    }

    bool libraryExists() const { return std::filesystem::exists(environment.libraryFileURL()); }

    // home is declared before environment, and members are built in declaration order, so
    // environment is built from a directory that already exists.
    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
};

// The keys of the envelope's top level in the order printed.
Texts topLevelKeys(const std::string& output) {
    Texts keys;
    std::size_t line = 0;
    while ((line = output.find("\n  \"", line)) != std::string::npos) {
        // Skips the newline, the two spaces and the opening quote; "\n  \"ok\" : true" yields
        // "ok".
        line += 4;
        keys.push_back(output.substr(line, output.find('"', line) - line));
    }
    return keys;
}

// The filters object printed for a command run with no filter options.
const Json kEmptyFilters = {{"client", Json::array()}, {"conversation", Json::array()},
                            {"include_hidden", false}, {"installation", Json::array()},
                            {"model", Json::array()},  {"project", Json::array()},
                            {"since", nullptr},        {"skill", Json::array()},
                            {"tool", Json::array()},   {"until", nullptr}};

// With no words the CLI answers with the instructions envelope, whose data carries both the
// instruction text and the schema.
TEST_F(TolvaCLITests, NoWordsPrintTheInstructionsEnvelopeWithoutOpeningTheLibrary) {
    const TolvaCLIExecution execution = run({});
    EXPECT_EQ(execution.exitCode, 0);
    EXPECT_EQ(topLevelKeys(execution.output),
              (Texts{"command", "data", "filters", "ok", "synced", "warnings"}));
    const Json envelope = parsed(execution.output);
    EXPECT_EQ(envelope["command"], "instructions");
    EXPECT_EQ(envelope["synced"], false);
    EXPECT_EQ(envelope["filters"], kEmptyFilters);
    EXPECT_EQ(envelope["warnings"], Json::array());
    EXPECT_EQ(envelope["data"]["text"], TolvaCommandSchema::instructionText());
    EXPECT_EQ(envelope["data"]["schema"],
              *parseJsonDocument(JSONRendering::render(TolvaCommandSchema::schema(), false)));
    // The explicit command gives byte-identical output.
    EXPECT_EQ(run({"instructions"}), execution);
    // The data folder is never created, showing that the library was not opened.
    EXPECT_FALSE(std::filesystem::exists(environment.applicationSupportDirectory));
}

TEST_F(TolvaCLITests, InstructionsAsTextAreTheBareInstructionBytes) {
    const TolvaCLIExecution execution = run({"instructions", "--format", "text"});
    EXPECT_EQ(execution.exitCode, 0);
    // Text format prints the instruction text alone plus one newline, with no envelope around it.
    EXPECT_EQ(execution.output, std::string(TolvaCommandSchema::instructionText()) + "\n");
    // The pinned byte count makes any edit to the instruction text show up here.
    EXPECT_EQ(execution.output.size(), 1013u);
    EXPECT_TRUE(execution.output.starts_with(
        "Use `tolva` as a read-only analytics CLI over Tolva's local library.\n"));
    EXPECT_TRUE(execution.output.ends_with("You should do the reasoning yourself from its output.\n"));
}

TEST_F(TolvaCLITests, TextFormatChangesNothingButInstructions) {
    EXPECT_EQ(run({"schema", "--format", "text"}), run({"schema"}));
    EXPECT_EQ(run({"list", "clients", "--format", "text"}), run({"list", "clients"}));
    EXPECT_EQ(succeed({"schema"})["command"], "schema");
}

// A plain file at ".local" blocks creating any folder beneath it. Only commands that need the
// library fail, with a message that is not empty.
TEST_F(TolvaCLITests, InstructionsAndSchemaWorkWhereNoLibraryCanBeOpened) {
    // A file where the data folder should be.
    home.write(".local", "not a folder");
    EXPECT_EQ(run({"schema"}).exitCode, 0);
    EXPECT_EQ(run({"instructions"}).exitCode, 0);
    EXPECT_NE(fail({"list", "clients"}), "");
}

TEST_F(TolvaCLITests, SyncListsEveryInstallationAndReportsFailedImportsAsWarnings) {
    // Installations appear in the order the adapters were registered. The unreadable store turns
    // into a warning of the form "display name: error", and the sync still exits 0.
    const TolvaCLIExecution execution = run({"sync"});
    EXPECT_EQ(execution.exitCode, 0);
    const Json envelope = parsed(execution.output);
    EXPECT_EQ(envelope["command"], "sync");
    EXPECT_EQ(envelope["synced"], true);
    EXPECT_EQ(envelope["filters"], kEmptyFilters);
    EXPECT_EQ(envelope["warnings"], (Json{"Codex: The store is unreadable."}));
    const std::string home = this->home.string();
    EXPECT_EQ(envelope["data"],
              (Json{{"installation_count", 2},
                    {"installations",
                     {{{"display_name", "Claude"}, {"id", "claude:" + home + "/claude"}, {"kind", "claude"}},
                      {{"display_name", "Codex"}, {"id", "codex:" + home + "/codex"}, {"kind", "codex"}}}}}));
    // The conversations from the readable store were saved despite the other store's failure.
    EXPECT_EQ(succeed({"list", "conversations"})["data"]["count"], 3);
}

TEST_F(TolvaCLITests, ReadWithSyncSaysItSyncedAndKeepsImportFailuresToItself) {
    // A read with --sync reports synced as true but keeps import failures out of its warnings,
    // leaving only the truncation warning. The count reports all three matches while the limit of
    // 2 leaves a next cursor of 2.
    const Json envelope = succeed({"list", "conversations", "--sync", "--limit", "2"});
    EXPECT_EQ(envelope["command"], "list conversations");
    EXPECT_EQ(envelope["synced"], true);
    EXPECT_EQ(envelope["data"]["count"], 3);
    EXPECT_EQ(envelope["warnings"],
              (Json{"Results truncated. Re-run with --cursor 2 or a larger --limit to see more."}));
    // A later plain read has synced set to false.
    EXPECT_EQ(succeed({"list", "conversations"})["synced"], false);
}

// An adapter that finds nothing and notes the folder override the sync gave it.
class OverrideNotingAdapter final : public ConversationSourceAdapter {
public:
    // The shared pointer outlives the adapter, so the test can read what the sync passed in.
    explicit OverrideNotingAdapter(std::shared_ptr<std::optional<std::string>> noted)
        : noted_(std::move(noted)) {}
    SourceKind kind() const override { return SourceKind::gemini; }
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot& settings,
                                                          const AppRuntimeEnvironment&) const override {
        *noted_ = settings.rootOverride(SourceKind::gemini);
        return {};
    }
    SourceImportBatch importBatch(const SourceInstallation&, const SourceImportContext&) const override {
        return {};
    }

private:
    std::shared_ptr<std::optional<std::string>> noted_;
};

// A hand edit that leaves one value of the wrong type costs no other setting, and the command says so.
TEST_F(TolvaCLITests, ASettingsFileReadInPartIsAWarningOfEverySync) {
    // The settings file is written under the home at the path the environment reads. One key holds
    // a valid folder override and the other a value of the wrong type.
    home.write(std::filesystem::relative(environment.settingsFileURL, home.path()).string(),
               R"({"customRoots":{"gemini":"~/work/gemini"},"sidebarWidth":"wide"})");
    const std::string problem =
        "The settings file \u201c" + environment.settingsFileURL.string() +
        "\u201d has a value of the wrong type, so the setting \u201csidebarWidth\u201d "
        "keeps its default.";
    auto noted = std::make_shared<std::optional<std::string>>();
    const TolvaCLI tolva =
        cli({std::make_shared<OverrideNotingAdapter>(noted),
             std::make_shared<ScriptedAdapter>(SourceKind::codex, "Codex",
                                               [](const SourceInstallation&) -> SourceImportBatch {
                                                   throw Error("The store is unreadable.");
                                               })});

    const Json synced = parsed(tolva.run({"sync"}).output);
    // The settings warning comes before the import warning.
    EXPECT_EQ(synced["warnings"], (Json{problem, "Codex: The store is unreadable."}));
    EXPECT_EQ(*noted, "~/work/gemini") << "the folder override is used";
    // A read with --sync reads the settings again and repeats the warning, but it has no import
    // warnings of its own.
    EXPECT_EQ(parsed(tolva.run({"list", "conversations", "--sync"}).output)["warnings"], Json{problem});
    EXPECT_EQ(parsed(tolva.run({"list", "conversations"}).output)["warnings"], Json::array())
        << "a read without a sync reads no settings";
}

TEST_F(TolvaCLITests, ReadsWithoutALibraryAnswerEmptyAndCreateNothing) {
    // The read answers as an empty library would: a count of zero and no warnings.
    const Json envelope = succeed({"list", "conversations"});
    EXPECT_EQ(envelope["data"]["count"], 0);
    EXPECT_EQ(envelope["warnings"], Json::array());
    EXPECT_FALSE(libraryExists());
    EXPECT_FALSE(std::filesystem::exists(environment.applicationSupportDirectory));
}

TEST_F(TolvaCLITests, ReadsLeaveTheLibraryFileAsTheSyncLeftIt) {
    succeed({"sync"});
    // Concatenates the main file and its write-ahead log, each followed by '|'. A missing file
    // adds nothing before its separator, so a log appearing or vanishing still changes the result.
    const auto contents = [this] {
        std::string bytes;
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream file(environment.libraryFileURL().string() + suffix, std::ios::binary);
            bytes += std::string(std::istreambuf_iterator<char>(file), {}) + '|';
        }
        return bytes;
    };
    const std::string synced = contents();
    for (const Words& words :
         std::vector<Words>{{"list", "conversations"},
                            {"list", "messages", "--conversation", "claude:c1"},
                            {"get", "conversation", "claude:c1"},
                            {"search", "conversations", "--text", "cache"},
                            {"analyze", "breakdown", "--by", "client", "--metric", "message_count"},
                            {"analyze", "speed"}}) {
        // succeed already expects exit 0, so each read must also succeed.
        succeed(words);
    }
    EXPECT_EQ(contents(), synced);
}

TEST_F(TolvaCLITests, UsageInventoryLooksInTheHomeFolder) {
    // The skill file sits under the home folder, where the usage inventory is expected to look.
    home.write(".claude/skills/release-notes/SKILL.md",
               "---\nname: release-notes\ndescription: Draft notes\n---\n");
    const Json envelope = succeed({"analyze", "usage", "--sync", "--client", "claude"});
    EXPECT_EQ(envelope["command"], "analyze usage");
    EXPECT_EQ(envelope["synced"], true);
    EXPECT_EQ(envelope["filters"]["client"], Json{"claude"});
    // Only checks that the skill name appears somewhere in the data, not where.
    EXPECT_NE(envelope["data"].dump().find("release-notes"), std::string::npos) << envelope["data"].dump();
}

TEST_F(TolvaCLITests, FiltersShowWhatTheCommandRanWith) {
    const Json filters =
        succeed({"list", "conversations", "--client", "cursor,claude,codex", "--since",
                 "2025-02-28T10:00:00.000Z", "--tool", "b,a", "--include-hidden"})["filters"];
    // Clients are printed sorted, not in the order given.
    EXPECT_EQ(filters["client"], (Json{"claude", "codex", "cursor"}));
    EXPECT_EQ(filters["since"], "2025-02-28T10:00:00.000Z");
    EXPECT_TRUE(filters["until"].is_null());
    EXPECT_EQ(filters["tool"], (Json{"a", "b"}));
    EXPECT_EQ(filters["include_hidden"], true);
    EXPECT_EQ(succeed({"search", "messages", "--text", "cache", "--client",
                       "rooCode,claudeChats"})["filters"]["client"],
              (Json{"claudeChats", "rooCode"}));
    const Json until =
        succeed({"analyze", "trend", "--metric", "message_count", "--until", "2025-02-28"})["filters"];
    // A day-only until ends at 23:59:59 local time. At a -05:00 offset that is 04:59:59 UTC on the
    // next day.
    EXPECT_EQ(until["until"], "2025-03-01T04:59:59.000Z");
}

TEST_F(TolvaCLITests, GetShowsTheConversationIdAsItsOnlyFilter) {
    succeed({"sync"});
    // The sync runs first because each call starts a new CLI, and only the library file carries
    // the data.
    const Json conversation = succeed({"get", "conversation", "claude:c1"});
    EXPECT_EQ(conversation["command"], "get conversation");
    Json expected = kEmptyFilters;
    // Getting a conversation reports its id as the conversation filter. Getting a message leaves
    // every filter empty.
    expected["conversation"] = {"claude:c1"};
    EXPECT_EQ(conversation["filters"], expected);
    const Json message = succeed({"get", "message", "claude:c1:message:0"});
    EXPECT_EQ(message["command"], "get message");
    EXPECT_EQ(message["filters"], kEmptyFilters);
    EXPECT_EQ(fail({"get", "conversation", "nope"}), "Conversation not found: nope");
    EXPECT_EQ(fail({"get", "installation", "nope"}), "Installation not found: nope");
}

// since, until and --include-hidden do not count as narrowing filters. A client filter does, but
// it adds a warning that the result may be broad, while a conversation filter adds none.
TEST_F(TolvaCLITests, ListingMessagesNeedsANarrowingFilter) {
    const std::string rule =
        "Listing messages requires --conversation or another narrowing filter such as --client, "
        "--installation, "
        "--project, --model, --tool, or --skill.";
    EXPECT_EQ(fail({"list", "messages"}), rule);
    EXPECT_EQ(fail({"list", "messages", "--since", "2025-01-01", "--until", "now", "--include-hidden"}),
              rule);
    // The sync runs before the rule is applied: its data stays, yet the failure says nothing was synced.
    EXPECT_EQ(fail({"list", "messages", "--sync"}), rule);
    const Json narrowed = succeed({"list", "messages", "--client", "claude"});
    // Three conversations with two messages each give six.
    EXPECT_EQ(narrowed["data"]["count"], 6);
    EXPECT_EQ(narrowed["warnings"],
              (Json{"Listing messages without a conversation filter may return a broad result set."}));
    EXPECT_EQ(succeed({"list", "messages", "--conversation", "claude:c0"})["warnings"], Json::array());
}

TEST_F(TolvaCLITests, TruncationWarningNamesTheNextCursorUntilTheLastPage) {
    // 250 conversations with the default limit of 100 make three pages. The first two name the
    // next cursor ("100", then "200"), and the last holds 50 with a null cursor and no warning.
    succeed({"sync"}, 250);
    const Json first = succeed({"list", "conversations"}, 250);
    EXPECT_EQ(first["data"]["next_cursor"], "100");
    EXPECT_EQ(first["warnings"],
              (Json{"Results truncated. Re-run with --cursor 100 or a larger --limit to see more."}));
    const Json second = succeed({"list", "conversations", "--cursor", "100"}, 250);
    EXPECT_EQ(second["warnings"],
              (Json{"Results truncated. Re-run with --cursor 200 or a larger --limit to see more."}));
    const Json last = succeed({"list", "conversations", "--cursor", "200"}, 250);
    EXPECT_TRUE(last["data"]["next_cursor"].is_null());
    EXPECT_EQ(last["warnings"], Json::array());
    // A trend payload carries no cursor, so no truncation warning is added.
    EXPECT_EQ(succeed({"analyze", "trend", "--metric", "conversation_count"}, 250)["warnings"],
              Json::array());
}

TEST_F(TolvaCLITests, FailuresPrintTheErrorEnvelope) {
    const TolvaCLIExecution execution = run({"List", "models"});
    EXPECT_EQ(execution.exitCode, 1);
    // The error envelope adds "error" among the sorted top-level keys.
    EXPECT_EQ(topLevelKeys(execution.output),
              (Texts{"command", "data", "error", "filters", "ok", "synced", "warnings"}));
    EXPECT_EQ(fail({"List", "models"}), "Unknown command: List");
    EXPECT_EQ(fail({"list", "models", "--limit"}), "Missing value for option --limit");
    EXPECT_EQ(fail({"search", "conversations", "--text", "  "}), "search requires --text <query>");
    EXPECT_FALSE(libraryExists());  // nothing is opened before the words parse
}

TEST_F(TolvaCLITests, BusyLibraryFailsEveryCommandButInstructionsAndSchema) {
    std::filesystem::create_directories(environment.applicationSupportDirectory);
    sqlite3* other = nullptr;
    // Opening the library path with a raw connection creates the file.
    ASSERT_EQ(sqlite3_open(environment.libraryFileURL().c_str(), &other), SQLITE_OK);
    // Holding an EXCLUSIVE transaction blocks all other readers and writers, so both reads and
    // syncs hit the 200 ms busy timeout.
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const std::string busy =
        "Tolva couldn't open its local library because the database is busy.\nDatabase path: " +
        environment.libraryFileURL().string() +
        "\n\nClose any other Tolva process that may still be syncing, wait a few seconds, and "
        "try again.";
    EXPECT_EQ(fail({"list", "clients"}), busy);
    EXPECT_EQ(fail({"sync"}), busy);
    // Schema and instructions never open the library, so they succeed while it is locked.
    EXPECT_EQ(run({"schema"}).exitCode, 0);
    EXPECT_EQ(run({"instructions", "--format", "text"}).exitCode, 0);
    // Releases the lock and closes the connection before the fixture removes the home.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

}  // namespace
}  // namespace tolva
