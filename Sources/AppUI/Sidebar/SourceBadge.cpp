/*
 * Draws a rounded square holding a short monogram for a source kind. A constexpr table, indexed by
 * the kind's enum value, gives each kind one of two looks. A template is drawn in the item's tint
 * with its letters cut out; other kinds have fixed light and dark tile and glyph colours.
 * SourceBadgeItem takes the kind, size, tint and dark mode from QML and repaints on changes that
 * affect drawing.
 */
#include "AppUI/Sidebar/SourceBadge.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <array>

namespace tolva {
namespace {

constexpr double kCornerShare = 0.22;  // of the side: 3.08 points at 14

constexpr ThemeRGBA rgb(int red, int green, int blue) {
    // Takes channels from 0 to 255 and stores them as fractions with full opacity.
    return {red / 255.0, green / 255.0, blue / 255.0, 1};
}

constexpr ThemeRGBA kWhite = rgb(255, 255, 255);
constexpr ThemeRGBA kInk = rgb(28, 29, 32);

// A template: the monogram cut out of a tile in the view's tint.
constexpr SourceBadgeArtwork templated(std::string_view monogram) { return {monogram, true, {}, {}, {}, {}}; }

// The light glyph is always white, and the dark glyph is white unless a kind passes its own.
constexpr SourceBadgeArtwork tile(std::string_view monogram, ThemeRGBA light, ThemeRGBA dark,
                                  ThemeRGBA darkGlyph = kWhite) {
    return {monogram, false, light, dark, kWhite, darkGlyph};
}

// In SourceKind's order.
constexpr std::array<SourceBadgeArtwork, 14> kArtwork = {{
    templated("Cx"),                                        // Codex
    templated("CC"),                                        // Claude Code
    templated("Ge"),                                        // Gemini CLI
    tile("Co", rgb(110, 64, 201), rgb(139, 111, 224)),      // GitHub Copilot CLI
    tile("Oc", rgb(47, 49, 54), rgb(201, 205, 212), kInk),  // OpenCode
    tile("Cd", rgb(199, 119, 0), rgb(224, 154, 43)),        // Conductor
    tile("Go", rgb(15, 138, 126), rgb(43, 179, 163)),       // Goose
    tile("Cl", rgb(37, 99, 235), rgb(91, 141, 239)),        // Cline
    tile("Ro", rgb(217, 72, 15), rgb(240, 108, 59)),        // Roo Code
    tile("Ai", rgb(47, 158, 68), rgb(81, 194, 106)),        // Aider
    templated("GP"),                                        // ChatGPT
    templated("Ch"),                                        // Claude Chats
    templated("Cu"),                                        // Cursor
    templated("CD"),                                        // Claude Desktop
}};

QColor qtColor(const ThemeRGBA& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

}  // namespace

const SourceBadgeArtwork& sourceBadgeArtwork(SourceKind kind) {
    return kArtwork[static_cast<std::size_t>(kind)];
}

// Unknown raw strings give no artwork, which hasArtwork() reports and paint() treats as nothing to
// draw.
std::optional<SourceBadgeArtwork> sourceBadgeArtwork(std::string_view rawKind) {
    auto kind = enumFromRaw<SourceKind>(rawKind);
    if (!kind) return std::nullopt;
    return sourceBadgeArtwork(*kind);
}

SourceBadgeItem::SourceBadgeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(14, 14);
    setAntialiasing(true);
}

void SourceBadgeItem::setSourceKind(const QString& kind) {
    if (kind == sourceKind_) return;
    sourceKind_ = kind;
    emit sourceKindChanged();
    update();
}

void SourceBadgeItem::setSize(qreal size) {
    // Keeps the item square by setting both implicit dimensions. An unchanged size emits nothing.
    if (size == implicitWidth() && size == implicitHeight()) return;
    setImplicitSize(size, size);
    emit sizeChanged();
}

void SourceBadgeItem::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    emit appearanceChanged();
    update();
}

void SourceBadgeItem::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit appearanceChanged();
    update();
}

bool SourceBadgeItem::hasArtwork() const { return sourceBadgeArtwork(sourceKind_.toStdString()).has_value(); }

QString SourceBadgeItem::fallbackText() const {
    const std::string raw = sourceKind_.toStdString();
    // A raw string that names no kind is shown as it is.
    if (auto kind = enumFromRaw<SourceKind>(raw)) {
        const std::string_view name = displayName(*kind);
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return sourceKind_;
}

void SourceBadgeItem::paint(QPainter* painter) {
    const auto artwork = sourceBadgeArtwork(sourceKind_.toStdString());
    const QSizeF area(width(), height());
    if (!artwork || area.isEmpty()) return;
    // Uses the shorter side, centred. A 20 by 14 item draws a 14-point square starting 3 points
    // in.
    const qreal side = std::min(area.width(), area.height());
    const QRectF square((area.width() - side) / 2, (area.height() - side) / 2, side, side);
    // Drawn apart first, so the template's letters can be cut out of its tile.
    const qreal scale = window() ? window()->devicePixelRatio() : 1.0;
    QImage image((area * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter drawing(&image);
    drawing.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(square, side * kCornerShare, side * kCornerShare);
    const QColor fill = artwork->templated ? tint_ : qtColor(dark_ ? artwork->tileDark : artwork->tileLight);
    drawing.fillPath(shape, fill);

    QFont font;
    font.setBold(true);
    // At a side of 14, two letters get a 7-pixel font and one letter gets qRound(8.96), which is
    // 9. The floor of 1 keeps tiny sizes drawable.
    const qreal share = artwork->monogram.size() > 1 ? 0.5 : 0.64;
    font.setPixelSize(std::max(1, qRound(side * share)));
    // Tightens the letters by 3 percent of the side, which is 0.42 pixels at 14.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -side * 0.03);
    drawing.setFont(font);
    if (artwork->templated) {
        // DestinationOut erases the tile wherever text is drawn, using only the pen's alpha, so
        // the letters become transparent holes.
        drawing.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        drawing.setPen(Qt::black);
    } else {
        drawing.setPen(qtColor(dark_ ? artwork->glyphDark : artwork->glyphLight));
    }
    drawing.drawText(
        square, Qt::AlignCenter,
        QString::fromLatin1(artwork->monogram.data(), static_cast<qsizetype>(artwork->monogram.size())));
    drawing.end();
    painter->drawImage(QPointF(0, 0), image);
}

}  // namespace tolva
