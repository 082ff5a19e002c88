/*
 * Checks which folders `WatcherPathResolver` returns for an installation. It draws on two places:
 * the absolute paths or `file` URLs named in an import cursor's JSON payload, and each source's
 * fixed places below its root. An existing file gives its parent folder, while a missing entry
 * falls back to its immediate parent only. The fixture builds an installation and an optional
 * cursor from a payload, then compares the resulting set of path strings.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SourceAdapters/WatcherPathResolver.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using Paths = std::set<std::string>;

class WatcherPathResolverTest : public ::testing::Test {
protected:
    std::string at(std::string_view relative) const { return (home.path() / relative).string(); }
    std::string folder(std::string_view relative) const {
        fs::create_directories(home.path() / relative);
        return at(relative);
    }
    // Writes a one-byte file and returns its full path.
    std::string file(std::string_view relative) const { return home.write(relative, "x").string(); }

    // Builds an installation with the given kind, root and enabled flag. A cursor is attached only
    // when a payload is given.
    Paths resolve(SourceKind kind, std::string root, std::optional<std::string> payload = {},
                  bool enabled = true) const {
        SourceInstallation installation;
        installation.id = "id";
        installation.kind = kind;
        installation.rootPath = std::move(root);
        installation.isEnabled = enabled;
        std::optional<ImportCursor> cursor;
        if (payload) cursor = ImportCursor{"id", "key", *payload, 0};
        return WatcherPathResolver::paths(installation, cursor, environment);
    }

    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
};

// Paths are taken from object keys and from string values at any depth, including inside arrays.
TEST_F(WatcherPathResolverTest, CursorPayloadNamesFilesAndFoldersByPathOrFileURL) {
    std::string session = file("logs/one/session.jsonl");
    folder("with space/inner");
    std::string nested = file("deep/a/b.json");
    // `session.jsonl` gives its folder `logs/one`. `with%20space/inner` is percent-decoded to an
    // existing folder. The `entries` path gives `deep/a`. The `localhost` URL loses its query and
    // fragment and gives `with space`.
    std::string payload = R"({")" + session + R"(":"1700000000.0:12",)" + R"("file://)" +
                          at("with%20space/inner") + R"(":"1.0",)" + R"("entries":[{"path":")" + nested +
                          R"("},"file://localhost)" + at("with%20space") + R"(?x#y"]})";

    EXPECT_EQ(resolve(SourceKind::aider, at("nowhere"), payload),
              (Paths{at("deep/a"), at("logs/one"), at("with space"), at("with space/inner")}));
}

// Each of these payloads names no usable absolute path: relative, tilde, other scheme, bad escape,
// a URL with no path, a top-level scalar, non-JSON text, a string holding NUL, and non-string
// values.
TEST_F(WatcherPathResolverTest, PayloadTextsThatNameNoAbsolutePathGiveNothing) {
    folder("Projects/app");
    for (const std::string& payload : std::vector<std::string>{
             R"({"Projects/app":"relative"})",
             R"({"~/Projects/app":"tilde"})",
             R"({"https://example.com/Projects":"other scheme"})",
             R"({"file:///bad%zzescape":"malformed"})",
             R"({"file://no-path":"no path"})",
             R"(")" + at("Projects/app") + R"(")",  // a scalar at the top
             "not json " + at("Projects/app"),
             R"({"x":")" + at("Projects/app") + R"(\u0000tail"})",
             R"({"count":3,"flag":true,"none":null})",
         }) {
        EXPECT_EQ(resolve(SourceKind::chatgpt, at("nowhere"), payload), Paths{}) << payload;
    }
}

// `kept/missing-file.jsonl` gives its existing parent `kept`. `kept/gone-folder/session.jsonl` has
// a missing parent and adds nothing, because the search never climbs further.
TEST_F(WatcherPathResolverTest, OnlyTheImmediateParentOfAMissingEntryIsTried) {
    folder("kept");
    std::string payload = R"({")" + at("kept/gone-folder/session.jsonl") + R"(":"1.0",")" +
                          at("kept/missing-file.jsonl") + R"(":"2.0"})";
    EXPECT_EQ(resolve(SourceKind::claudeChats, at("nowhere"), payload), Paths{at("kept")});
}

// These kinds have no fixed places, so an existing root with no cursor still gives an empty set.
TEST_F(WatcherPathResolverTest, SourcesWithoutFixedPlacesAndWithoutCursorGiveNothing) {
    std::string root = folder("Projects");
    for (SourceKind kind : {SourceKind::aider, SourceKind::chatgpt, SourceKind::claudeChats}) {
        EXPECT_EQ(resolve(kind, root), Paths{}) << static_cast<int>(kind);
    }
}

// A table row: the folders and files to create under a fresh home, the root below it, and the
// folders expected to be watched.
struct FallbackCase {
    SourceKind kind;
    std::vector<std::string> folders;  // made under the home folder before resolving
    std::vector<std::string> files;
    std::string root;
    std::vector<std::string> expected;
};

// These cases show the rules: a file root watches its parent, a database named with an uppercase
// `.DB` gives nothing, the Claude desktop session folder is added only where it exists, and a gone
// root falls back to its parent even with a trailing slash.
TEST_F(WatcherPathResolverTest, FixedPlacesBelowEachSourcesRoot) {
    const std::vector<FallbackCase> cases = {
        {SourceKind::codex, {".codex/sessions"}, {}, ".codex", {".codex"}},
        {SourceKind::claude,
         {".claude/projects"},
         {".claude/history.jsonl"},
         ".claude",
         {".claude", ".claude/projects"}},
        {SourceKind::claude, {".claude"}, {}, ".claude", {".claude"}},
        // The desktop app's session folders, only where they exist (its own folder churns).
        {SourceKind::claude,
         {".claude", ".config/Claude/claude-code-sessions", "Library/Application Support/Claude"},
         {},
         ".claude",
         {".claude", ".config/Claude/claude-code-sessions"}},
        {SourceKind::gemini, {".gemini/tmp"}, {}, ".gemini", {".gemini/tmp"}},
        {SourceKind::copilot, {".copilot/session-state"}, {}, ".copilot", {".copilot/session-state"}},
        {SourceKind::opencode, {}, {"share/opencode/opencode.db"}, "share/opencode", {"share/opencode"}},
        {SourceKind::opencode, {}, {"data/custom.db"}, "data/custom.db", {"data"}},
        {SourceKind::conductor, {}, {"conductor/conductor.db"}, "conductor", {"conductor"}},
        {SourceKind::goose,
         {},
         {"goose/sessions/sessions.db"},
         "goose/sessions/sessions.db",
         {"goose/sessions"}},
        {SourceKind::goose, {"goose/empty"}, {}, "goose/empty", {"goose/empty"}},
        {SourceKind::goose,
         {},
         {"share/goose/sessions/sessions.db"},
         "share/goose",
         {"share/goose", "share/goose/sessions"}},
        {SourceKind::goose, {}, {"goose/upper/x.DB"}, "goose/upper/x.DB", {}},
        {SourceKind::cline, {"ext/cline/tasks/1"}, {}, "ext/cline", {"ext/cline/tasks"}},
        {SourceKind::rooCode, {"ext/roo"}, {}, "ext/roo", {"ext/roo"}},
        {SourceKind::claudeDesktop,
         {"Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb"},
         {},
         "Claude",
         {"Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb"}},
        {SourceKind::codex, {"missing-parent"}, {}, "missing-parent/.codex/", {"missing-parent"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh home and environment, so home-based places like `.config/Claude`
        // exist only in the cases that create them.
        testing::TemporaryDirectory caseHome;
        AppRuntimeEnvironment caseEnvironment(caseHome.path());
        for (const auto& f : c.folders) fs::create_directories(caseHome.path() / f);
        for (const auto& f : c.files) caseHome.write(f, "x");
        SourceInstallation installation;
        installation.kind = c.kind;
        installation.rootPath = (caseHome.path() / c.root).string();
        Paths expected;
        for (const auto& e : c.expected) expected.insert((caseHome.path() / e).string());
        EXPECT_EQ(WatcherPathResolver::paths(installation, std::nullopt, caseEnvironment), expected)
            << c.root;
    }
}

// The folder holds `goose.db` but no `sessions.db`, so the root itself is watched as the parent of
// the absent databases.
TEST_F(WatcherPathResolverTest, GooseRootFolderWithTheDatabasesAbsentWatchesTheRootAsTheirParent) {
    std::string root = folder(".local/share/goose/sessions");
    file(".local/share/goose/sessions/goose.db");
    EXPECT_EQ(resolve(SourceKind::goose, root), Paths{root});
}

// Cursor watches `User/globalStorage`, `User/workspaceStorage`, the import folder and
// `~/.cursor/projects`. Its payload keys such as `composer:1` are not paths, so they add nothing.
TEST_F(WatcherPathResolverTest, CursorWatchesItsFixedPlacesAndTheTranscriptsUnderHome) {
    std::string root = folder("Library/Application Support/Cursor");
    std::string transcripts = folder(".cursor/projects");
    file("Library/Application Support/Cursor/User/globalStorage/state.vscdb");
    folder("Library/Application Support/Cursor/User/workspaceStorage/abc");
    fs::create_directories(environment.cursorImportDirectory);
    std::string payload = R"({"composer:1":"1700000000.0","workspace:abc":"1700000001.5"})";

    EXPECT_EQ(resolve(SourceKind::cursor, root, payload),
              (Paths{root + "/User/globalStorage", root + "/User/workspaceStorage",
                     environment.cursorImportDirectory.string(), transcripts}));
}

// The cursor's session file adds its parent folder to the Claude fixed places, and the enabled
// flag does not change the set.
TEST_F(WatcherPathResolverTest, CursorFoldersUniteWithFixedPlacesForDisabledInstallationsToo) {
    folder(".claude/projects");
    std::string session = file(".claude/projects/-Users-me-app/abc.jsonl");
    std::string payload = R"({")" + session + R"(":"1700000000.0"})";
    Paths expected{at(".claude"), at(".claude/projects"), at(".claude/projects/-Users-me-app")};

    EXPECT_EQ(resolve(SourceKind::claude, at(".claude"), payload, true), expected);
    EXPECT_EQ(resolve(SourceKind::claude, at(".claude"), payload, false), expected);
}

TEST_F(WatcherPathResolverTest, ARootThatIsGoneGivesItsParentAndARelativeRootGivesNothing) {
    // The gone `.codex` root gives its parent, the home folder.
    EXPECT_EQ(resolve(SourceKind::codex, at(".codex")), Paths{home.string()});
    // A relative or empty root gives nothing.
    EXPECT_EQ(resolve(SourceKind::codex, ".codex"), Paths{});
    EXPECT_EQ(resolve(SourceKind::gemini, ""), Paths{});
}

// An adapter that names the given places for every installation and reads nothing.
class PlacesAdapter final : public ConversationSourceAdapter {
public:
    // Keeps the places it is given and returns them unchanged for any installation.
    PlacesAdapter(SourceKind kind, std::vector<fs::path> places) : kind_(kind), places_(std::move(places)) {}
    SourceKind kind() const override { return kind_; }
    // Finds no installations and imports an empty batch.
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot&,
                                                          const AppRuntimeEnvironment&) const override {
        return {};
    }
    SourceImportBatch importBatch(const SourceInstallation&, const SourceImportContext&) const override {
        return {};
    }
    std::vector<fs::path> watchedLocations(const SourceInstallation&,
                                           const AppRuntimeEnvironment&) const override {
        return places_;
    }

private:
    SourceKind kind_;
    std::vector<fs::path> places_;
};

// Fixed places come from the registry's adapter for the source kind, not from the built-in places
// for Gemini. That is why the existing `.gemini/tmp` root is absent from the result.
TEST_F(WatcherPathResolverTest, FixedPlacesComeFromTheRegistrysAdapterOfTheSourceOnly) {
    std::string watched = folder("watched");
    std::string named = folder("named");
    const SourceAdapterRegistry registry({std::make_shared<const PlacesAdapter>(
        SourceKind::gemini, std::vector<fs::path>{"relative", watched + "/new.log"})});
    SourceInstallation installation;
    installation.kind = SourceKind::gemini;
    installation.rootPath = folder(".gemini/tmp");
    // `relative` is dropped for not being absolute. The missing `new.log` gives its existing
    // parent `watched`.
    EXPECT_EQ(WatcherPathResolver::paths(registry, installation, std::nullopt, environment), Paths{watched});

    // No adapter of the source in the registry: only what the cursor names.
    installation.kind = SourceKind::codex;
    const ImportCursor cursor{"id", "key", R"({")" + named + R"(":"1.0"})", 0};
    // With no Codex adapter in the registry, only the cursor's named folder remains.
    EXPECT_EQ(WatcherPathResolver::paths(registry, installation, cursor, environment), Paths{named});
}

}  // namespace
}  // namespace tolva
