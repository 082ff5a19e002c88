#pragma once
// The settings window's state: its four pages as row lists (SettingsRows.h), rebuilt from the
// application model and the settings snapshot whenever either announces a change while the window
// is shown, so a setting changed elsewhere shows at once; the selected tab; and the Cursor file
// importer. Every control writes on every edit, through the settings store (SettingsRules.h) or a
// model action, except the root fields, which write when their editing ends; the presenter keeps
// no settings of its own, only the root fields' texts not applied yet.
//
// GUI thread only. QML: SettingsPresenter { model: …; active: window.visible }.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "AppUI/AppModel.h"
#include "AppUI/Desktop/DesktopServices.h"
#include "AppUI/Settings/SettingsActions.h"
#include "AppUI/Settings/SettingsRowModel.h"
#include "Platform/Date.h"

namespace tolva {

struct SettingsPresenterServices {
    // Absent: the model's own actions, reached through SettingsModelBridge.
    std::shared_ptr<SettingsActions> actions;
    std::shared_ptr<OpenPanel> openPanel;
    std::shared_ptr<const Clock> clock;
};

class SettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    // Rows are built only while the window is shown, and afresh when it is shown again.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // 0 Library, 1 Paths, 2 Adapters, 3 Health.
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool showCursorImporter READ showCursorImporter NOTIFY showCursorImporterChanged)
    Q_PROPERTY(tolva::SettingsRowModel* libraryRows READ libraryRows CONSTANT)
    Q_PROPERTY(tolva::SettingsRowModel* pathsRows READ pathsRows CONSTANT)
    Q_PROPERTY(tolva::SettingsRowModel* adaptersRows READ adaptersRows CONSTANT)
    Q_PROPERTY(tolva::SettingsRowModel* healthRows READ healthRows CONSTANT)

public:
    // The desktop's file dialog and the system clock.
    explicit SettingsPresenter(QObject* parent = nullptr);
    SettingsPresenter(SettingsPresenterServices services, QObject* parent = nullptr);
    ~SettingsPresenter() override;

    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    bool active() const { return active_; }
    void setActive(bool active);
    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab);
    bool showCursorImporter() const { return showCursorImporter_; }
    SettingsRowModel* libraryRows() { return &libraryRows_; }
    SettingsRowModel* pathsRows() { return &pathsRows_; }
    SettingsRowModel* adaptersRows() { return &adaptersRows_; }
    SettingsRowModel* healthRows() { return &healthRows_; }

    // --- The controls (by their row's key) ---

    // A switch: "toggle:<setting>".
    Q_INVOKABLE void setToggle(const QString& key, bool isOn);
    // Every edit of a text field. "text:<setting>" is stored as typed; "root:<source>" is only
    // remembered: a root is applied when its editing ends (a root applied at each keystroke would
    // make every prefix of the path a source for a while).
    Q_INVOKABLE void setText(const QString& key, const QString& text);
    // A text field's editing ended (Return, or the field lost the focus): "root:<source>" is
    // applied by the root field rule when its text can be used; otherwise the field keeps the text
    // and says why it is not used.
    Q_INVOKABLE void finishText(const QString& key, const QString& text);
    // A source's card of "Visible Sources" (the sidebar's filter, not a setting).
    Q_INVOKABLE void setSourceSelected(const QString& kind, bool isOn);
    // The character budget's stepper: one step up (1) or down (-1), within its bounds.
    Q_INVOKABLE void stepBudget(int direction);
    // An action card's button: importing Cursor files, refreshing the sources or removing the key.
    Q_INVOKABLE void runAction(const QString& key);
    // "Unarchive" of an archived folder ("folder:<path>") or conversation ("conversation:<id>").
    Q_INVOKABLE void unarchive(const QString& key);

signals:
    void modelChanged();
    void activeChanged();
    void selectedTabChanged();
    void showCursorImporterChanged();

private:
    void rebuild();
    void chooseCursorFiles();
    SettingsActions* actions();

    SettingsPresenterServices services_;
    std::unique_ptr<SettingsActions> modelBridge_;
    QPointer<AppModel> model_;
    QMetaObject::Connection connections_[3];
    bool active_ = false;
    int selectedTab_ = 0;
    bool showCursorImporter_ = false;
    // Root fields' texts not applied, until the window is hidden.
    std::map<SourceKind, RootFieldDraft> rootDrafts_;
    SettingsRowModel libraryRows_;
    SettingsRowModel pathsRows_;
    SettingsRowModel adaptersRows_;
    SettingsRowModel healthRows_;
};

}  // namespace tolva
