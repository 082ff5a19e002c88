#pragma once
// A list model whose rows are replaced by a whole new list: rows that stand for the same item at
// either end keep their place (and are redrawn only when their content changed), and only the
// middle that differs is removed and inserted. A list view over it keeps its scroll position, its
// delegates and its current row across a rebuild that changes little.
#include <QAbstractListModel>
#include <cstddef>
#include <iterator>
#include <vector>

namespace tolva {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `rows` (the model's own list) equal to `next`. `sameItem(a, b)` says whether two rows
    // stand for the same item; `==` whether a kept row's content changed, which announces `roles`.
    template <class Row, class SameItem>
    void replaceRows(std::vector<Row>& rows, std::vector<Row> next, SameItem sameItem,
                     const QList<int>& roles);
};

template <class Row, class SameItem>
void KeyedListModel::replaceRows(std::vector<Row>& rows, std::vector<Row> next, SameItem sameItem,
                                 const QList<int>& roles) {
    const std::size_t oldCount = rows.size(), newCount = next.size();
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameItem(rows[prefix], next[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameItem(rows[oldCount - 1 - suffix], next[newCount - 1 - suffix]))
        ++suffix;

    // Rows kept at either end: redraw those whose content changed.
    const auto refresh = [&](std::size_t oldIndex, std::size_t newIndex) {
        if (rows[oldIndex] == next[newIndex]) return;
        rows[oldIndex] = std::move(next[newIndex]);
        const QModelIndex changed = index(static_cast<int>(oldIndex));
        emit dataChanged(changed, changed, roles);
    };
    for (std::size_t i = 0; i < prefix; ++i) refresh(i, i);
    for (std::size_t i = 0; i < suffix; ++i) refresh(oldCount - 1 - i, newCount - 1 - i);

    // The middle: old rows out, new rows in.
    const int first = static_cast<int>(prefix);
    const auto at = [](auto& list, std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
    if (oldCount - prefix - suffix > 0) {
        beginRemoveRows({}, first, static_cast<int>(oldCount - suffix) - 1);
        rows.erase(at(rows, prefix), at(rows, oldCount - suffix));
        endRemoveRows();
    }
    if (newCount - prefix - suffix > 0) {
        beginInsertRows({}, first, static_cast<int>(newCount - suffix) - 1);
        rows.insert(at(rows, prefix), std::make_move_iterator(at(next, prefix)),
                    std::make_move_iterator(at(next, newCount - suffix)));
        endInsertRows();
    }
}

}  // namespace tolva
