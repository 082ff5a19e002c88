/*
 * Paints a source's picture as a QML item, keeping the result of one lookup in choice_. Changes to
 * the kind, size or appearance each run resolve(), which calls resolveSourceIcon again; a change
 * to the symbol colour only repaints. Lookups wait until componentComplete, so properties set
 * while QML builds the item cost one lookup. paint draws the chosen image, or the symbol when the
 * choice has no image, or nothing when the kind did not parse.
 */
#include "AppUI/Sidebar/SourceIconItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>

#include "AppUI/Theme/SymbolIconItem.h"

namespace tolva {

SourceIconItem::SourceIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(18, 18);
    setAntialiasing(true);
}

void SourceIconItem::setKind(const QString& kind) {
    if (kind == kind_) return;
    kind_ = kind;
    emit kindChanged();
    resolve();
}

void SourceIconItem::setSize(qreal size) {
    // The item stays square, so an unchanged size means both implicit dimensions already equal it.
    if (size == implicitWidth() && size == implicitHeight()) return;
    setImplicitSize(size, size);
    emit sizeChanged();
    resolve();
}

void SourceIconItem::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit darkChanged();
    resolve();
}

void SourceIconItem::setSymbolColor(const QColor& color) {
    if (color == symbolColor_) return;
    symbolColor_ = color;
    emit symbolColorChanged();
    // The colour is only used when painting the symbol, so no new lookup is needed.
    update();
}

QString SourceIconItem::origin() const {
    if (!choice_) return {};
    switch (choice_->origin) {
        case SourceIconChoice::Origin::application:
            return QStringLiteral("application");
        case SourceIconChoice::Origin::bundled:
            return QStringLiteral("bundled");
        case SourceIconChoice::Origin::symbol:
            break;
    }
    // The symbol origin and the fall-through of the switch end here alike.
    return QStringLiteral("symbol");
}

void SourceIconItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    resolve();
}

// Property changes while QML creates the item are resolved once, when it is complete.
void SourceIconItem::resolve() {
    if (!isComponentComplete()) return;
    // A raw name that is no SourceKind leaves choice_ empty: paint draws nothing and origin()
    // returns an empty string.
    const auto kind = enumFromRaw<SourceKind>(kind_.toStdString());
    choice_.reset();
    if (kind) {
        // Read for the sharpest screen the item may be shown on.
        const int pixels = static_cast<int>(std::ceil(size() * 2));
        choice_ = resolveSourceIcon(*kind, dark_ ? Appearance::dark : Appearance::light, pixels,
                                    DesktopLocations::current());
    }
    // Emitted on every resolve, even when the origin stays the same.
    emit originChanged();
    update();
}

void SourceIconItem::paint(QPainter* painter) {
    if (!choice_) return;
    const QRectF square(0, 0, size(), size());
    // No image means neither an application icon nor the bundled tile read, so the symbol is
    // drawn.
    if (choice_->image.isNull()) {
        // For size 18 the symbol is 12.6 wide, centred, so it spans 2.7 to 15.3 on each axis.
        const qreal symbol = 0.7 * size();
        const QRectF centred(square.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol));
        paintSymbol(painter, QString::fromStdString(choice_->symbolName), centred, symbolColor_,
                    window() ? window()->devicePixelRatio() : 1.0);
        return;
    }
    QSizeF fitted = choice_->image.size();
    // A 64 × 32 image in an 18 square becomes 18 × 9, placed from y = 4.5 to 13.5.
    fitted.scale(square.size(), Qt::KeepAspectRatio);
    const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    QPainterPath corners;
    // For size 18 the corner radius is 3.6; the clip trims any part of the image in the corners.
    corners.addRoundedRect(square, 0.2 * size(), 0.2 * size());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(corners);
    painter->drawImage(target, choice_->image);
}

}  // namespace tolva
