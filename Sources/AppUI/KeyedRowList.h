#pragma once
// A list of rows for a view's ListView, each row handed to its delegate as one map (role "row",
// `Derived::toVariant`). A new list keeps the rows that stay (the same kind and key, at the same
// place from either end) and redraws only those that changed; the changed middle is removed and
// inserted. So a new value redraws one row and leaves the scroll position and a field's focus alone.
#include <QAbstractListModel>
#include <QVariantMap>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace tolva {

template <class Row, class Derived>
class KeyedRowList : public QAbstractListModel {
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != rowRole || !index.isValid() || index.row() >= rowCount()) return {};
        return Derived::toVariant(rows_[static_cast<std::size_t>(index.row())]);
    }
    QHash<int, QByteArray> roleNames() const override { return {{rowRole, "row"}}; }

    const std::vector<Row>& rows() const { return rows_; }

protected:
    // Starts the list afresh (the view goes back to its top).
    void resetRows(std::vector<Row> next) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
    }

    void replaceRows(std::vector<Row> next) {
        const auto same = [](const Row& a, const Row& b) { return a.kind == b.kind && a.key == b.key; };
        const std::size_t oldCount = rows_.size(), newCount = next.size();
        std::size_t prefix = 0;
        while (prefix < oldCount && prefix < newCount && same(rows_[prefix], next[prefix])) ++prefix;
        std::size_t suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               same(rows_[oldCount - 1 - suffix], next[newCount - 1 - suffix]))
            ++suffix;

        const auto refresh = [&](std::size_t oldIndex, std::size_t newIndex) {
            if (rows_[oldIndex] == next[newIndex]) return;
            rows_[oldIndex] = std::move(next[newIndex]);
            const QModelIndex changed = index(static_cast<int>(oldIndex));
            emit dataChanged(changed, changed, {rowRole});
        };
        for (std::size_t i = 0; i < prefix; ++i) refresh(i, i);
        for (std::size_t i = 0; i < suffix; ++i) refresh(oldCount - 1 - i, newCount - 1 - i);

        const int first = static_cast<int>(prefix);
        if (oldCount - prefix - suffix > 0) {
            beginRemoveRows({}, first, static_cast<int>(oldCount - suffix) - 1);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(prefix),
                        rows_.begin() + static_cast<std::ptrdiff_t>(oldCount - suffix));
            endRemoveRows();
        }
        if (newCount - prefix - suffix > 0) {
            beginInsertRows({}, first, static_cast<int>(newCount - suffix) - 1);
            rows_.insert(
                rows_.begin() + static_cast<std::ptrdiff_t>(prefix),
                std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(prefix)),
                std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(newCount - suffix)));
            endInsertRows();
        }
    }

private:
    std::vector<Row> rows_;
};

}  // namespace tolva
