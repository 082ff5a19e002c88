#pragma once
// A keyed list (KeyedListModel.h) whose rows each reach their delegate as one map (role "row",
// `Derived::toVariant`), and stand for the same item while their kind and key are the same. So a
// new value redraws one row and leaves the scroll position and a field's focus alone.
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "AppUI/ListModels/KeyedListModel.h"

namespace tolva {

template <class Row, class Derived>
class KeyedRowList : public KeyedListModel {
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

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
        KeyedListModel::replaceRows(rows_, std::move(next),
                                    [](const Row& row) {
                                        return ListKey{static_cast<std::uint8_t>(row.kind), row.key};
                                    },
                                    {rowRole});
    }

private:
    std::vector<Row> rows_;
};

}  // namespace tolva
