#pragma once
// Tab and Shift+Tab through a list whose rows are built only near the screen (a ListView): the
// rows' controls take the keys in the rows' order, rows not built yet included, and the control
// that takes them is scrolled into view.
//
// Qt's own Tab order inside a list follows the order in which the list built its rows, and knows
// only the rows built: after a reorder, or once rows were built while scrolling up, it jumps about,
// and it leaves the list at the last row built. So the built rows are put back in their order
// before each Tab, and two stops of no size, before and after the rows, take the keys where Tab
// enters or leaves them and pass them on at once: entering, to the first control of the first row
// that has one (going back, the last of the last), built if need be; leaving the built rows, to
// that of the next row past them; else on past the list.
//
// A model role may say which rows hold a control (`controlRole`, `controlRoleValues`); rows of
// other values are passed over without being built.
//
// GUI thread only. QML: ListKeyboardFocus { list: theListView }.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <vector>

namespace tolva {

class ListKeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(QString controlRole READ controlRole WRITE setControlRole NOTIFY controlRoleChanged)
    Q_PROPERTY(QStringList controlRoleValues READ controlRoleValues WRITE setControlRoleValues NOTIFY
                   controlRoleChanged)

public:
    using QObject::QObject;
    ~ListKeyboardFocus() override;

    QQuickItem* list() const { return list_; }
    void setList(QQuickItem* list);
    QString controlRole() const { return controlRole_; }
    void setControlRole(const QString& role);
    QStringList controlRoleValues() const { return controlRoleValues_; }
    void setControlRoleValues(const QStringList& values);

signals:
    void listChanged();
    void controlRoleChanged();
    // The list is about to move for the keys: to show the control that took them, or to build
    // the rows Tab goes on to.
    void movingForKeys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Stop { beforeRows, afterRows };
    struct BuiltRow {
        int index;
        QQuickItem* item;
    };

    void followWindow();
    QQuickItem* rowsContent() const;
    // The rows built now, in the model's order.
    std::vector<BuiltRow> builtRows() const;
    // Puts the built rows' items in the model's order among the content's children, the order
    // Tab follows; returns them in that order.
    std::vector<BuiltRow> orderRows();
    // A stop took the keys, for that reason (Tab going forwards, Shift+Tab back).
    void stopFocused(Stop stop, Qt::FocusReason reason);
    // The first (or last) control from row `start` on, forwards or back, building rows on the way;
    // null when none.
    QQuickItem* controlFrom(int start, bool forward);
    // Which rows may hold a control: every row, or those whose `controlRole` reads one of
    // `controlRoleValues`.
    std::function<bool(int index)> rowsHoldingControls() const;
    QQuickItem* rowItem(int index) const;
    // The list moves to show the control that has the keys, when the keyboard gave them to it.
    void revealFocusedControl();

    QPointer<QQuickItem> list_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection focusConnection_;
    QPointer<QQuickItem> beforeRows_;
    QPointer<QQuickItem> afterRows_;
    // Where a stop passed the keys, while the event that moved them lasts.
    QPointer<QQuickItem> passedTo_;
    Qt::FocusReason passedReason_ = Qt::TabFocusReason;
    QString controlRole_;
    QStringList controlRoleValues_;
};

}  // namespace tolva
