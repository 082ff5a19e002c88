#pragma once
// A list model whose rows are replaced by a whole new list through the keyed edits of
// KeyedListEdits.h: rows that stand for the same item keep their place or move, and are redrawn
// only when their content changed; the others are removed and inserted. A list view over it keeps
// its scroll position, its delegates and its current row across a rebuild that changes little.
#include <QAbstractListModel>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "AppUI/ListModels/KeyedListEdits.h"

namespace tolva {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // More edits than this and the changed part of the list is replaced at once (a search that
    // keeps a few of many rows, say): signals per row would cost more than building the few rows
    // on screen.
    static constexpr std::size_t kMaxRowEdits = 256;

    // Makes `rows` (the model's own list) equal to `next`. `keyOf(row)` is the row's ListKey (its
    // texts must live in the row); `==` says whether a kept row's content changed, which
    // announces `roles`.
    template <class Row, class KeyOf>
    void replaceRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf, const QList<int>& roles);

    // Applies the edits that turn `rows` into a list with the keys of `next`, taking inserted rows
    // from `next`, and announces each. Afterwards every row has the key of `next`'s row at its
    // place; its content may still differ.
    template <class Row, class KeyOf>
    void applyKeyedEdits(std::vector<Row>& rows, const std::vector<Row>& next, KeyOf keyOf);
};

template <class Row, class KeyOf>
void KeyedListModel::applyKeyedEdits(std::vector<Row>& rows, const std::vector<Row>& next, KeyOf keyOf) {
    const auto keysOf = [&](const std::vector<Row>& list) {
        std::vector<ListKey> keys;
        keys.reserve(list.size());
        for (const Row& row : list) keys.push_back(keyOf(row));
        return keys;
    };
    const std::vector<ListEdit> edits = keyedListEdits(keysOf(rows), keysOf(next), kMaxRowEdits);
    const auto at = [](auto& list, std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
    for (const ListEdit& edit : edits) {
        const int first = static_cast<int>(edit.position);
        switch (edit.kind) {
            case ListEdit::Kind::remove:
                beginRemoveRows({}, first, first + static_cast<int>(edit.count) - 1);
                rows.erase(at(rows, edit.position), at(rows, edit.position + edit.count));
                endRemoveRows();
                break;
            case ListEdit::Kind::insert:
                beginInsertRows({}, first, first + static_cast<int>(edit.count) - 1);
                rows.insert(at(rows, edit.position), at(next, edit.source),
                            at(next, edit.source + edit.count));
                endInsertRows();
                break;
            case ListEdit::Kind::move: {
                const std::size_t source = edit.source, position = edit.position;
                // Qt names the row the moved one goes before, in the list before the move.
                const int destination = static_cast<int>(position > source ? position + 1 : position);
                beginMoveRows({}, static_cast<int>(source), static_cast<int>(source), {}, destination);
                if (position > source) {
                    std::rotate(at(rows, source), at(rows, source + 1), at(rows, position + 1));
                } else {
                    std::rotate(at(rows, position), at(rows, source), at(rows, source + 1));
                }
                endMoveRows();
                break;
            }
        }
    }
}

template <class Row, class KeyOf>
void KeyedListModel::replaceRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf,
                                 const QList<int>& roles) {
    applyKeyedEdits(rows, next, keyOf);
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (rows[i] == next[i]) continue;
        rows[i] = std::move(next[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed, roles);
    }
}

}  // namespace tolva
