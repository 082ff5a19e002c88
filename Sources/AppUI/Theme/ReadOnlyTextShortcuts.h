#pragma once
// A read-only text that the user clicked into (a transcript message, a note of the settings) holds
// the keyboard focus, so that Ctrl+C copies what was selected there. Qt's text item then claims
// every key before the window's shortcuts see it: it leaves the shortcut-override query it does not
// answer accepted. While the window's focus is on such a text, this makes the text claim no key, so
// the window's shortcuts (Ctrl+F, Ctrl+,, Page Down, End, …) work there as anywhere, and the keys no
// shortcut takes (Ctrl+C, Ctrl+A) still reach the text.
//
// GUI thread only. QML: ReadOnlyTextShortcuts { window: theWindow }.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace tolva {

class ReadOnlyTextShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;
    ~ReadOnlyTextShortcuts() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

signals:
    void windowChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches the window's focused item while it is a read-only text.
    void followFocus();

    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    QPointer<QQuickItem> watched_;
};

}  // namespace tolva
