#include "AppUI/ConversationListModel.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "AppCore/CompactRelativeTimeFormatter.h"
#include "AppUI/KeyedListEdits.h"
#include "AppUI/WindowDisplayRules.h"
#include "Platform/Locale.h"

namespace tolva {
namespace {

// More edits than this and the changed part of the list is replaced at once (a search that keeps
// a few of many rows, say): signals per row would cost more than building the few rows on screen.
constexpr std::size_t kMaxRowEdits = 256;

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* kindName(SidebarRowKind kind) {
    switch (kind) {
        case SidebarRowKind::action:
            return "action";
        case SidebarRowKind::threadsHeader:
            return "threadsHeader";
        case SidebarRowKind::groupHeader:
            return "groupHeader";
        case SidebarRowKind::conversation:
            return "conversation";
        case SidebarRowKind::overflow:
            return "overflow";
    }
    return "";
}

std::optional<SidebarAction> actionNamed(const QString& name) {
    for (auto action : {SidebarAction::analyzeUsage, SidebarAction::skills, SidebarAction::usingTolva}) {
        if (SidebarRow{.kind = SidebarRowKind::action, .action = action}.key().id == name.toStdString())
            return action;
    }
    return std::nullopt;
}

std::vector<ListKey> keysOf(const std::vector<SidebarRow>& rows) {
    std::vector<ListKey> keys;
    keys.reserve(rows.size());
    for (const SidebarRow& row : rows) keys.push_back(row.key());
    return keys;
}

}  // namespace

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

ConversationListModel::~ConversationListModel() = default;

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {TitleRole, "title"},
        {SymbolRole, "symbol"},
        {ActionRole, "action"},
        {ActiveRole, "active"},
        {DisabledRole, "disabled"},
        {GroupKeyRole, "groupKey"},
        {ProjectPathRole, "projectPath"},
        {CustomLabelRole, "customLabel"},
        {DefaultNameRole, "defaultName"},
        {ExpandedRole, "expanded"},
        {ConversationIDRole, "conversationID"},
        {SourceKindRole, "sourceKind"},
        {AgeTextRole, "ageText"},
        {DateToolTipRole, "dateToolTip"},
        {PinnedRole, "pinned"},
        {SelectedRole, "selected"},
        {SelectLabelRole, "selectLabel"},
        {ShowingAllRole, "showingAll"},
    };
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const SidebarRow& row = rows_[static_cast<std::size_t>(index.row())];
    const ConversationRecord* conversation = row.conversation;
    const ConversationProjectGroup* group = row.group;
    switch (role) {
        case KindRole:
            return QString::fromLatin1(kindName(row.kind));
        case KeyRole: {
            const ListKey key = row.key();
            return QString::fromLatin1(kindName(row.kind)) + QLatin1Char(':') + qt(key.id);
        }
        case TitleRole:
            switch (row.kind) {
                case SidebarRowKind::action:
                    return qt(sidebarActionRow(row.action).title);
                case SidebarRowKind::threadsHeader:
                    return QStringLiteral("Threads");
                case SidebarRowKind::groupHeader:
                    return qt(group->displayName);
                case SidebarRowKind::conversation:
                    return qt(conversation->title);
                case SidebarRowKind::overflow:
                    return qt(overflowRowText(row.showingAll, row.hiddenCount));
            }
            return {};
        case SymbolRole:
            if (row.kind == SidebarRowKind::action) return qt(sidebarActionRow(row.action).symbol);
            if (row.kind == SidebarRowKind::overflow) return qt(overflowRowSymbol(row.showingAll));
            return QString();
        case ActionRole:
            return row.kind == SidebarRowKind::action ? qt(row.key().id) : QString();
        case ActiveRole:
            return row.active;
        case DisabledRole:
            return row.disabled;
        case GroupKeyRole:
            return group ? qt(group->key) : QString();
        case ProjectPathRole:
            return group && group->projectPath ? qt(*group->projectPath) : QString();
        case CustomLabelRole:
            if (row.kind != SidebarRowKind::groupHeader || !appModel_) return QString();
            return qt(appModel_->customProjectFolderLabel(group->projectPath).value_or(""));
        case DefaultNameRole:
            if (row.kind != SidebarRowKind::groupHeader) return QString();
            return qt(ConversationProjectGrouping::defaultDisplayName(group->projectPath));
        case ExpandedRole:
            return row.expanded;
        case ConversationIDRole:
            return conversation ? qt(conversation->stableID) : QString();
        case SourceKindRole:
            return conversation ? qt(rawValue(conversation->sourceKind)) : QString();
        case AgeTextRole:
            return conversation ? qt(CompactRelativeTimeFormatter::string(conversation->updatedAt, now_))
                                : QString();
        case DateToolTipRole:
            return conversation ? dateToolTip(conversation->updatedAt) : QString();
        case PinnedRole:
            return row.pinned;
        case SelectedRole:
            return row.selected;
        case SelectLabelRole:
            if (!conversation) return QString();
            return qt(ConversationRowRules::selectAccessibilityLabel(conversation->sourceKind,
                                                                     conversation->title));
        case ShowingAllRole:
            return row.showingAll;
        default:
            return {};
    }
}

// The platform's abbreviated date with its short time: "Jun 15, 2025, 2:30 PM".
QString ConversationListModel::dateToolTip(Date date) const {
    if (!std::isfinite(date)) return QString();
    if (!calendar_) calendar_ = ZonedCalendar::current();
    const std::string day = calendar_->abbreviatedDate(date);
    // The time in the user's zone and locale, as the day: Qt's own defaults are the process's.
    const QTimeZone zone(QByteArray::fromStdString(locale::currentTimeZoneID()));
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date * 1000)),
                                                            zone.isValid() ? zone : QTimeZone::utc());
    const QLocale timeLocale(QString::fromStdString(locale::currentLocaleID()));
    return qt(day) + QStringLiteral(", ") + timeLocale.toString(moment.time(), QLocale::ShortFormat);
}

void ConversationListModel::setAppModel(AppModel* model) {
    if (appModel_ == model) return;
    appModel_ = model;
    follow();
    emit appModelChanged();
}

void ConversationListModel::follow() {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    if (appModel_) {
        for (auto signal : {&AppModel::libraryChanged, &AppModel::selectionChanged,
                            &AppModel::settingsChanged, &AppModel::viewModeChanged}) {
            connections_.push_back(connect(appModel_, signal, this, &ConversationListModel::rebuild));
        }
        connections_.push_back(connect(appModel_, &AppModel::writerStateChanged, this,
                                       &ConversationListModel::emptyStateChanged));
    }
    rebuild();
    emit emptyStateChanged();
}

// The rows of the current lists and state; only the difference from the rows shown is published.
void ConversationListModel::rebuild() {
    if (!appModel_) {
        auto noLists = std::move(conversations_);
        auto noGroups = std::move(groups_);
        publish({});
        return;
    }
    auto conversations = appModel_->sharedConversations();
    auto groups = appModel_->sharedConversationProjectGroups();
    const AppSettingsSnapshot& settings = appModel_->settingsStore().snapshot();
    pinnedConversationIDs_ = settings.pinnedConversationIDs;
    const bool inConversations = appModel_->viewMode() == AppModel::ViewMode::conversations;
    const auto& selected = appModel_->selectedConversationID();
    SidebarRowsInput input;
    input.conversations = conversations.get();
    input.groups = groups.get();
    input.groupByProject = settings.groupConversationsByProject;
    input.collapsedGroupKeys = &collapsedProjectGroupKeys_;
    input.expandedPreviewKeys = &expandedProjectPreviewKeys_;
    input.pinnedConversationIDs = &pinnedConversationIDs_;
    if (inConversations && selected) input.selectedConversationID = *selected;
    input.analysisShown = appModel_->viewMode() == AppModel::ViewMode::analysis;
    input.skillsShown = appModel_->viewMode() == AppModel::ViewMode::skills;
    const bool emptinessChanged = conversations_ && conversations_->empty() != conversations->empty();
    // The old lists stay alive until the rows built from them are replaced.
    auto oldConversations = std::exchange(conversations_, std::move(conversations));
    auto oldGroups = std::exchange(groups_, std::move(groups));
    publish(buildSidebarRows(input));
    if (emptinessChanged) emit emptyStateChanged();
}

void ConversationListModel::publish(std::vector<SidebarRow> rows) {
    // Ages are measured when the rows are laid out; their texts follow each new layout.
    const Date now = appModel_ ? appModel_->wallClock().now() : systemClock()->now();
    const bool agesMoved = std::abs(now - now_) >= 1;
    now_ = now;
    const std::vector<ListKey> before = keysOf(rows_);
    const std::vector<ListKey> after = keysOf(rows);
    for (const ListEdit& edit : keyedListEdits(before, after, kMaxRowEdits)) applyEdit(edit, rows);
    // Every row now has the key of the new row at its place: update those that show something else.
    std::vector<std::pair<int, int>> changed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows_[i].showsSameAs(rows[i])) continue;
        const auto row = static_cast<int>(i);
        if (!changed.empty() && changed.back().second == row - 1) {
            changed.back().second = row;
        } else {
            changed.emplace_back(row, row);
        }
    }
    rows_ = std::move(rows);
    for (const auto& [first, last] : changed) emit dataChanged(index(first), index(last));
    if (agesMoved && !rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {AgeTextRole});
}

void ConversationListModel::applyEdit(const ListEdit& edit, const std::vector<SidebarRow>& rows) {
    const auto position = static_cast<std::ptrdiff_t>(edit.position);
    const auto count = static_cast<std::ptrdiff_t>(edit.count);
    const auto first = static_cast<int>(position);
    switch (edit.kind) {
        case ListEdit::Kind::remove:
            beginRemoveRows({}, first, first + static_cast<int>(count) - 1);
            rows_.erase(rows_.begin() + position, rows_.begin() + position + count);
            endRemoveRows();
            return;
        case ListEdit::Kind::insert: {
            const auto from = rows.begin() + static_cast<std::ptrdiff_t>(edit.source);
            beginInsertRows({}, first, first + static_cast<int>(count) - 1);
            rows_.insert(rows_.begin() + position, from, from + count);
            endInsertRows();
            return;
        }
        case ListEdit::Kind::move: {
            const auto source = static_cast<std::ptrdiff_t>(edit.source);
            // Qt names the row the moved one goes before, in the list before the move.
            const int destination = static_cast<int>(position > source ? position + 1 : position);
            beginMoveRows({}, static_cast<int>(source), static_cast<int>(source), {}, destination);
            if (position > source) {
                std::rotate(rows_.begin() + source, rows_.begin() + source + 1, rows_.begin() + position + 1);
            } else {
                std::rotate(rows_.begin() + position, rows_.begin() + source, rows_.begin() + source + 1);
            }
            endMoveRows();
            return;
        }
    }
}

bool ConversationListModel::showsEmptyState() const {
    return appModel_ && appModel_->conversations().empty();
}

QString ConversationListModel::emptyStateTitle() const {
    const bool failed = appModel_ && appModel_->writerError() && !appModel_->writerError()->empty();
    return failed ? QStringLiteral("No conversations loaded") : QStringLiteral("No conversations");
}

QString ConversationListModel::emptyStateSymbol() const {
    const bool failed = appModel_ && appModel_->writerError() && !appModel_->writerError()->empty();
    return failed ? QStringLiteral("exclamationmark.bubble")
                  : QStringLiteral("bubble.left.and.text.bubble.right");
}

QString ConversationListModel::emptyStateDescription() const {
    if (!appModel_ || !appModel_->writerError()) return QString();
    return qt(*appModel_->writerError());
}

QString ConversationListModel::draggedProjectGroupKey() const {
    return draggedProjectGroupKey_ ? qt(*draggedProjectGroupKey_) : QString();
}

void ConversationListModel::activateAction(const QString& name) {
    const auto action = actionNamed(name);
    if (!appModel_ || !action) return;
    const AppModel::ViewMode mode = appModel_->viewMode();
    switch (*action) {
        case SidebarAction::analyzeUsage:
            if (mode == AppModel::ViewMode::analysis) return appModel_->dismissRetro();
            if (appModel_->conversations().empty()) return;  // the row is disabled
            // Entering the dashboard starts it on its overview (AnalysisModelBridge).
            return appModel_->prepareRetro();
        case SidebarAction::skills:
            // The skills manager's actions are the skills module's (AppModelSkills).
            QMetaObject::invokeMethod(
                appModel_, mode == AppModel::ViewMode::skills ? "hideSkillsManager" : "showSkillsManager",
                Qt::DirectConnection);
            return;
        case SidebarAction::usingTolva:
            emit workflowGuideRequested();
            return;
    }
}

bool ConversationListModel::isProjectGroupExpanded(const QString& groupKey) const {
    return !collapsedProjectGroupKeys_.contains(groupKey.toStdString());
}

void ConversationListModel::setProjectGroupExpanded(const QString& groupKey, bool expanded) {
    const std::string key = groupKey.toStdString();
    const bool changed =
        expanded ? collapsedProjectGroupKeys_.erase(key) > 0 : collapsedProjectGroupKeys_.insert(key).second;
    if (changed) rebuild();
}

void ConversationListModel::toggleProjectGroupExpansion(const QString& groupKey) {
    setProjectGroupExpanded(groupKey, !isProjectGroupExpanded(groupKey));
}

void ConversationListModel::toggleProjectGroupPreview(const QString& groupKey) {
    const std::string key = groupKey.toStdString();
    if (!expandedProjectPreviewKeys_.erase(key)) expandedProjectPreviewKeys_.insert(key);
    rebuild();
}

void ConversationListModel::setDraggedProjectGroupKey(std::optional<std::string> key) {
    if (key == draggedProjectGroupKey_) return;
    draggedProjectGroupKey_ = std::move(key);
    emit draggedProjectGroupKeyChanged();
}

void ConversationListModel::beginProjectGroupDrag(const QString& groupKey) {
    setDraggedProjectGroupKey(groupKey.toStdString());
}

void ConversationListModel::projectGroupDragEntered(const QString& targetGroupKey) {
    if (!appModel_ || !draggedProjectGroupKey_) return;
    const std::string target = targetGroupKey.toStdString();
    if (*draggedProjectGroupKey_ == target) return;
    const auto& groups = appModel_->conversationProjectGroups();
    const auto positionOf = [&](const std::string& key) {
        return std::find_if(groups.begin(), groups.end(),
                            [&](const auto& group) { return group.key == key; }) -
               groups.begin();
    };
    const auto from = positionOf(*draggedProjectGroupKey_);
    const auto to = positionOf(target);
    const auto count = static_cast<std::ptrdiff_t>(groups.size());
    if (from == count || to == count) return;
    appModel_->moveProjectGroups({static_cast<std::size_t>(from)}, from < to ? to + 1 : to);
}

bool ConversationListModel::dropOnProjectGroup() {
    setDraggedProjectGroupKey(std::nullopt);
    return true;
}

void ConversationListModel::endProjectGroupDrag() { setDraggedProjectGroupKey(std::nullopt); }

int ConversationListModel::rowOfConversation(const QString& conversationID) const {
    const std::string id = conversationID.toStdString();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].conversation && rows_[i].conversation->stableID == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tolva
