/*
 * Converts dashboard rows into the single QVariantMap each delegate reads, and passes new row
 * lists to KeyedRowList either as a full reset or as a replacement of the changed rows.
 */
#include "AppUI/DashboardRowModel.h"

namespace tolva {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QVariantMap DashboardRowModel::toVariant(const DashboardRow& row) {
    QVariantList figures;
    for (const auto& figure : row.figures) {
        figures.append(QVariantMap{{"title", qt(figure.title)}, {"value", qt(figure.value)}});
    }
    // Enumerations go out as int, so QML compares them as numbers. Each optional becomes a
    // has-flag plus a value, with an empty string when absent, so delegates test the flag rather
    // than the text.
    return {
        {"kind", static_cast<int>(row.kind)},
        {"key", qt(row.key)},
        {"spacingBefore", row.spacingBefore},
        {"title", qt(row.title)},
        {"subtitle", qt(row.subtitle)},
        {"detail", qt(row.detail)},
        {"trailing", qt(row.trailing)},
        {"value", qt(row.value)},
        {"badge", qt(row.badge)},
        {"symbol", qt(row.symbol)},
        {"figures", figures},
        {"color", static_cast<int>(row.color)},
        {"navigable", row.navigable},
        {"selectable", row.selectable},
        {"barWidth", row.barWidth},
        {"selectedIndex", row.selectedIndex},
        {"face", static_cast<int>(row.face)},
        {"progress", row.progress},
        {"showsKeyRow", row.showsKeyRow},
        {"hasAction", row.action.has_value()},
        {"action", qt(row.action.value_or(""))},
        {"hasDraft", row.draftContent.has_value()},
        {"draftContent", qt(row.draftContent.value_or(""))},
    };
}

void DashboardRowModel::setRows(std::vector<DashboardRow> rows, bool reset) {
    if (reset) {
        resetRows(std::move(rows));
    } else {
        replaceRows(std::move(rows));
    }
}

}  // namespace tolva
