#pragma once
// The settings window's four pages as rows, top to bottom: each page's list draws every kind of
// row with its own delegate and decides nothing. A page is a header and its groups; a group is a
// label row and the rows of its box (`place` tells a row which part of the box it draws). Texts are
// final; values are the current settings'.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/Records.h"
#include "AppUI/Settings/SettingsRules.h"
#include "Platform/Date.h"

namespace tolva {

// What a row is, and where it sits; QML names them SettingsRowEnums.Kind.header, …,
// SettingsRowEnums.Place.first, …, and draws each kind with the component of the kind's name.
namespace SettingsRowEnums {
Q_NAMESPACE
QML_ELEMENT
enum class Kind {
    header,          // title, detail (the page's subtitle)
    groupLabel,      // title, detail (the description; may be empty)
    sourceGrid,      // sources: one switch per source
    toggle,          // key, title, detail, isOn; dividerAbove
    textField,       // key, title, prompt (placeholder), text, detail (a selectable note; may be empty),
                     // subtitle (why the text is not used; may be empty), tone
    statusCard,      // symbol, tone, title, detail
    actionCard,      // key (the action), title, detail, buttonTitle, prominent
    emptyState,      // title, detail
    stepper,         // title, detail, text (the value), canIncrement, canDecrement
    pathNote,        // text (a selectable path)
    archivedFolder,  // key (the path), title (display name), detail (the path)
    archivedConversation,  // key (the id), title, subtitle (source • age), detail (project; may be empty)
    installation,          // title, badges, detail (root path), subtitle (last synced; may be empty),
                           // text (health line), tone
    diagnostic,            // title (message), badges (severity)
};
Q_ENUM_NS(Kind)

// Where a row sits in its group's box: outside any box, or its first, middle or last row.
enum class Place { none, first, middle, last, only };
Q_ENUM_NS(Place)
}  // namespace SettingsRowEnums
using SettingsRowKind = SettingsRowEnums::Kind;
using SettingsRowPlace = SettingsRowEnums::Place;

struct SettingsSourceSwitch {
    std::string kind;  // raw value
    std::string name;
    bool isOn = false;
    bool operator==(const SettingsSourceSwitch&) const = default;
};

struct SettingsRow {
    SettingsRowKind kind = SettingsRowKind::header;
    std::string key;  // unique in its page; tells rows apart when a page is rebuilt
    SettingsRowPlace place = SettingsRowPlace::none;
    std::string title;
    std::string subtitle;
    std::string detail;
    std::string prompt;
    std::string text;
    std::string symbol;
    std::string buttonTitle;
    SettingsTone tone = SettingsTone::none;
    std::vector<SettingsBadge> badges;
    std::vector<SettingsSourceSwitch> sources;
    bool isOn = false;
    bool prominent = false;
    bool dividerAbove = false;
    bool canIncrement = false;
    bool canDecrement = false;

    bool operator==(const SettingsRow&) const = default;
};

// An archived project folder as the Library page lists it.
struct ArchivedFolder {
    std::string path;
    std::string displayName;
};

struct LibraryPageState {
    const AppSettingsSnapshot& settings;
    const std::set<SourceKind>& selectedKinds;
    const std::vector<ArchivedFolder>& archivedFolders;  // in the model's order
    const std::vector<ConversationRecord>& archivedConversations;
    Date now;
};

std::vector<SettingsRow> libraryPageRows(const LibraryPageState& state);
// A root field's text that is not applied: being typed, or refused when its editing ended.
struct RootFieldDraft {
    std::string text;
    std::optional<std::string> problem;  // why it is not used (rootFieldProblem)
};

// Each source's root field notes the folders its installations are read from now. A field with a
// draft (by source) shows the draft's text in place of the stored one, and its problem as the
// row's subtitle, in red.
std::vector<SettingsRow> pathsPageRows(const AppSettingsSnapshot& settings,
                                       const std::vector<SourceInstallation>& installations,
                                       const std::map<SourceKind, RootFieldDraft>& drafts = {});
// The deep analysis's key is never shown: its group says whether one is stored, where, and how
// to change or remove it.
std::vector<SettingsRow> adaptersPageRows(const AppSettingsSnapshot& settings,
                                          const std::filesystem::path& cursorImportDirectory,
                                          const std::filesystem::path& settingsFile);
std::vector<SettingsRow> healthPageRows(const std::vector<SourceInstallation>& installations,
                                        const std::vector<DiagnosticRecord>& diagnostics, Date now);

// The keys of the rows that act: "toggle:<field>", "text:<field>", "root:<source>",
// "folder:<path>", "conversation:<id>", and the three action cards.
inline constexpr const char* kImportFilesAction = "action:importCursorFiles";
inline constexpr const char* kRefreshSourcesAction = "action:refreshSources";
inline constexpr const char* kRemoveAPIKeyAction = "action:removeAPIKey";

}  // namespace tolva
