#pragma once
// The one palette of the application's windows: 27 named colour tokens, each with a light and a
// dark variant, resolved whenever the appearance changes, so every view follows the desktop's
// light or dark mode without code of its own. Views take every colour from here (QML: `Theme`);
// the panel shape and the sidebar gradient are Panel.qml and SidebarBackdrop.qml.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "AppUI/Theme/ThemeAppearance.h"

class QQmlEngine;
class QJSEngine;

namespace tolva {

// The tokens in declaration order.
enum class ThemeToken {
    accent,
    windowBackground,
    detailBackground,
    sidebarOverlay,
    chromeFill,
    fieldFill,
    toolbarFill,
    selectionFill,
    hoverFill,
    recessedFill,
    subtleStroke,
    strongStroke,
    primaryText,
    secondaryText,
    tertiaryText,
    success,
    successText,
    successFill,
    warning,
    warningText,
    warningFill,
    link,
    assistantBubble,
    userBubble,
    systemBubble,
    toolBubble,
    focusRing
};
inline constexpr std::size_t kThemeTokenCount = 27;

// sRGB components and alpha, each 0 to 1.
struct ThemeRGBA {
    double red, green, blue, alpha;
    bool operator==(const ThemeRGBA&) const = default;
};

struct ThemeTokenColors {
    std::string_view name;  // the token's name, as views spell it
    ThemeRGBA light;
    ThemeRGBA dark;
};

// Every token in declaration order.
const std::array<ThemeTokenColors, kThemeTokenCount>& themeTokenTable();
// The token's variant for the appearance.
ThemeRGBA themeColor(ThemeToken token, Appearance appearance);
// The desktop's signal colours, which views name beside the window's tokens: the red of
// destructive actions and errors, the orange and yellow of warnings and progress. Views draw text
// in them as in the text tokens.
enum class SystemColor { yellow, orange, red };
QColor systemColor(SystemColor color, Appearance appearance);

// The tokens views draw text and symbols in, and the surfaces they draw them on. Each text token
// (and each signal colour) reads at 4.5:1 or more on each surface laid over the window's or the
// detail's background, and on its own badge (itself at 14% opacity); the window's background reads
// so on the accent (the default button). The focus ring, the outline of the control that has the
// keyboard focus (FocusRing.qml), reads at 3:1 or more on each surface, as a control's outline must.
const std::vector<ThemeToken>& themeTextTokens();
const std::vector<ThemeToken>& themeSurfaceTokens();
// `top` laid over the opaque `below`: an opaque colour.
ThemeRGBA composited(ThemeRGBA top, ThemeRGBA below);
// The contrast ratio of the two, 1 to 21, by the relative luminance of sRGB colours; the
// foreground is laid over the opaque background first.
double contrastRatio(ThemeRGBA foreground, ThemeRGBA background);

#define TOLVA_THEME_TOKEN(name) \
    QColor name() const { return color(ThemeToken::name); }

class TolvaVisualTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor detailBackground READ detailBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor sidebarOverlay READ sidebarOverlay NOTIFY appearanceChanged)
    Q_PROPERTY(QColor chromeFill READ chromeFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor toolbarFill READ toolbarFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor selectionFill READ selectionFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hoverFill READ hoverFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor recessedFill READ recessedFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor subtleStroke READ subtleStroke NOTIFY appearanceChanged)
    Q_PROPERTY(QColor strongStroke READ strongStroke NOTIFY appearanceChanged)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor success READ success NOTIFY appearanceChanged)
    Q_PROPERTY(QColor successText READ successText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor successFill READ successFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warningFill READ warningFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor link READ link NOTIFY appearanceChanged)
    Q_PROPERTY(QColor assistantBubble READ assistantBubble NOTIFY appearanceChanged)
    Q_PROPERTY(QColor userBubble READ userBubble NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemBubble READ systemBubble NOTIFY appearanceChanged)
    Q_PROPERTY(QColor toolBubble READ toolBubble NOTIFY appearanceChanged)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemYellow READ systemYellow NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemOrange READ systemOrange NOTIFY appearanceChanged)
    Q_PROPERTY(QColor systemRed READ systemRed NOTIFY appearanceChanged)

public:
    // Follows `source`, which must outlive the theme.
    explicit TolvaVisualTheme(AppearanceSource& source, QObject* parent = nullptr);
    // The QML engine's instance, over the process's appearance source.
    static TolvaVisualTheme* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    bool isDark() const { return source_.appearance() == Appearance::dark; }
    QColor color(ThemeToken token) const;
    QColor systemYellow() const { return systemColor(SystemColor::yellow, source_.appearance()); }
    QColor systemOrange() const { return systemColor(SystemColor::orange, source_.appearance()); }
    QColor systemRed() const { return systemColor(SystemColor::red, source_.appearance()); }

    TOLVA_THEME_TOKEN(accent)
    TOLVA_THEME_TOKEN(windowBackground)
    TOLVA_THEME_TOKEN(detailBackground)
    TOLVA_THEME_TOKEN(sidebarOverlay)
    TOLVA_THEME_TOKEN(chromeFill)
    TOLVA_THEME_TOKEN(fieldFill)
    TOLVA_THEME_TOKEN(toolbarFill)
    TOLVA_THEME_TOKEN(selectionFill)
    TOLVA_THEME_TOKEN(hoverFill)
    TOLVA_THEME_TOKEN(recessedFill)
    TOLVA_THEME_TOKEN(subtleStroke)
    TOLVA_THEME_TOKEN(strongStroke)
    TOLVA_THEME_TOKEN(primaryText)
    TOLVA_THEME_TOKEN(secondaryText)
    TOLVA_THEME_TOKEN(tertiaryText)
    TOLVA_THEME_TOKEN(success)
    TOLVA_THEME_TOKEN(successText)
    TOLVA_THEME_TOKEN(successFill)
    TOLVA_THEME_TOKEN(warning)
    TOLVA_THEME_TOKEN(warningText)
    TOLVA_THEME_TOKEN(warningFill)
    TOLVA_THEME_TOKEN(link)
    TOLVA_THEME_TOKEN(assistantBubble)
    TOLVA_THEME_TOKEN(userBubble)
    TOLVA_THEME_TOKEN(systemBubble)
    TOLVA_THEME_TOKEN(toolBubble)
    TOLVA_THEME_TOKEN(focusRing)

signals:
    void appearanceChanged();

private:
    AppearanceSource& source_;
};

#undef TOLVA_THEME_TOKEN

}  // namespace tolva
