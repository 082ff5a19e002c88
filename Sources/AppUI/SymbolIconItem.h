#pragma once
// One symbol (QML: SymbolIcon) drawn in `color` at the item's size from our own drawings
// (SymbolIcons.h). A name without a drawing draws nothing.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace tolva {

class SymbolIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SymbolIcon)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool hasDrawing READ hasDrawing NOTIFY nameChanged)

public:
    explicit SymbolIconItem(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool hasDrawing() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    QString name_;
    QColor color_{Qt::black};
};

}  // namespace tolva
