/*
 * Builds the rows of the Library, Paths, Adapters and Health pages from the settings,
 * installations and diagnostics it is handed, changing nothing. Each page function creates a Page,
 * adds groups made by the small row constructors below, and moves the finished vector out at the
 * end. Page emits the header first, a label before each group, and stamps every content row with
 * its place in the box. Keys join a fixed prefix with a field name, raw value, path or id, which
 * is what tells rows apart across rebuilds.
 */
#include "AppUI/Settings/SettingsRows.h"

#include "AppCore/EnumText.h"

namespace tolva {
namespace {

// A page: its header, then its groups, each a label over the rows of its box.
class Page {
public:
    // The header always takes the key "header", so a page has one; its subtitle goes into detail,
    // where the header delegate reads it.
    Page(std::string title, std::string subtitle) {
        SettingsRow header;
        header.kind = SettingsRowKind::header;
        header.key = "header";
        header.title = std::move(title);
        header.detail = std::move(subtitle);
        rows_.push_back(std::move(header));
    }

    // Each group adds a label keyed "group:" plus its title, so two groups on one page need
    // different titles to keep keys unique.
    void group(std::string title, std::string description, std::vector<SettingsRow> content) {
        SettingsRow label;
        label.kind = SettingsRowKind::groupLabel;
        label.key = "group:" + title;
        label.title = std::move(title);
        label.detail = std::move(description);
        rows_.push_back(std::move(label));
        for (std::size_t i = 0; i < content.size(); ++i) {
            // Place follows the count: one row is only; three rows at indices 0, 1, 2 become
            // first, middle, last; two become first and last. An empty group adds just its label.
            content[i].place = content.size() == 1       ? SettingsRowPlace::only
                               : i == 0                  ? SettingsRowPlace::first
                               : i + 1 == content.size() ? SettingsRowPlace::last
                                                         : SettingsRowPlace::middle;
            rows_.push_back(std::move(content[i]));
        }
    }

    // Rvalue-qualified, so it is called as std::move(page).rows(); it hands over the vector
    // without copying and leaves the Page used up.
    std::vector<SettingsRow> rows() && { return std::move(rows_); }

private:
    std::vector<SettingsRow> rows_;
};

// Sets only the four fields every kind shares; callers fill the kind's other fields afterwards.
SettingsRow row(SettingsRowKind kind, std::string key, std::string title, std::string detail = {}) {
    SettingsRow r;
    r.kind = kind;
    r.key = std::move(key);
    r.title = std::move(title);
    r.detail = std::move(detail);
    return r;
}

// The key comes from finding the member pointer in settingsToggleFields, giving "toggle:" plus its
// name; a member absent from that table gets an empty key. The switch shows the snapshot's current
// value.
SettingsRow toggle(const AppSettingsSnapshot& settings, bool AppSettingsSnapshot::*member, std::string title,
                   std::string description, bool dividerAbove = false) {
    std::string key;
    for (const auto& field : settingsToggleFields()) {
        if (field.member == member) key = "toggle:" + std::string(field.name);
    }
    SettingsRow r = row(SettingsRowKind::toggle, std::move(key), std::move(title), std::move(description));
    r.isOn = settings.*member;
    r.dividerAbove = dividerAbove;
    return r;
}

SettingsRow textField(std::string key, std::string title, std::string prompt, std::string text) {
    SettingsRow r = row(SettingsRowKind::textField, std::move(key), std::move(title));
    r.prompt = std::move(prompt);
    r.text = std::move(text);
    return r;
}

// An action card's key is the action constant itself; the message goes into detail.
SettingsRow actionCard(std::string key, std::string title, std::string message, std::string button,
                       bool prominent) {
    SettingsRow r = row(SettingsRowKind::actionCard, std::move(key), std::move(title), std::move(message));
    r.buttonTitle = std::move(button);
    r.prominent = prominent;
    return r;
}

// "In use: " and the root folders of the kind's installations, in their order; empty without any.
std::string foldersInUse(const std::vector<SourceInstallation>& installations, SourceKind kind) {
    // Example: matching installations at /a and /b give "In use: /a, /b"; installations of other
    // kinds are skipped.
    std::string note;
    for (const SourceInstallation& installation : installations) {
        if (installation.kind != kind) continue;
        note += (note.empty() ? "In use: " : ", ") + installation.rootPath;
    }
    return note;
}

// One field per kind, in the order given, keyed "root:" plus the raw value. A draft replaces the
// stored override as the text, so what is being typed survives a rebuild; a draft with a problem
// also fills the subtitle and turns the row red, one without shows its text in the normal tone.
std::vector<SettingsRow> rootFields(const AppSettingsSnapshot& settings,
                                    const std::vector<SourceInstallation>& installations,
                                    const std::map<SourceKind, RootFieldDraft>& drafts,
                                    std::initializer_list<SourceKind> kinds) {
    std::vector<SettingsRow> rows;
    for (SourceKind kind : kinds) {
        const auto draft = drafts.find(kind);
        rows.push_back(textField("root:" + std::string(rawValue(kind)), std::string(displayName(kind)),
                                 "Optional override path",
                                 draft != drafts.end() ? draft->second.text : rootFieldText(settings, kind)));
        // Set after the field is made because textField leaves detail empty; it stays empty when
        // no installation of the kind exists.
        rows.back().detail = foldersInUse(installations, kind);
        if (draft != drafts.end() && draft->second.problem) {
            rows.back().subtitle = *draft->second.problem;
            rows.back().tone = SettingsTone::red;
        }
    }
    return rows;
}

}  // namespace

std::vector<SettingsRow> libraryPageRows(const LibraryPageState& state) {
    Page page("Library",
              "Choose which sources appear in the sidebar and how imported conversations are organized.");

    // One grid row carries a switch for every source kind, in allCases order, each on exactly when
    // the kind is in the selected set.
    SettingsRow grid = row(SettingsRowKind::sourceGrid, "sources", "");
    for (SourceKind kind : allCases<SourceKind>()) {
        grid.sources.push_back({std::string(rawValue(kind)), std::string(displayName(kind)),
                                state.selectedKinds.contains(kind)});
    }
    page.group("Visible Sources", "Turn individual imports on or off without deleting any data.", {grid});

    page.group("Conversation Layout", "Tweak how imported threads are shown in the sidebar.",
               {toggle(state.settings, &AppSettingsSnapshot::showHiddenConversations, "Show Internal Threads",
                       "Include hidden or system-level threads when a source exposes them."),
                toggle(state.settings, &AppSettingsSnapshot::groupConversationsByProject,
                       "Group conversations by project folder",
                       "Cluster related chats together so larger workspaces stay manageable.", true)});

    // Unlike the Health page, an empty archive list adds no group at all instead of an empty-state
    // row.
    if (!state.archivedFolders.empty()) {
        std::vector<SettingsRow> folders;
        for (const ArchivedFolder& folder : state.archivedFolders) {
            folders.push_back(row(SettingsRowKind::archivedFolder, "folder:" + folder.path,
                                  folder.displayName, folder.path));
        }
        page.group("Archived Project Folders",
                   "Unarchive a folder to bring its conversations back into the sidebar.",
                   std::move(folders));
    }
    if (!state.archivedConversations.empty()) {
        std::vector<SettingsRow> conversations;
        for (const ConversationRecord& conversation : state.archivedConversations) {
            SettingsRow r =
                row(SettingsRowKind::archivedConversation, "conversation:" + conversation.stableID,
                    conversation.title, conversation.projectPath.value_or(""));
            r.subtitle = archivedConversationLine(conversation, state.now);
            conversations.push_back(std::move(r));
        }
        page.group("Archived Conversations",
                   "Restore individual threads that were archived from the main list.",
                   std::move(conversations));
    }
    return std::move(page).rows();
}

// Rows for the Paths page: one command field per connector, then root fields for the workspace
// tools and for the desktop and web apps.
std::vector<SettingsRow> pathsPageRows(const AppSettingsSnapshot& settings,
                                       const std::vector<SourceInstallation>& installations,
                                       const std::map<SourceKind, RootFieldDraft>& drafts) {
    Page page("Paths",
              "Override discovery locations when tools or apps store data outside the usual defaults.");

    // The command fields follow the connectors' order; each field's default is its placeholder.
    std::vector<SettingsRow> commands;
    // A default-constructed snapshot supplies each command's default, shown as the placeholder
    // while the current value fills the field.
    const AppSettingsSnapshot defaults;
    const auto connectors = allCases<ConnectorKind>();
    for (std::size_t i = 0; i < connectors.size(); ++i) {
        // Fields pair with connectors by position: the i-th connector in allCases order labels the
        // i-th entry of settingsCommandFields, so the two orders have to agree.
        const auto& field = settingsCommandFields()[i];
        commands.push_back(textField("text:" + std::string(field.name),
                                     std::string(displayName(connectors[i])), defaults.*field.member,
                                     settings.*field.member));
    }
    page.group("CLI Binaries", "Commands Tolva uses when it can write replies through a connector.",
               std::move(commands));

    using enum SourceKind;
    // The kinds are listed explicitly, so a source kind missing from both lists gets no root field
    // on this page.
    page.group(
        "Workspace Tools",
        "Leave blank to use auto-discovery. Set a root only when a tool keeps data somewhere custom.",
        rootFields(settings, installations, drafts,
                   {codex, claude, gemini, copilot, opencode, conductor, goose, cline, rooCode, aider}));
    page.group("Desktop & Web Apps", "Optional import roots for desktop apps and chat export folders.",
               rootFields(settings, installations, drafts, {chatgpt, claudeChats, cursor, claudeDesktop}));
    return std::move(page).rows();
}

std::vector<SettingsRow> adaptersPageRows(const AppSettingsSnapshot& settings,
                                          const std::filesystem::path& cursorImportDirectory,
                                          const std::filesystem::path& settingsFile) {
    Page page("Adapters",
              "Tune beta imports, reply behavior, and how much context gets seeded into a response.");

    // Reported only: no control of the window turns replies on.
    const bool replies = settings.enableConversationReplies;
    // Both variants share the key "replies", so the row keeps its identity across a rebuild while
    // its texts change with the setting.
    SettingsRow status =
        replies ? row(SettingsRowKind::statusCard, "replies", "Replies are enabled",
                      "Supported writable sources can start or continue a conversation from Tolva.")
                : row(SettingsRowKind::statusCard, "replies", "Replies are currently disabled",
                      "This window is currently focused on imports and browsing.");
    status.symbol = replies ? "bubble.left.and.bubble.right.fill" : "lock.fill";
    status.tone = replies ? SettingsTone::success : SettingsTone::secondary;
    page.group("Conversation Replies",
               "Tolva can optionally send replies back through supported writable sources.", {status});

    page.group(
        "Experimental Adapters",
        "Beta integrations are useful, but they may still need manual roots or exported data.",
        {toggle(settings, &AppSettingsSnapshot::enableCursorBeta, "Enable Cursor beta adapter",
                "Allow Cursor transcript discovery and imported markdown processing."),
         toggle(settings, &AppSettingsSnapshot::enableClaudeDesktopBeta, "Enable Claude Desktop beta adapter",
                "Allow Claude Desktop transcript discovery while the adapter is still maturing.", true)});

    // The budget is shown grouped in the user's locale, and each arrow is enabled only while
    // canStep allows a move that way.
    const std::int64_t budget = settings.seedContextCharacterBudget;
    SettingsRow stepper = row(SettingsRowKind::stepper, "budget", "Character Budget",
                              "Higher values bring in more history, but can make seeded prompts heavier.");
    stepper.text = groupedInteger(budget);
    stepper.canIncrement = CharacterBudgetStepper::canStep(budget, 1);
    stepper.canDecrement = CharacterBudgetStepper::canStep(budget, -1);
    page.group("Seed Context", "How much transcript history Tolva should prefill when composing a reply.",
               {stepper});

    // A path note with an empty title, showing cursorImportDirectory beneath the import card in
    // the same box.
    SettingsRow folder = row(SettingsRowKind::pathNote, "importFolder", "");
    folder.text = cursorImportDirectory.string();
    page.group(
        "Import Tools", "Bring in Cursor markdown exports when local storage alone is not enough.",
        {actionCard(kImportFilesAction, "Cursor Markdown Export",
                    "Import one or more Cursor markdown exports for high-confidence transcript recovery.",
                    "Import Files", true),
         folder});

    // Only whether a key is stored is looked at: none gives an empty-state row, otherwise a card
    // carrying the remove-key action; the key's characters never go into any row.
    SettingsRow key =
        settings.anthropicAPIKey.empty()
            ? row(SettingsRowKind::emptyState, "apiKey", "No Anthropic API key is stored",
                  "Run Deep Analysis on the Quality tab of Analyze usage to enter one. A key in "
                  "ANTHROPIC_API_KEY or in Claude Code's credentials is used without being stored.")
            : actionCard(kRemoveAPIKeyAction, "Anthropic API Key",
                         "A key is stored in the settings file below, readable only by you. Enter a "
                         "new one on the Quality tab of Analyze usage after a failed run, or remove it.",
                         "Remove Key", false);
    SettingsRow file = row(SettingsRowKind::pathNote, "settingsFile", "");
    file.text = settingsFile.string();
    page.group("Deep Analysis", "The key the deep analysis uses to reach the Anthropic API.",
               {std::move(key), std::move(file)});
    return std::move(page).rows();
}

// Rows for the Health page: the refresh action, one card per installation and one per diagnostic,
// with an empty-state row standing in for either list when it is empty.
std::vector<SettingsRow> healthPageRows(const std::vector<SourceInstallation>& installations,
                                        const std::vector<DiagnosticRecord>& diagnostics, Date now) {
    Page page("Health",
              "Refresh discovery, inspect detected installations, and review recent import warnings.");

    page.group(
        "Refresh Sources", "Rescan all known locations and rebuild the installation list.",
        {actionCard(
            kRefreshSourcesAction, "Source Discovery",
            "Run a fresh scan after changing root overrides, importing data, or installing a new tool.",
            "Refresh Sources", false)});

    std::vector<SettingsRow> cards;
    for (const SourceInstallation& installation : installations) {
        SettingsRow r = row(SettingsRowKind::installation, "installation:" + installation.id,
                            installation.displayName, installation.rootPath);
        r.badges = installationBadges(installation);
        // An installation that was never synced gets an empty subtitle.
        r.subtitle = lastSyncedLine(installation, now).value_or("");
        r.text = installationHealthLine(installation);
        r.tone = healthTone(installation.healthStatus);
        cards.push_back(std::move(r));
    }
    if (cards.empty()) {
        cards.push_back(row(SettingsRowKind::emptyState, "noInstallations", "No installations detected yet",
                            "Set a root override or refresh sources after installing a supported tool."));
    }
    page.group("Installations",
               "Every source Tolva can currently see, along with its health and access mode.",
               std::move(cards));

    // The vector was moved into the previous group; clear() puts the moved-from vector back in a
    // known empty state before it collects the diagnostics.
    cards.clear();
    for (const DiagnosticRecord& diagnostic : diagnostics) {
        // The message is the title and detail stays empty; the one badge names the severity.
        SettingsRow r = row(SettingsRowKind::diagnostic, "diagnostic:" + diagnostic.id, diagnostic.message);
        r.badges = {diagnosticBadge(diagnostic.severity)};
        cards.push_back(std::move(r));
    }
    if (cards.empty()) {
        cards.push_back(
            row(SettingsRowKind::emptyState, "noDiagnostics", "No diagnostics",
                "Discovery is currently quiet. Problems will show up here when a source needs attention."));
    }
    page.group("Diagnostics",
               "Warnings and errors surfaced while discovering sources or importing transcripts.",
               std::move(cards));
    return std::move(page).rows();
}

}  // namespace tolva
