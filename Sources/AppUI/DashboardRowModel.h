#pragma once
// The rows of the selected dashboard tab as a list model for the tab's ListView. A rebuild keeps
// the rows that stay (same key, same place at either end) and replaces only the changed middle,
// so a new progress value or error redraws one row and leaves the scroll position alone.
#include <vector>

#include "AppUI/DashboardRow.h"
#include "AppUI/KeyedListModel.h"

namespace tolva {

class DashboardRowModel : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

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
