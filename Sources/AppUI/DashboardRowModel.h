#pragma once
// The rows of the selected dashboard tab as a list model for the tab's ListView. A rebuild keeps
// the rows that stay and replaces only the changed middle (KeyedRowList.h), so a new progress
// value or error redraws one row and leaves the scroll position alone.
#include <vector>

#include "AppUI/DashboardRow.h"
#include "AppUI/KeyedRowList.h"

namespace tolva {

class DashboardRowModel : public KeyedRowList {
    Q_OBJECT
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    using KeyedRowList::KeyedRowList;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `reset` starts the list afresh (another tab: back to the top).
    void setRows(std::vector<DashboardRow> rows, bool reset);
    const std::vector<DashboardRow>& rows() const { return rows_; }

    // The row as the delegates read it: one map with every field.
    static QVariantMap toVariant(const DashboardRow& row);

private:
    std::vector<DashboardRow> rows_;
};

}  // namespace tolva
