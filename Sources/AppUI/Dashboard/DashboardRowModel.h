#pragma once
// The rows of the selected dashboard tab as a list model for the tab's ListView. A rebuild keeps
// the rows that stay and replaces only the changed middle (KeyedRowList.h), so a new progress
// value or error redraws one row and leaves the scroll position alone.
#include <vector>

#include "AppUI/Dashboard/DashboardRow.h"
#include "AppUI/ListModels/KeyedRowList.h"

namespace tolva {

class DashboardRowModel : public KeyedRowList<DashboardRow, DashboardRowModel> {
    Q_OBJECT
public:
    using KeyedRowList::KeyedRowList;

    // `reset` starts the list afresh (another tab: back to the top).
    void setRows(std::vector<DashboardRow> rows, bool reset);

    // The row as the delegates read it: one map with every field.
    static QVariantMap toVariant(const DashboardRow& row);
};

}  // namespace tolva
