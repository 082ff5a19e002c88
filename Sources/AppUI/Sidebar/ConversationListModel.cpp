/*
 * Presents the rows from buildSidebarRows as a Qt list model and keeps them in step with the
 * application model. follow connects library, selection, settings and view-mode changes to
 * rebuild. rebuild gathers the current shared lists, settings and the sidebar's own view state
 * into a SidebarRowsInput. publish then applies keyed edits to the shown rows and emits
 * dataChanged only for ranges whose content differs. Rows hold pointers into the conversation and
 * group lists, so those lists are held in members until rows built from newer lists replace them.
 */
#include "AppUI/Sidebar/ConversationListModel.h"

#include <algorithm>
#include <cmath>

#include "AppCore/CompactRelativeTimeFormatter.h"
#include "AppUI/Theme/QtText.h"
#include "AppUI/Theme/WindowDisplayRules.h"

namespace tolva {
namespace {

// Gives the text used both for KindRole and as the KeyRole prefix; the trailing "" is reached only
// for a value outside the enum.
const char* sidebarRowKindName(SidebarRowKind kind) {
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

// Maps a name back to its action by building each candidate action row and comparing its key id,
// so the accepted names are exactly what SidebarRow::key gives; an unknown name yields nothing.
std::optional<SidebarAction> actionNamed(const QString& name) {
    for (auto action : {SidebarAction::analyzeUsage, SidebarAction::skills, SidebarAction::usingTolva}) {
        if (SidebarRow{.kind = SidebarRowKind::action, .action = action}.key().id == name.toStdString())
            return action;
    }
    return std::nullopt;
}

}  // namespace

ConversationListModel::ConversationListModel(QObject* parent) : KeyedListModel(parent) {}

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
    // A row outside the list gives an empty QVariant for every role.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const SidebarRow& row = rows_[static_cast<std::size_t>(index.row())];
    // Either pointer may be null depending on the kind; roles that dereference them without a
    // check rely on header rows carrying a group and conversation rows a conversation.
    const ConversationRecord* conversation = row.conversation;
    const ConversationProjectGroup* group = row.group;
    switch (role) {
        case KindRole:
            return QString::fromLatin1(sidebarRowKindName(row.kind));
        case KeyRole: {
            const ListKey key = row.key();
            // The kind prefix keeps keys of different kinds apart even when their ids match.
            return QString::fromLatin1(sidebarRowKindName(row.kind)) + QLatin1Char(':') + qtText(key.id);
        }
        case TitleRole:
            switch (row.kind) {
                case SidebarRowKind::action:
                    return qtText(sidebarActionRow(row.action).title);
                case SidebarRowKind::threadsHeader:
                    return QStringLiteral("Threads");
                case SidebarRowKind::groupHeader:
                    return qtText(group->displayName);
                case SidebarRowKind::conversation:
                    return qtText(conversation->title);
                case SidebarRowKind::overflow:
                    return qtText(overflowRowText(row.showingAll, row.hiddenCount));
            }
            return {};
        case SymbolRole:
            if (row.kind == SidebarRowKind::action) return qtText(sidebarActionRow(row.action).symbol);
            if (row.kind == SidebarRowKind::overflow) return qtText(overflowRowSymbol(row.showingAll));
            return QString();
        case ActionRole:
            return row.kind == SidebarRowKind::action ? qtText(row.key().id) : QString();
        case ActiveRole:
            return row.active;
        case DisabledRole:
            return row.disabled;
        case GroupKeyRole:
            return group ? qtText(group->key) : QString();
        case ProjectPathRole:
            return group && group->projectPath ? qtText(*group->projectPath) : QString();
        case CustomLabelRole:
            // Only headers have a custom label, and only while a model is set; a folder without a
            // label reads as empty.
            if (row.kind != SidebarRowKind::groupHeader || !appModel_) return QString();
            return qtText(appModel_->library().customProjectFolderLabel(group->projectPath).value_or(""));
        case DefaultNameRole:
            if (row.kind != SidebarRowKind::groupHeader) return QString();
            return qtText(ConversationProjectGrouping::defaultDisplayName(group->projectPath));
        case ExpandedRole:
            return row.expanded;
        case ConversationIDRole:
            return conversation ? qtText(conversation->stableID) : QString();
        case SourceKindRole:
            return conversation ? qtText(rawValue(conversation->sourceKind)) : QString();
        case AgeTextRole:
            // The age is measured against now_, the time of the last publish, not the current
            // clock; publish refreshes this role once that time has moved.
            return conversation ? qtText(CompactRelativeTimeFormatter::string(conversation->updatedAt, now_))
                                : QString();
        case DateToolTipRole:
            return conversation ? dateToolTip(conversation->updatedAt) : QString();
        case PinnedRole:
            return row.pinned;
        case SelectedRole:
            return row.selected;
        case SelectLabelRole:
            if (!conversation) return QString();
            return qtText(ConversationRowRules::selectAccessibilityLabel(conversation->sourceKind,
                                                                         conversation->title));
        case ShowingAllRole:
            return row.showingAll;
        default:
            return {};
    }
}

// The platform's abbreviated date with its short time: "Jun 15, 2025, 2:30 PM".
QString ConversationListModel::dateToolTip(Date date) const {
    // A non-finite date (NaN or infinity) gets no tooltip.
    if (!std::isfinite(date)) return QString();
    // The calendar is created on first use and reused for every later tooltip.
    if (!calendar_) calendar_ = ZonedCalendar::current();
    return qtText(calendar_->abbreviatedDateTime(date));
}

void ConversationListModel::setAppModel(AppModel* model) {
    // Setting the same model again does nothing: no reconnection, rebuild or signal.
    if (appModel_ == model) return;
    appModel_ = model;
    follow();
    emit appModelChanged();
}

void ConversationListModel::follow() {
    // Every connection to the previous model is dropped first, so a replaced model no longer
    // triggers rebuilds.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    if (appModel_) {
        for (auto signal : {&LibraryFeature::libraryChanged, &LibraryFeature::selectionChanged}) {
            connections_.push_back(
                connect(&appModel_->library(), signal, this, &ConversationListModel::rebuild));
        }
        for (auto signal : {&AppModel::settingsChanged, &AppModel::viewModeChanged}) {
            connections_.push_back(connect(appModel_, signal, this, &ConversationListModel::rebuild));
        }
        // Writer state only affects the empty-state texts, not the rows, so it emits
        // emptyStateChanged instead of rebuilding.
        connections_.push_back(connect(&appModel_->status(), &WindowStatus::writerStateChanged, this,
                                       &ConversationListModel::emptyStateChanged));
    }
    // The rebuild runs at once, also without a model, in which case the list becomes empty.
    rebuild();
    emit emptyStateChanged();
}

// The rows of the current lists and state; only the difference from the rows shown is published.
void ConversationListModel::rebuild() {
    // The old lists are moved into locals so they stay alive through publish({}), which still
    // compares against the old rows pointing into them; they are freed on return.
    if (!appModel_) {
        auto noLists = std::move(conversations_);
        auto noGroups = std::move(groups_);
        publish({});
        return;
    }
    auto conversations = appModel_->library().sharedConversations();
    auto groups = appModel_->library().sharedConversationProjectGroups();
    const AppSettingsSnapshot& settings = appModel_->settingsStore().snapshot();
    // The pinned set is copied into a member so the input points at a set the model owns rather
    // than into the settings snapshot.
    pinnedConversationIDs_ = settings.pinnedConversationIDs;
    const bool inConversations = appModel_->viewMode() == AppModel::ViewMode::conversations;
    const auto& selected = appModel_->library().selectedConversationID();
    SidebarRowsInput input;
    input.conversations = conversations.get();
    input.groups = groups.get();
    input.groupByProject = settings.groupConversationsByProject;
    input.collapsedGroupKeys = &collapsedProjectGroupKeys_;
    input.expandedPreviewKeys = &expandedProjectPreviewKeys_;
    input.pinnedConversationIDs = &pinnedConversationIDs_;
    // A selection is marked only while the conversations view is shown.
    if (inConversations && selected) input.selectedConversationID = *selected;
    input.analysisShown = appModel_->viewMode() == AppModel::ViewMode::analysis;
    input.skillsShown = appModel_->viewMode() == AppModel::ViewMode::skills;
    // On the first rebuild there is no previous list, so this stays false; follow emits
    // emptyStateChanged itself in that case.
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
    // now_ starts at 0, so the first publish always counts as a move; after that, ages are
    // refreshed once the clock has moved by at least 1.
    const bool agesMoved = std::abs(now - now_) >= 1;
    now_ = now;
    applyKeyedEdits(rows_, rows, [](const SidebarRow& row) { return row.key(); });
    // Every row now has the key of the new row at its place: update those that show something else.
    std::vector<std::pair<int, int>> changed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows_[i].showsSameAs(rows[i])) continue;
        const auto row = static_cast<int>(i);
        // Adjacent changed rows merge into one range: changes at rows 2, 3, 4 and 7 give ranges
        // (2,4) and (7,7), so two dataChanged signals.
        if (!changed.empty() && changed.back().second == row - 1) {
            changed.back().second = row;
        } else {
            changed.emplace_back(row, row);
        }
    }
    // rows_ must hold the new rows before dataChanged is emitted, so views read the new content.
    rows_ = std::move(rows);
    for (const auto& [first, last] : changed) emit dataChanged(index(first), index(last));
    // Every row's age text is refreshed, including unchanged rows, because all of those texts
    // depend on now_.
    if (agesMoved && !rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {AgeTextRole});
}

bool ConversationListModel::showsEmptyState() const {
    // This reads the library's current list rather than the one last laid out.
    return appModel_ && appModel_->library().conversations().empty();
}

QString ConversationListModel::emptyStateTitle() const {
    // A writer error counts as a failure only when its message is non-empty.
    const bool failed =
        appModel_ && appModel_->status().writerError() && !appModel_->status().writerError()->empty();
    return failed ? QStringLiteral("No conversations loaded") : QStringLiteral("No conversations");
}

QString ConversationListModel::emptyStateSymbol() const {
    const bool failed =
        appModel_ && appModel_->status().writerError() && !appModel_->status().writerError()->empty();
    return failed ? QStringLiteral("exclamationmark.bubble")
                  : QStringLiteral("bubble.left.and.text.bubble.right");
}

QString ConversationListModel::emptyStateDescription() const {
    // Any writer error is shown here, even an empty one.
    if (!appModel_ || !appModel_->status().writerError()) return QString();
    return qtText(*appModel_->status().writerError());
}

QString ConversationListModel::draggedProjectGroupKey() const {
    return draggedProjectGroupKey_ ? qtText(*draggedProjectGroupKey_) : QString();
}

void ConversationListModel::activateAction(const QString& name) {
    const auto action = actionNamed(name);
    // An unknown action name or a missing model does nothing.
    if (!appModel_ || !action) return;
    const AppModel::ViewMode mode = appModel_->viewMode();
    switch (*action) {
        case SidebarAction::analyzeUsage:
            // Pressing the action while its view is shown leaves that view.
            if (mode == AppModel::ViewMode::analysis) return appModel_->analysis().dismissRetro();
            if (appModel_->library().conversations().empty()) return;  // the row is disabled
            // Entering the dashboard starts it on its overview (AnalysisModelBridge).
            return appModel_->analysis().prepareRetro();
        case SidebarAction::skills:
            if (mode == AppModel::ViewMode::skills) return appModel_->skills().hideSkillsManager();
            return appModel_->skills().showSkillsManager();
        case SidebarAction::usingTolva:
            emit workflowGuideRequested();
            return;
    }
}

bool ConversationListModel::isProjectGroupExpanded(const QString& groupKey) const {
    // A group is expanded unless its key is collapsed, so an unknown key counts as expanded.
    return !collapsedProjectGroupKeys_.contains(groupKey.toStdString());
}

void ConversationListModel::setProjectGroupExpanded(const QString& groupKey, bool expanded) {
    const std::string key = groupKey.toStdString();
    // changed is true only when the set really changes, so repeating the current state does not
    // rebuild.
    const bool changed =
        expanded ? collapsedProjectGroupKeys_.erase(key) > 0 : collapsedProjectGroupKeys_.insert(key).second;
    if (changed) rebuild();
}

void ConversationListModel::toggleProjectGroupExpansion(const QString& groupKey) {
    setProjectGroupExpanded(groupKey, !isProjectGroupExpanded(groupKey));
}

void ConversationListModel::toggleProjectGroupPreview(const QString& groupKey) {
    const std::string key = groupKey.toStdString();
    // This toggles membership: erase returns 0 when the key was absent, and then the key is
    // inserted.
    if (!expandedProjectPreviewKeys_.erase(key)) expandedProjectPreviewKeys_.insert(key);
    rebuild();
}

void ConversationListModel::setDraggedProjectGroupKey(std::optional<std::string> key) {
    // No signal is emitted when the dragged key is unchanged.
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
    // Entering the dragged group's own header does nothing.
    if (*draggedProjectGroupKey_ == target) return;
    const auto& groups = appModel_->library().conversationProjectGroups();
    const auto positionOf = [&](const std::string& key) {
        return std::find_if(groups.begin(), groups.end(),
                            [&](const auto& group) { return group.key == key; }) -
               groups.begin();
    };
    const auto from = positionOf(*draggedProjectGroupKey_);
    const auto to = positionOf(target);
    const auto count = static_cast<std::ptrdiff_t>(groups.size());
    // If either key is not among the current groups, nothing moves.
    if (from == count || to == count) return;
    // The destination is an insertion index in the list before removal: moving from 1 down to 3
    // passes 4, landing after the target; moving from 3 up to 1 passes 1, landing before it.
    appModel_->library().moveProjectGroups({static_cast<std::size_t>(from)}, from < to ? to + 1 : to);
}

bool ConversationListModel::dropOnProjectGroup() {
    setDraggedProjectGroupKey(std::nullopt);
    // Reordering has already happened while headers were entered, so the drop only ends the drag
    // and always returns true.
    return true;
}

void ConversationListModel::endProjectGroupDrag() { setDraggedProjectGroupKey(std::nullopt); }

int ConversationListModel::rowOfConversation(const QString& conversationID) const {
    const std::string id = conversationID.toStdString();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // This is a linear search over the shown rows, and only conversation rows carry a
        // conversation.
        if (rows_[i].conversation && rows_[i].conversation->stableID == id) return static_cast<int>(i);
    }
    return -1;
}

QString ConversationListModel::adjacentConversationID(int step) const {
    std::vector<const ConversationRecord*> shown;
    std::optional<std::size_t> selected;
    for (const SidebarRow& row : rows_) {
        if (!row.conversation) continue;
        if (row.selected) selected = shown.size();
        shown.push_back(row.conversation);
    }
    // A step of 0 gives empty even when there is a selection.
    if (shown.empty() || step == 0) return {};
    // Without a selection: step 1 gives the first conversation, 2 the second, -1 the last and -2
    // the one before it.
    std::ptrdiff_t at = step > 0 ? step - 1 : static_cast<std::ptrdiff_t>(shown.size()) + step;
    // With the selection at index 3 among the shown conversations, step -1 gives index 2 and step
    // 2 gives index 5.
    if (selected) at = static_cast<std::ptrdiff_t>(*selected) + step;
    // Going past either end gives empty; there is no wrap-around.
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(shown.size())) return {};
    return QString::fromStdString(shown[static_cast<std::size_t>(at)]->stableID);
}

}  // namespace tolva
