#pragma once
// The picture of one source (QML: SourceIcon { kind: "codex"; size: 18 }) in a size × size
// square: the installed application's icon or our bundled tile (SourceIconLookup.h), scaled to
// fit with its own colours and clipped to corners of 0.2 × size, else the source's symbol at
// 0.7 × size in `symbolColor`. Looked up again whenever the kind, the size or the appearance
// changes, never remembered between items.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

#include "AppUI/Sidebar/SourceIconLookup.h"

namespace tolva {

class SourceIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SourceIcon)
    // The source's raw value ("claudeDesktop"); an unknown one draws nothing.
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    // The dark appearance takes the dark variant of the bundled tiles.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor symbolColor READ symbolColor WRITE setSymbolColor NOTIFY symbolColorChanged)
    // "application", "bundled" or "symbol": where the picture came from.
    Q_PROPERTY(QString origin READ origin NOTIFY originChanged)

public:
    explicit SourceIconItem(QQuickItem* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    qreal size() const { return implicitWidth(); }
    void setSize(qreal size);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    QColor symbolColor() const { return symbolColor_; }
    void setSymbolColor(const QColor& color);
    QString origin() const;

    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void sizeChanged();
    void darkChanged();
    void symbolColorChanged();
    void originChanged();

protected:
    void componentComplete() override;

private:
    void resolve();

    QString kind_;
    bool dark_ = false;
    QColor symbolColor_{Qt::gray};
    std::optional<SourceIconChoice> choice_;
};

}  // namespace tolva
