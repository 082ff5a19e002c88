#pragma once
// One symbol (QML: SymbolIcon) drawn in `color` at the item's size from our own drawings
// (SymbolIcons.h). A name without a drawing draws nothing.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace tolva {

// Draws the symbol's drawing in `color` into `rect` (nothing for a name without a drawing).
void paintSymbol(QPainter* painter, const QString& name, const QRectF& rect, const QColor& color,
                 qreal devicePixelRatio);

class SymbolIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SymbolIcon)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The side of the square the symbol is drawn in, as its implicit width and height.
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool hasDrawing READ hasDrawing NOTIFY nameChanged)

public:
    explicit SymbolIconItem(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal size() const { return implicitWidth(); }
    void setSize(qreal size);
    bool hasDrawing() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    QString name_;
    QColor color_{Qt::black};
};

}  // namespace tolva
