#pragma once
// The skills sidebar's rows as a list model: one row per skill the model's search lets through,
// in the model's order, each with its name, one dot per host and its coverage ("3/8"). Follows the
// application model's skill lists and search text; rows are kept by skill id across changes, so
// the list keeps its place and its selection while a search narrows it or a rescan ends.
//
// GUI thread only.
#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <array>
#include <vector>

#include "AppUI/AppModel.h"
#include "AppUI/ListModels/KeyedListModel.h"

namespace tolva {

class SkillStatusListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)

public:
    enum Role {
        StatusIDRole = Qt::UserRole + 1,
        NameRole,
        HostDotsRole,  // one {installed, tooltip} per host, in host order
        CountTextRole,
    };
    Q_ENUM(Role)

    struct Row {
        std::string statusID;
        std::string name;
        std::array<bool, 8> installed{};  // by host, in host order
        std::string countText;
        bool operator==(const Row&) const = default;
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);
    const std::vector<Row>& rows() const { return rows_; }

signals:
    void appModelChanged();

private:
    void rebuild();

    QPointer<AppModel> appModel_;
    QMetaObject::Connection connection_;
    std::vector<Row> rows_;
};

}  // namespace tolva
