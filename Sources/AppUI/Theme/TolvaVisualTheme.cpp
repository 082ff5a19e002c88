#include "AppUI/Theme/TolvaVisualTheme.h"

#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

// Every text token reads at 4.5:1 or more on every surface token, in both variants (see
// themeTextTokens); the accent, link, success, warning and text greys were darkened in light and
// the tertiary and secondary greys and the accent lightened in dark to get there, and the dark
// selection made a little deeper.
constexpr std::array<ThemeTokenColors, kThemeTokenCount> kTokens = {{
    {"accent", {0.297, 0.384, 0.519, 1.0}, {0.581, 0.67, 0.815, 1.0}},
    {"windowBackground", {0.965, 0.972, 0.982, 1.0}, {0.082, 0.09, 0.106, 1.0}},
    {"detailBackground", {0.98, 0.984, 0.991, 1.0}, {0.097, 0.106, 0.125, 1.0}},
    {"sidebarOverlay", {0.955, 0.965, 0.978, 0.98}, {0.109, 0.121, 0.145, 0.84}},
    {"chromeFill", {0.943, 0.953, 0.969, 0.96}, {0.125, 0.14, 0.166, 0.84}},
    {"fieldFill", {0.934, 0.946, 0.964, 0.98}, {0.141, 0.158, 0.188, 0.94}},
    {"toolbarFill", {0.969, 0.975, 0.985, 0.97}, {0.136, 0.148, 0.176, 0.9}},
    {"selectionFill", {0.85, 0.886, 0.936, 0.98}, {0.2, 0.255, 0.35, 0.92}},
    {"hoverFill", {0.9, 0.924, 0.957, 0.94}, {0.176, 0.206, 0.252, 0.8}},
    {"recessedFill", {0.914, 0.93, 0.952, 0.94}, {0.164, 0.187, 0.226, 0.86}},
    {"subtleStroke", {0.208, 0.247, 0.312, 0.08}, {0.88, 0.902, 0.941, 0.16}},
    {"strongStroke", {0.208, 0.247, 0.312, 0.14}, {0.88, 0.902, 0.941, 0.26}},
    {"primaryText", {0.17, 0.213, 0.28, 0.92}, {0.889, 0.907, 0.939, 0.95}},
    {"secondaryText", {0.215, 0.25, 0.306, 0.88}, {0.759, 0.79, 0.848, 0.9}},
    {"tertiaryText", {0.24, 0.267, 0.31, 0.82}, {0.723, 0.747, 0.791, 0.84}},
    {"success", {0.281, 0.386, 0.536, 1.0}, {0.592, 0.69, 0.839, 1.0}},
    {"successText", {0.222, 0.318, 0.469, 1.0}, {0.678, 0.749, 0.855, 1.0}},
    {"successFill", {0.878, 0.917, 0.969, 0.98}, {0.171, 0.221, 0.298, 0.92}},
    {"warning", {0.474, 0.362, 0.129, 1.0}, {0.845, 0.695, 0.416, 1.0}},
    {"warningText", {0.5, 0.352, 0.0, 1.0}, {0.871, 0.751, 0.534, 1.0}},
    {"warningFill", {0.969, 0.931, 0.863, 0.98}, {0.255, 0.213, 0.136, 0.92}},
    {"link", {0.18, 0.39, 0.604, 1.0}, {0.482, 0.694, 0.886, 1.0}},
    {"assistantBubble", {0.94, 0.949, 0.962, 0.97}, {0.145, 0.166, 0.2, 0.94}},
    {"userBubble", {0.913, 0.932, 0.96, 0.97}, {0.16, 0.191, 0.24, 0.94}},
    {"systemBubble", {0.962, 0.966, 0.973, 0.96}, {0.184, 0.197, 0.225, 0.94}},
    {"toolBubble", {0.947, 0.954, 0.966, 0.96}, {0.137, 0.157, 0.191, 0.9}},
    {"focusRing", {0.106, 0.4, 0.82, 1.0}, {0.45, 0.68, 1.0, 1.0}},
}};

}  // namespace

const std::array<ThemeTokenColors, kThemeTokenCount>& themeTokenTable() { return kTokens; }

ThemeRGBA themeColor(ThemeToken token, Appearance appearance) {
    const auto& entry = kTokens[static_cast<std::size_t>(token)];
    return appearance == Appearance::dark ? entry.dark : entry.light;
}

// The desktop's signal colours, deep enough in light and light enough in dark to be read as text on
// every surface.
QColor systemColor(SystemColor color, Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    switch (color) {
        case SystemColor::yellow:
            return dark ? QColor(255, 214, 10) : QColor(117, 94, 0);
        case SystemColor::orange:
            return dark ? QColor(255, 159, 10) : QColor(142, 83, 0);
        case SystemColor::red:
            return dark ? QColor(255, 134, 127) : QColor(180, 42, 34);
    }
    return {};
}

const std::vector<ThemeToken>& themeTextTokens() {
    static const std::vector<ThemeToken> tokens = {
        ThemeToken::primaryText, ThemeToken::secondaryText, ThemeToken::tertiaryText,
        ThemeToken::successText, ThemeToken::warningText,   ThemeToken::link,
        ThemeToken::accent,      ThemeToken::success,       ThemeToken::warning,
    };
    return tokens;
}

const std::vector<ThemeToken>& themeSurfaceTokens() {
    static const std::vector<ThemeToken> tokens = {
        ThemeToken::windowBackground, ThemeToken::detailBackground, ThemeToken::sidebarOverlay,
        ThemeToken::chromeFill,       ThemeToken::fieldFill,        ThemeToken::toolbarFill,
        ThemeToken::selectionFill,    ThemeToken::hoverFill,        ThemeToken::recessedFill,
        ThemeToken::successFill,      ThemeToken::warningFill,      ThemeToken::assistantBubble,
        ThemeToken::userBubble,       ThemeToken::systemBubble,     ThemeToken::toolBubble,
    };
    return tokens;
}

ThemeRGBA composited(ThemeRGBA top, ThemeRGBA below) {
    const auto mix = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
    return {mix(top.red, below.red), mix(top.green, below.green), mix(top.blue, below.blue), 1.0};
}

double contrastRatio(ThemeRGBA foreground, ThemeRGBA background) {
    const auto luminance = [](ThemeRGBA c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    const double a = luminance(composited(foreground, background)), b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TolvaVisualTheme::TolvaVisualTheme(AppearanceSource& source, QObject* parent)
    : QObject(parent), source_(source) {
    connect(&source_, &AppearanceSource::appearanceChanged, this, &TolvaVisualTheme::appearanceChanged);
}

TolvaVisualTheme* TolvaVisualTheme::create(QQmlEngine*, QJSEngine*) {
    return new TolvaVisualTheme(AppearanceSource::shared());  // the engine owns it
}

QColor TolvaVisualTheme::color(ThemeToken token) const {
    const ThemeRGBA c = themeColor(token, source_.appearance());
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

}  // namespace tolva
