#include "AppUI/Theme/SymbolIconItem.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include "AppUI/Theme/SymbolIcons.h"

namespace tolva {

SymbolIconItem::SymbolIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

void SymbolIconItem::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
    update();
}

void SymbolIconItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    update();
}

void SymbolIconItem::setSize(qreal size) {
    if (size == implicitWidth() && size == implicitHeight()) return;
    setImplicitSize(size, size);
    emit sizeChanged();
}

bool SymbolIconItem::hasDrawing() const { return symbolSVG(name_.toStdString()).has_value(); }

void paintSymbol(QPainter* painter, const QString& name, const QRectF& rect, const QColor& color,
                 qreal devicePixelRatio) {
    const auto svg = symbolSVG(name.toStdString());
    const QSize size = rect.size().toSize();
    if (!svg || size.isEmpty()) return;
    QSvgRenderer renderer(QByteArray(svg->data(), static_cast<qsizetype>(svg->size())));
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter drawing(&image);
    drawing.setRenderHint(QPainter::Antialiasing);
    renderer.render(&drawing, QRectF(QPointF(0, 0), QSizeF(size)));
    // The drawing is black: keep its shape, take the colour.
    drawing.setCompositionMode(QPainter::CompositionMode_SourceIn);
    drawing.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    drawing.end();
    painter->drawImage(rect.topLeft(), image);
}

void SymbolIconItem::paint(QPainter* painter) {
    paintSymbol(painter, name_, QRectF(0, 0, width(), height()), color_,
                window() ? window()->devicePixelRatio() : 1.0);
}

}  // namespace tolva
