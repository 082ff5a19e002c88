#pragma once
// The sidebar's list (ConversationListRows) as one list model for one ListView, following the
// application model: whenever the library, the selection, the settings or the view mode change, the
// rows are laid out again and only the difference is published (rows removed, inserted or moved by
// their identity, changed rows updated), so the list keeps every delegate that stays and a change
// of one conversation costs a few signals whatever the library's size.
//
// It also holds the sidebar's view state that outlives its rows: which groups are collapsed, which
// show all their conversations, and which group is being dragged (kept for the window's life, never
// stored).
//
// GUI thread only.
#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppUI/AppModel.h"
#include "AppUI/ListModels/KeyedListModel.h"
#include "AppUI/Sidebar/ConversationListRows.h"
#include "Platform/ZonedCalendar.h"

namespace tolva {

class ConversationListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    // Over the list while the query found no conversation: "No conversations loaded" with the
    // error, or "No conversations".
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateSymbol READ emptyStateSymbol NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateDescription READ emptyStateDescription NOTIFY emptyStateChanged)
    Q_PROPERTY(
        QString draggedProjectGroupKey READ draggedProjectGroupKey NOTIFY draggedProjectGroupKeyChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "action", "threadsHeader", "groupHeader", "conversation", "overflow"
        KeyRole,                      // unique in the list
        TitleRole,                    // action title, group name, conversation title or overflow text
        SymbolRole,                   // action and overflow rows
        ActionRole,                   // "analyzeUsage", "skills", "usingTolva"
        ActiveRole,                   // action rows
        DisabledRole,                 // action rows
        GroupKeyRole,                 // headers, overflow rows and grouped conversations
        ProjectPathRole,              // headers: the folder, empty for the group without one
        CustomLabelRole,              // headers: the folder's own label, empty without one
        DefaultNameRole,              // headers: the folder's name without a label
        ExpandedRole,                 // headers
        ConversationIDRole,
        SourceKindRole,   // raw value
        AgeTextRole,      // "5m", "now"
        DateToolTipRole,  // the update date and time
        PinnedRole,
        SelectedRole,
        SelectLabelRole,  // "Open Codex conversation …"
        ShowingAllRole,   // overflow rows
    };
    Q_ENUM(Role)

    // Measures ages by the application model's wall clock (the system's while it has none).
    explicit ConversationListModel(QObject* parent = nullptr);
    ~ConversationListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);
    const std::vector<SidebarRow>& rows() const { return rows_; }

    bool showsEmptyState() const;
    QString emptyStateTitle() const;
    QString emptyStateSymbol() const;
    QString emptyStateDescription() const;
    QString draggedProjectGroupKey() const;

    // --- Action rows ---

    // "Analyze usage" leaves the dashboard when it is shown and opens it otherwise; "Skills" does
    // the same with the skills manager; "Using Tolva" asks for the workflow guide. A disabled row
    // does nothing.
    Q_INVOKABLE void activateAction(const QString& action);

    // --- Project groups ---

    Q_INVOKABLE bool isProjectGroupExpanded(const QString& groupKey) const;
    Q_INVOKABLE void setProjectGroupExpanded(const QString& groupKey, bool expanded);
    Q_INVOKABLE void toggleProjectGroupExpansion(const QString& groupKey);
    // All of the group's conversations, or its first five again.
    Q_INVOKABLE void toggleProjectGroupPreview(const QString& groupKey);

    // Dragging a header reorders the groups: each header the drag enters takes the dragged group to
    // its place (after it when moving down, before it when moving up). Whatever ends the drag (a
    // drop on a header, elsewhere, or none) forgets the dragged group, so a later drag of another
    // kind cannot reorder anything.
    Q_INVOKABLE void beginProjectGroupDrag(const QString& groupKey);
    Q_INVOKABLE void projectGroupDragEntered(const QString& targetGroupKey);
    Q_INVOKABLE bool dropOnProjectGroup();
    Q_INVOKABLE void endProjectGroupDrag();

    // The row of the conversation; -1 when it is not shown.
    Q_INVOKABLE int rowOfConversation(const QString& conversationID) const;
    // The conversation `step` rows of conversations after (or, negative, before) the selected one
    // in the list as shown; without a shown selection the first (step > 0) or the last (step < 0).
    // Empty past either end or without any conversation shown.
    Q_INVOKABLE QString adjacentConversationID(int step) const;

signals:
    void appModelChanged();
    void emptyStateChanged();
    void draggedProjectGroupKeyChanged();
    // "Using Tolva" was pressed: the window shows its guide.
    void workflowGuideRequested();

private:
    void follow();
    void rebuild();
    void publish(std::vector<SidebarRow> rows);
    void setDraggedProjectGroupKey(std::optional<std::string> key);
    QString dateToolTip(Date date) const;

    QPointer<AppModel> appModel_;
    std::vector<QMetaObject::Connection> connections_;

    // What the rows point into, held until rows built from newer lists replace them.
    std::shared_ptr<const std::vector<ConversationRecord>> conversations_;
    std::shared_ptr<const std::vector<ConversationProjectGroup>> groups_;
    std::set<std::string> pinnedConversationIDs_;
    std::vector<SidebarRow> rows_;
    Date now_ = 0;
    mutable std::optional<ZonedCalendar> calendar_;

    std::set<std::string> collapsedProjectGroupKeys_;
    std::set<std::string> expandedProjectPreviewKeys_;
    std::optional<std::string> draggedProjectGroupKey_;
};

}  // namespace tolva
