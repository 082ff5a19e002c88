#pragma once
// The row update that the views' lists share: rows that stay (the same kind and key, at the same
// place from either end) are kept, and only changed ones are redrawn; the changed middle is
// removed and inserted. So a new value redraws one row and leaves the scroll position alone.
#include <QAbstractListModel>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace tolva {

class KeyedRowList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Replaces `rows` by `next`; `same(a, b)` tells whether two rows are one row (kind and key);
    // `role` is the role redrawn for a kept row whose content changed.
    template <class Row, class Same>
    void replaceRows(std::vector<Row>& rows, std::vector<Row> next, Same same, int role) {
        const std::size_t oldCount = rows.size(), newCount = next.size();
        std::size_t prefix = 0;
        while (prefix < oldCount && prefix < newCount && same(rows[prefix], next[prefix])) ++prefix;
        std::size_t suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               same(rows[oldCount - 1 - suffix], next[newCount - 1 - suffix]))
            ++suffix;

        const auto refresh = [&](std::size_t oldIndex, std::size_t newIndex) {
            if (rows[oldIndex] == next[newIndex]) return;
            rows[oldIndex] = std::move(next[newIndex]);
            const QModelIndex changed = index(static_cast<int>(oldIndex));
            emit dataChanged(changed, changed, {role});
        };
        for (std::size_t i = 0; i < prefix; ++i) refresh(i, i);
        for (std::size_t i = 0; i < suffix; ++i) refresh(oldCount - 1 - i, newCount - 1 - i);

        const int first = static_cast<int>(prefix);
        if (oldCount - prefix - suffix > 0) {
            beginRemoveRows({}, first, static_cast<int>(oldCount - suffix) - 1);
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(prefix),
                       rows.begin() + static_cast<std::ptrdiff_t>(oldCount - suffix));
            endRemoveRows();
        }
        if (newCount - prefix - suffix > 0) {
            beginInsertRows({}, first, static_cast<int>(newCount - suffix) - 1);
            rows.insert(
                rows.begin() + static_cast<std::ptrdiff_t>(prefix),
                std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(prefix)),
                std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(newCount - suffix)));
            endInsertRows();
        }
    }
};

}  // namespace tolva
