#include "AppUI/Skills/SkillStatusListModel.h"

#include "AppCore/EnumText.h"
#include "AppUI/Skills/SkillsManagerDisplay.h"
#include "AppUI/Theme/QtText.h"

namespace tolva {
namespace {

constexpr auto kHosts = allCases<SkillHostKind>();
static_assert(kHosts.size() == std::tuple_size_v<decltype(SkillStatusListModel::Row::installed)>);

SkillStatusListModel::Row rowOf(const SkillCrossToolStatus& status) {
    SkillStatusListModel::Row row{status.id, status.name, {}, skillsdisplay::installationCountText(status)};
    for (std::size_t i = 0; i < kHosts.size(); ++i)
        row.installed[i] = status.installations.contains(kHosts[i]);
    return row;
}

}  // namespace

int SkillStatusListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SkillStatusListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case StatusIDRole:
            return qtText(row.statusID);
        case NameRole:
            return qtText(row.name);
        case HostDotsRole: {
            QVariantList dots;
            for (std::size_t i = 0; i < kHosts.size(); ++i) {
                dots.append(QVariantMap{
                    {"installed", row.installed[i]},
                    {"tooltip", qtText(skillsdisplay::hostDotTooltip(kHosts[i], row.installed[i]))}});
            }
            return dots;
        }
        case CountTextRole:
            return qtText(row.countText);
        default:
            return {};
    }
}

QHash<int, QByteArray> SkillStatusListModel::roleNames() const {
    return {{StatusIDRole, "statusID"},
            {NameRole, "name"},
            {HostDotsRole, "hostDots"},
            {CountTextRole, "countText"}};
}

void SkillStatusListModel::setAppModel(AppModel* model) {
    if (model == appModel_) return;
    disconnect(connection_);
    appModel_ = model;
    // A scan's lists and the search text both end with this signal; a rebuild that changes
    // nothing announces nothing.
    if (model)
        connection_ = connect(model, &AppModel::skillsStateChanged, this, &SkillStatusListModel::rebuild);
    rebuild();
    emit appModelChanged();
}

void SkillStatusListModel::rebuild() {
    std::vector<Row> rows;
    if (appModel_) {
        for (const SkillCrossToolStatus& status : appModel_->filteredSkillStatuses())
            rows.push_back(rowOf(status));
    }
    replaceRows(rows_, std::move(rows),
                [](const Row& row) {
                    return ListKey{0, row.statusID};
                },
                {NameRole, HostDotsRole, CountTextRole});
}

}  // namespace tolva
