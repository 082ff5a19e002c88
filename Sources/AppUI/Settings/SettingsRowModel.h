#pragma once
// One settings page's rows as a list model for the page's ListView; a rebuild keeps the rows that
// stay (KeyedRowList.h), so an edit redraws only the rows it changed and a field keeps its focus.
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "AppUI/ListModels/KeyedRowList.h"
#include "AppUI/Settings/SettingsRows.h"

namespace tolva {

class SettingsRowModel : public KeyedRowList<SettingsRow, SettingsRowModel> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A settings presenter makes its pages' rows.")
public:
    using KeyedRowList::KeyedRowList;

    void setRows(std::vector<SettingsRow> rows) { replaceRows(std::move(rows)); }

    // The row as the delegates read it: one map with every field.
    static QVariantMap toVariant(const SettingsRow& row);
};

}  // namespace tolva
