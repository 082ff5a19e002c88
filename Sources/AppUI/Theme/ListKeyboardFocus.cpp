#include "AppUI/Theme/ListKeyboardFocus.h"

#include <QAbstractItemModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QQmlContext>
#include <algorithm>
#include <functional>

namespace tolva {
namespace {

// ListView.Contain: the view moves as little as it takes to show the whole row.
constexpr int kPositionContain = 4;
// Room kept around a control brought into view, for its focus mark drawn just outside it.
constexpr qreal kRevealMargin = 6;

// A stop of the Tab order that holds the keys only until it has passed them on.
class ListKeyboardStop final : public QQuickItem {
public:
    explicit ListKeyboardStop(std::function<void(Qt::FocusReason)> focused) : focused_(std::move(focused)) {
        setActiveFocusOnTab(true);
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        QQuickItem::focusInEvent(event);
        focused_(event->reason());
    }

private:
    std::function<void(Qt::FocusReason)> focused_;
};

// The controls under `item` that Tab stops at, in Tab's order; the stops of a list inside it are
// passed over (its controls are not).
void collectTabStops(QQuickItem* item, std::vector<QQuickItem*>& controls) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || !child->isEnabled()) continue;
        if (child->activeFocusOnTab() && !dynamic_cast<ListKeyboardStop*>(child)) controls.push_back(child);
        collectTabStops(child, controls);
    }
}

// Lays out what under `item` (itself included) waits to be, the innermost first.
void layOut(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) layOut(child);
    item->ensurePolished();
}

// The model index a row's item was built for: its `index` property, else its context's.
int builtIndex(QQuickItem* item) {
    QVariant index = item->property("index");
    if (!index.isValid()) {
        if (const QQmlContext* context = qmlContext(item)) index = context->contextProperty("index");
    }
    bool isNumber = false;
    const int value = index.toInt(&isNumber);
    return isNumber ? value : -1;
}

// Stops that pass the keys to one another (a window of lists without a control) end here.
int stopsPassing = 0;

}  // namespace

ListKeyboardFocus::~ListKeyboardFocus() {
    if (window_) window_->removeEventFilter(this);
    delete beforeRows_;
    delete afterRows_;
}

void ListKeyboardFocus::setList(QQuickItem* list) {
    if (list == list_) return;
    if (list_) disconnect(list_, nullptr, this, nullptr);
    delete beforeRows_;
    delete afterRows_;
    list_ = list;
    if (list_) {
        beforeRows_ =
            new ListKeyboardStop([this](Qt::FocusReason why) { stopFocused(Stop::beforeRows, why); });
        afterRows_ = new ListKeyboardStop([this](Qt::FocusReason why) { stopFocused(Stop::afterRows, why); });
        for (QQuickItem* stop : {beforeRows_.data(), afterRows_.data()}) {
            stop->setParent(list_);
            stop->setParentItem(list_);
        }
        if (QQuickItem* content = rowsContent()) {
            beforeRows_->stackBefore(content);
            afterRows_->stackAfter(content);
        }
        connect(list_, &QQuickItem::windowChanged, this, &ListKeyboardFocus::followWindow);
    }
    followWindow();
    emit listChanged();
}

void ListKeyboardFocus::setControlRole(const QString& role) {
    if (role == controlRole_) return;
    controlRole_ = role;
    emit controlRoleChanged();
}

void ListKeyboardFocus::setControlRoleValues(const QStringList& values) {
    if (values == controlRoleValues_) return;
    controlRoleValues_ = values;
    emit controlRoleChanged();
}

void ListKeyboardFocus::followWindow() {
    QQuickWindow* window = list_ ? list_->window() : nullptr;
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    disconnect(focusConnection_);
    window_ = window;
    if (!window_) return;
    window_->installEventFilter(this);
    focusConnection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                               &ListKeyboardFocus::revealFocusedControl);
}

// Tab moves along the children's order: the rows are put in theirs just before.
bool ListKeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        passedTo_ = nullptr;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && list_ && list_->isVisible()) orderRows();
    }
    return false;
}

QQuickItem* ListKeyboardFocus::rowsContent() const {
    return list_ ? list_->property("contentItem").value<QQuickItem*>() : nullptr;
}

QQuickItem* ListKeyboardFocus::rowItem(int index) const {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list_, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

std::vector<ListKeyboardFocus::BuiltRow> ListKeyboardFocus::builtRows() const {
    std::vector<BuiltRow> rows;
    QQuickItem* content = rowsContent();
    if (!content) return rows;
    for (QQuickItem* child : content->childItems()) {
        const int index = builtIndex(child);
        // Items the list released keep their index until they are deleted.
        if (index >= 0 && rowItem(index) == child) rows.push_back({index, child});
    }
    std::sort(rows.begin(), rows.end(),
              [](const BuiltRow& a, const BuiltRow& b) { return a.index < b.index; });
    return rows;
}

std::vector<ListKeyboardFocus::BuiltRow> ListKeyboardFocus::orderRows() {
    auto rows = builtRows();
    for (std::size_t i = 1; i < rows.size(); ++i) rows[i].item->stackAfter(rows[i - 1].item);
    return rows;
}

void ListKeyboardFocus::stopFocused(Stop stop, Qt::FocusReason reason) {
    if (!list_) return;
    // Qt's forceActiveFocus() gives the keys back to the item it was called on when that item
    // passed them on as it took them, as a stop does: they go where the stop passed them.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && passedTo_) {
        passedTo_->forceActiveFocus(passedReason_);
        return;
    }
    if (stopsPassing > 2) return;
    const bool forward = reason != Qt::BacktabFocusReason;
    ++stopsPassing;
    const auto rows = orderRows();
    QQuickItem* target = nullptr;
    if (!rows.empty()) {
        if ((stop == Stop::beforeRows) == forward) {
            // Entering the rows: from the first, or going back, the last.
            target = controlFrom(forward ? 0 : list_->property("count").toInt() - 1, forward);
        } else {
            // Leaving the built rows: on to the rows past them.
            target = controlFrom(forward ? rows.back().index + 1 : rows.front().index - 1, forward);
        }
    }
    // Else on past the list; round to its other end when it holds the window's only controls.
    if (!target) target = (forward ? afterRows_ : beforeRows_)->nextItemInFocusChain(forward);
    const Qt::FocusReason onward = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (target == beforeRows_ || target == afterRows_) {
        stopFocused(target == beforeRows_ ? Stop::beforeRows : Stop::afterRows, onward);
    } else if (target) {
        passedReason_ = onward;
        target->forceActiveFocus(onward);
        // Where the keys ended (past another list's stop, perhaps), until the event that moved
        // them is over.
        passedTo_ = window_ ? window_->activeFocusItem() : target;
        QMetaObject::invokeMethod(
            this, [this] { passedTo_ = nullptr; }, Qt::QueuedConnection);
    }
    --stopsPassing;
}

std::function<bool(int index)> ListKeyboardFocus::rowsHoldingControls() const {
    const auto every = [](int) { return true; };
    if (controlRole_.isEmpty()) return every;
    auto* model = qobject_cast<QAbstractItemModel*>(list_->property("model").value<QObject*>());
    const int role = model ? model->roleNames().key(controlRole_.toUtf8(), -1) : -1;
    if (role < 0) return every;
    return [model, role, values = controlRoleValues_](int index) {
        return values.contains(model->data(model->index(index, 0), role).toString());
    };
}

QQuickItem* ListKeyboardFocus::controlFrom(int start, bool forward) {
    const int count = list_->property("count").toInt();
    const qreal shownFrom = list_->property("contentY").toReal();
    bool moved = false;
    const auto mayHoldControls = rowsHoldingControls();
    for (int index = start; index >= 0 && index < count; index += forward ? 1 : -1) {
        if (!mayHoldControls(index)) continue;
        QQuickItem* row = rowItem(index);
        if (!row) {
            if (!moved) emit movingForKeys();
            QMetaObject::invokeMethod(list_, "positionViewAtIndex", Q_ARG(int, index),
                                      Q_ARG(int, kPositionContain));
            moved = true;
            orderRows();
            row = rowItem(index);
            if (!row) continue;
        }
        std::vector<QQuickItem*> controls;
        collectTabStops(row, controls);
        if (!controls.empty()) return forward ? controls.front() : controls.back();
    }
    if (moved) list_->setProperty("contentY", shownFrom);
    return nullptr;
}

void ListKeyboardFocus::revealFocusedControl() {
    QQuickItem* content = rowsContent();
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    if (!focused || !content || !focused->property("visualFocus").toBool()) return;
    QQuickItem* row = focused;
    while (row && row->parentItem() != content) row = row->parentItem();
    if (!row) return;
    // A row just built has its size once laid out, and the rows their places.
    layOut(row);
    QMetaObject::invokeMethod(list_, "forceLayout");
    const QRectF place = focused->mapRectToItem(content, QRectF(0, 0, focused->width(), focused->height()));
    const qreal top = list_->property("contentY").toReal();
    const qreal height = list_->height();
    qreal y = top;
    if (place.bottom() + kRevealMargin > y + height) y = place.bottom() + kRevealMargin - height;
    if (place.top() - kRevealMargin < y) y = place.top() - kRevealMargin;
    const qreal originY = list_->property("originY").toReal();
    const qreal highest = originY - list_->property("topMargin").toReal();
    const qreal lowest = std::max(highest, originY + list_->property("contentHeight").toReal() +
                                               list_->property("bottomMargin").toReal() - height);
    y = std::clamp(y, highest, lowest);
    if (y == top) return;
    emit movingForKeys();
    list_->setProperty("contentY", y);
}

}  // namespace tolva
