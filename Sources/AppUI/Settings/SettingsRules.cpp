/*
 * Holds the settings window's small rules and formatters: tables pairing field names with snapshot
 * members, handling and checking of root-override text, the source filter toggle, the
 * character-budget stepper, and the lines, badges and tones for installations and diagnostics.
 * Except applyRootFieldText, which edits the snapshot it is given, each function only reads its
 * arguments and returns a value.
 */
#include "AppUI/Settings/SettingsRules.h"

#include <QLocale>
#include <algorithm>
#include <cctype>

#include "AppCore/CompactRelativeTimeFormatter.h"
#include "AppCore/EnumText.h"
#include "Platform/Files.h"
#include "Platform/Locale.h"
#include "Platform/UnicodeText.h"

namespace tolva {

// Built once on first use and returned by reference; its names are what "toggle:" keys carry.
const std::array<SettingsField<bool>, 4>& settingsToggleFields() {
    static const std::array<SettingsField<bool>, 4> fields = {{
        {"showHiddenConversations", &AppSettingsSnapshot::showHiddenConversations},
        {"groupConversationsByProject", &AppSettingsSnapshot::groupConversationsByProject},
        {"enableCursorBeta", &AppSettingsSnapshot::enableCursorBeta},
        {"enableClaudeDesktopBeta", &AppSettingsSnapshot::enableClaudeDesktopBeta},
    }};
    return fields;
}

// Entry order matters: the Paths page pairs these with connectors by index.
const std::array<SettingsField<std::string>, 5>& settingsCommandFields() {
    static const std::array<SettingsField<std::string>, 5> fields = {{
        {"codexBinaryPath", &AppSettingsSnapshot::codexBinaryPath},
        {"claudeBinaryPath", &AppSettingsSnapshot::claudeBinaryPath},
        {"geminiBinaryPath", &AppSettingsSnapshot::geminiBinaryPath},
        {"copilotBinaryPath", &AppSettingsSnapshot::copilotBinaryPath},
        {"opencodeBinaryPath", &AppSettingsSnapshot::opencodeBinaryPath},
    }};
    return fields;
}

std::string rootFieldText(const AppSettingsSnapshot& settings, SourceKind kind) {
    return settings.rootOverride(kind).value_or("");
}

// Blank text removes the kind's entry from customRoots; any other text is stored as typed, keyed
// by the kind's raw value.
void applyRootFieldText(AppSettingsSnapshot& settings, SourceKind kind, const std::string& text) {
    const std::string key(rawValue(kind));
    if (text::isBlank(text)) {
        settings.customRoots.erase(key);
    } else {
        settings.customRoots[key] = text;
    }
}

// Blank means no override and is never a problem. Otherwise the text is resolved through the
// environment and refused if the result is relative or nothing exists there.
std::optional<std::string> rootFieldProblem(const std::string& text,
                                            const AppRuntimeEnvironment& environment) {
    if (text::isBlank(text)) return std::nullopt;
    const std::filesystem::path root = environment.resolving(text);
    if (!root.is_absolute()) return "Not an absolute path: this override is not used.";
    if (files::status(root).isGone()) return "No folder at this path: this override is not used.";
    return std::nullopt;
}

// An empty selection is widened to every kind, so switching off the last selected source turns all
// of them back on instead of hiding everything.
std::set<SourceKind> toggledSourceFilter(std::set<SourceKind> selected, SourceKind kind, bool isOn) {
    if (isOn) {
        selected.insert(kind);
    } else {
        selected.erase(kind);
    }
    if (selected.empty()) {
        constexpr auto kinds = allCases<SourceKind>();
        selected.insert(kinds.begin(), kinds.end());
    }
    return selected;
}

// Any direction that is not positive counts as down.
bool CharacterBudgetStepper::canStep(std::int64_t value, int direction) {
    return direction > 0 ? value < maximum : value > minimum;
}

// Moves one step and clamps into range; a value outside the range is first pulled to one step past
// the bound, so with minimum 1,000 and step 500, a value of 200 going up gives max(200, 500) + 500
// = 1,000.
std::int64_t CharacterBudgetStepper::stepped(std::int64_t value, int direction) {
    if (!canStep(value, direction)) return value;
    const std::int64_t moved =
        direction > 0 ? std::max(value, minimum - step) + step : std::min(value, maximum + step) - step;
    return std::clamp(moved, minimum, maximum);
}

std::string groupedInteger(std::int64_t value) {
    const std::string id = locale::currentLocaleID();
    const QLocale userLocale = id.empty() ? QLocale::c() : QLocale(QString::fromStdString(id));
    return userLocale.toString(static_cast<qlonglong>(value)).toStdString();
}

std::string capitalizedRawValue(std::string_view raw) {
    std::string text(raw);
    // Only the first byte is uppercased, passed through unsigned char so toupper gets a valid
    // value; "warning" becomes "Warning".
    if (!text.empty())
        text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text;
}

std::vector<SettingsBadge> installationBadges(const SourceInstallation& installation) {
    std::vector<SettingsBadge> badges;
    if (installation.isBeta) badges.push_back({"Beta", SettingsTone::orange});
    badges.push_back(installation.isWritable() ? SettingsBadge{"Writable", SettingsTone::success}
                                               : SettingsBadge{"Read-only", SettingsTone::secondary});
    return badges;
}

std::string installationHealthLine(const SourceInstallation& installation) {
    // A health message, when present, wins over the capitalized status name.
    return installation.healthMessage ? *installation.healthMessage
                                      : capitalizedRawValue(rawValue(installation.healthStatus));
}

SettingsTone healthTone(SourceHealthStatus status) {
    switch (status) {
        case SourceHealthStatus::healthy:
            return SettingsTone::success;
        case SourceHealthStatus::degraded:
            return SettingsTone::orange;
        case SourceHealthStatus::unavailable:
            return SettingsTone::red;
    }
    // Reached only for a value outside the three named statuses.
    return SettingsTone::none;
}

std::optional<std::string> lastSyncedLine(const SourceInstallation& installation, Date now) {
    if (!installation.lastSyncAt) return std::nullopt;
    return "Last synced " + CompactRelativeTimeFormatter::string(*installation.lastSyncAt, now);
}

SettingsBadge diagnosticBadge(DiagnosticSeverity severity) {
    const SettingsTone tone = severity == DiagnosticSeverity::error     ? SettingsTone::red
                              : severity == DiagnosticSeverity::warning ? SettingsTone::orange
                                                                        : SettingsTone::secondary;
    return {capitalizedRawValue(rawValue(severity)), tone};
}

std::string archivedConversationLine(const ConversationRecord& conversation, Date now) {
    return std::string(displayName(conversation.sourceKind)) + " • " +
           CompactRelativeTimeFormatter::string(conversation.updatedAt, now);
}

}  // namespace tolva
