#pragma once
// The small badge of a conversation's source: our own monogram artwork, one tile per source, with
// a light and a dark variant (never another vendor's logo). Seven sources are drawn as templates in
// the colour the view tints them with (the row's secondary text); the other seven keep colours of
// their own. QML: SourceBadge { sourceKind: "codex"; size: 14; tint: …; dark: Theme.dark }, which
// draws the source's display name in place of a tile for a kind it has no artwork for.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <optional>
#include <string_view>

#include "AppCore/Kinds.h"
#include "AppUI/Theme/TolvaVisualTheme.h"

namespace tolva {

struct SourceBadgeArtwork {
    std::string_view monogram;  // one or two letters
    // Drawn as a template (its shape in the view's tint) rather than in the colours below.
    bool templated = false;
    ThemeRGBA tileLight{}, tileDark{};
    ThemeRGBA glyphLight{}, glyphDark{};
};

// The artwork of every source kind.
const SourceBadgeArtwork& sourceBadgeArtwork(SourceKind kind);
// The artwork for a raw source name; none for a name that is no source kind.
std::optional<SourceBadgeArtwork> sourceBadgeArtwork(std::string_view rawKind);

class SourceBadgeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SourceBadgeTile)
    Q_PROPERTY(QString sourceKind READ sourceKind WRITE setSourceKind NOTIFY sourceKindChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY appearanceChanged)
    Q_PROPERTY(bool hasArtwork READ hasArtwork NOTIFY sourceKindChanged)
    // The text shown without artwork: the source's display name, else the raw name.
    Q_PROPERTY(QString fallbackText READ fallbackText NOTIFY sourceKindChanged)

public:
    explicit SourceBadgeItem(QQuickItem* parent = nullptr);

    QString sourceKind() const { return sourceKind_; }
    void setSourceKind(const QString& kind);
    qreal size() const { return implicitWidth(); }
    void setSize(qreal size);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    bool hasArtwork() const;
    QString fallbackText() const;

    void paint(QPainter* painter) override;

signals:
    void sourceKindChanged();
    void sizeChanged();
    void appearanceChanged();

private:
    QString sourceKind_;
    QColor tint_{Qt::gray};
    bool dark_ = false;
};

}  // namespace tolva
