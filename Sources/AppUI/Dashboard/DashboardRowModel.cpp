#include "AppUI/Dashboard/DashboardRowModel.h"

#include "AppUI/Theme/QtText.h"

namespace tolva {

QVariantMap DashboardRowModel::toVariant(const DashboardRow& row) {
    QVariantList figures;
    for (const auto& figure : row.figures) {
        figures.append(QVariantMap{{"title", qtText(figure.title)}, {"value", qtText(figure.value)}});
    }
    return {
        {"kind", static_cast<int>(row.kind)},
        {"key", qtText(row.key)},
        {"spacingBefore", row.spacingBefore},
        {"title", qtText(row.title)},
        {"subtitle", qtText(row.subtitle)},
        {"detail", qtText(row.detail)},
        {"trailing", qtText(row.trailing)},
        {"value", qtText(row.value)},
        {"badge", qtText(row.badge)},
        {"symbol", qtText(row.symbol)},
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
        {"action", qtText(row.action.value_or(""))},
        {"hasDraft", row.draftContent.has_value()},
        {"draftContent", qtText(row.draftContent.value_or(""))},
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
