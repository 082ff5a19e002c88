#include "AppUI/DashboardRowModel.h"

namespace tolva {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

bool sameRow(const DashboardRow& a, const DashboardRow& b) { return a.kind == b.kind && a.key == b.key; }

}  // namespace

int DashboardRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DashboardRowModel::data(const QModelIndex& index, int role) const {
    if (role != rowRole || !index.isValid() || index.row() >= rowCount()) return {};
    return toVariant(rows_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> DashboardRowModel::roleNames() const { return {{rowRole, "row"}}; }

QVariantMap DashboardRowModel::toVariant(const DashboardRow& row) {
    QVariantList figures;
    for (const auto& figure : row.figures) {
        figures.append(QVariantMap{{"title", qt(figure.title)}, {"value", qt(figure.value)}});
    }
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
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    replaceRows(rows_, std::move(rows), sameRow, rowRole);
}

}  // namespace tolva
