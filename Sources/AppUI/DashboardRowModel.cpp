#include "AppUI/DashboardRowModel.h"

#include <algorithm>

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
    const std::size_t oldCount = rows_.size(), newCount = rows.size();
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameRow(rows_[prefix], rows[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameRow(rows_[oldCount - 1 - suffix], rows[newCount - 1 - suffix]))
        ++suffix;

    // Rows kept at either end: redraw those whose content changed.
    const auto refresh = [&](std::size_t oldIndex, std::size_t newIndex) {
        if (rows_[oldIndex] == rows[newIndex]) return;
        rows_[oldIndex] = std::move(rows[newIndex]);
        const QModelIndex changed = index(static_cast<int>(oldIndex));
        emit dataChanged(changed, changed, {rowRole});
    };
    for (std::size_t i = 0; i < prefix; ++i) refresh(i, i);
    for (std::size_t i = 0; i < suffix; ++i) refresh(oldCount - 1 - i, newCount - 1 - i);

    // The middle: old rows out, new rows in.
    const int first = static_cast<int>(prefix);
    if (oldCount - prefix - suffix > 0) {
        beginRemoveRows({}, first, static_cast<int>(oldCount - suffix) - 1);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(prefix),
                    rows_.begin() + static_cast<std::ptrdiff_t>(oldCount - suffix));
        endRemoveRows();
    }
    if (newCount - prefix - suffix > 0) {
        beginInsertRows({}, first, static_cast<int>(newCount - suffix) - 1);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(prefix),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(prefix)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(newCount - suffix)));
        endInsertRows();
    }
}

}  // namespace tolva
