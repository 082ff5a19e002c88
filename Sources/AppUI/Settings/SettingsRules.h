#pragma once
// The rules of the settings window's controls, apart from any view: how each control reads and
// writes the settings snapshot, the source filter, the character-budget stepper's bounds, and the
// texts and colours of the Health and Library pages' cards.
//
// Writes: a bound control stores exactly what it is given, in one settings update per edit (no
// trimming, validation or clamping); a root field stores its text as typed when its editing ends,
// when the text holds more than white space and names a place that exists, and removes the
// source's entry when the text is blank.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/AppSettingsStore.h"
#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "Platform/Date.h"

namespace tolva {

// The settings a control is bound to, by the field's name ("enableCursorBeta").
template <class Value>
struct SettingsField {
    std::string_view name;
    Value AppSettingsSnapshot::*member;
};

// The four switches of the Library and Adapters pages.
const std::array<SettingsField<bool>, 4>& settingsToggleFields();
// The five command paths of the Paths page, in page order, with their default as placeholder.
const std::array<SettingsField<std::string>, 5>& settingsCommandFields();

// The bound value, read afresh from the store's current snapshot.
template <class Value>
Value readSetting(const AppSettingsStore& store, Value AppSettingsSnapshot::*member) {
    return store.snapshot().*member;
}
// One settings update that stores `value` exactly as given, and nothing else.
template <class Value>
void writeSetting(AppSettingsStore& store, Value AppSettingsSnapshot::*member, Value value) {
    store.update([&](AppSettingsSnapshot& settings) { settings.*member = std::move(value); });
}

// A root field's text: the stored override as stored (also when it is only white space), else "".
std::string rootFieldText(const AppSettingsSnapshot& settings, SourceKind kind);
// A root field's edit, as one change of a snapshot.
void applyRootFieldText(AppSettingsSnapshot& settings, SourceKind kind, const std::string& text);
// Why a root field's text cannot be the source's root, or nothing when it can: a blank text (the
// source is looked for in its usual folders again), or an absolute path (after "~/"), as typed,
// where something exists. A path that is not there would leave the source without any folder.
std::optional<std::string> rootFieldProblem(const std::string& text,
                                            const AppRuntimeEnvironment& environment);

// The source filter after a source's switch is turned on or off; an empty filter stands for all
// fourteen sources, so turning off the last one turns every one on.
std::set<SourceKind> toggledSourceFilter(std::set<SourceKind> selected, SourceKind kind, bool isOn);

// The hand-off seed's character budget: 2000 to 30000 in steps of 1000.
struct CharacterBudgetStepper {
    static constexpr std::int64_t minimum = 2000;
    static constexpr std::int64_t maximum = 30000;
    static constexpr std::int64_t step = 1000;

    // Whether a step up (`direction` > 0) or down can change the value.
    static bool canStep(std::int64_t value, int direction);
    // The value one step up or down, kept within the bounds; unchanged at a bound.
    static std::int64_t stepped(std::int64_t value, int direction);
};
// A whole number with the user's locale's grouping ("12,000" in English).
std::string groupedInteger(std::int64_t value);

// The colours the cards ask for by role; the view resolves them for light and dark. QML names
// them SettingsTones.Tone.success, ….
namespace SettingsTones {
Q_NAMESPACE
QML_ELEMENT
enum class Tone { none, success, secondary, orange, red };
Q_ENUM_NS(Tone)
}  // namespace SettingsTones
using SettingsTone = SettingsTones::Tone;

struct SettingsBadge {
    std::string text;
    SettingsTone tone = SettingsTone::none;
    bool operator==(const SettingsBadge&) const = default;
};

// "Healthy", "Warning", …: a raw value with its first letter capitalised.
std::string capitalizedRawValue(std::string_view raw);
// An installation card's badges: "Beta" (orange) when it is beta, then "Writable" (success) or
// "Read-only" (secondary).
std::vector<SettingsBadge> installationBadges(const SourceInstallation& installation);
// The health line: the stored health message (even an empty one), else the capitalised status.
std::string installationHealthLine(const SourceInstallation& installation);
SettingsTone healthTone(SourceHealthStatus status);
// "Last synced 5m"; absent for an installation never synced.
std::optional<std::string> lastSyncedLine(const SourceInstallation& installation, Date now);
SettingsBadge diagnosticBadge(DiagnosticSeverity severity);
// "Claude Code • 3d": an archived conversation's source and age.
std::string archivedConversationLine(const ConversationRecord& conversation, Date now);

}  // namespace tolva
