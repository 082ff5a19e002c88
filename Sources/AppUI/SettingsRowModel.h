#pragma once
// One settings page's rows as a list model for the page's ListView; a rebuild keeps the rows that
// stay (KeyedRowList.h), so an edit redraws only the rows it changed and a field keeps its focus.
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "AppUI/KeyedRowList.h"
#include "AppUI/SettingsRows.h"

namespace tolva {

class SettingsRowModel : public KeyedRowList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A settings presenter makes its pages' rows.")
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    using KeyedRowList::KeyedRowList;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<SettingsRow> rows);
    const std::vector<SettingsRow>& rows() const { return rows_; }

    // The row as the delegates read it: one map with every field.
    static QVariantMap toVariant(const SettingsRow& row);

private:
    std::vector<SettingsRow> rows_;
};

}  // namespace tolva
