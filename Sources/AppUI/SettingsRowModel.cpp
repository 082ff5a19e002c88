/*
 * Serves a settings page's rows to QML through a single role named "row", whose value is one map
 * holding every field of the row. Badges and sources become lists of maps, and enums become
 * integers. setRows hands the new rows to replaceRows and treats two rows as the same row when
 * their kind and key both match.
 */
#include "AppUI/SettingsRowModel.h"

namespace tolva {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

int SettingsRowModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent (a child level) has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SettingsRowModel::data(const QModelIndex& index, int role) const {
    // Any other role, an invalid index or a row past the end gives an empty QVariant.
    if (role != rowRole || !index.isValid() || index.row() >= rowCount()) return {};
    return toVariant(rows_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> SettingsRowModel::roleNames() const { return {{rowRole, "row"}}; }

QVariantMap SettingsRowModel::toVariant(const SettingsRow& row) {
    QVariantList badges;
    for (const auto& badge : row.badges) {
        // A tone is sent as its integer enumerator value, which QML compares against
        // SettingsTones.Tone.
        badges.append(QVariantMap{{"text", qt(badge.text)}, {"tone", static_cast<int>(badge.tone)}});
    }
    QVariantList sources;
    for (const auto& source : row.sources) {
        sources.append(
            QVariantMap{{"kind", qt(source.kind)}, {"name", qt(source.name)}, {"isOn", source.isOn}});
    }
    return {
        {"kind", static_cast<int>(row.kind)},
        {"key", qt(row.key)},
        {"place", static_cast<int>(row.place)},
        {"title", qt(row.title)},
        {"subtitle", qt(row.subtitle)},
        {"detail", qt(row.detail)},
        {"prompt", qt(row.prompt)},
        {"text", qt(row.text)},
        {"symbol", qt(row.symbol)},
        {"buttonTitle", qt(row.buttonTitle)},
        {"tone", static_cast<int>(row.tone)},
        {"badges", badges},
        {"sources", sources},
        {"isOn", row.isOn},
        {"prominent", row.prominent},
        {"dividerAbove", row.dividerAbove},
        {"canIncrement", row.canIncrement},
        {"canDecrement", row.canDecrement},
    };
}

void SettingsRowModel::setRows(std::vector<SettingsRow> rows) {
    replaceRows(
        rows_, std::move(rows),
        [](const SettingsRow& a, const SettingsRow& b) { return a.kind == b.kind && a.key == b.key; },
        rowRole);
}

}  // namespace tolva
