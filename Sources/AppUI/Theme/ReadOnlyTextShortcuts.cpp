#include "AppUI/Theme/ReadOnlyTextShortcuts.h"

#include <QEvent>

namespace tolva {
namespace {

// A text item (multi-line or one line) that the user cannot edit.
bool isReadOnlyText(const QQuickItem* item) {
    return item && (item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput")) &&
           item->property("readOnly").toBool();
}

}  // namespace

ReadOnlyTextShortcuts::~ReadOnlyTextShortcuts() {
    if (watched_) watched_->removeEventFilter(this);
}

void ReadOnlyTextShortcuts::setWindow(QQuickWindow* window) {
    if (window == window_) return;
    disconnect(focusConnection_);
    window_ = window;
    if (window_)
        focusConnection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                                   &ReadOnlyTextShortcuts::followFocus);
    followFocus();
    emit windowChanged();
}

void ReadOnlyTextShortcuts::followFocus() {
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    if (!isReadOnlyText(focused)) focused = nullptr;
    if (focused == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = focused;
    if (watched_) watched_->installEventFilter(this);
}

// The text is asked first whether it wants a key for itself; answering no (and keeping the text
// from answering) lets the window's shortcuts take it, or the text itself when none does.
bool ReadOnlyTextShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || watched != watched_) return false;
    event->ignore();
    return true;
}

}  // namespace tolva
