#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMetaProperty>
#include <QPalette>
#include <set>

#include "AppUI/Theme/TolvaVisualTheme.h"

namespace tolva {
namespace {

void expectColor(const QColor& color, const ThemeRGBA& expected, const char* what) {
    // QColor keeps 16 bits per component.
    EXPECT_NEAR(color.redF(), expected.red, 1e-4) << what;
    EXPECT_NEAR(color.greenF(), expected.green, 1e-4) << what;
    EXPECT_NEAR(color.blueF(), expected.blue, 1e-4) << what;
    EXPECT_NEAR(color.alphaF(), expected.alpha, 1e-4) << what;
}

TEST(TolvaVisualThemeTests, TwoVariantsOfEveryToken) {
    EXPECT_EQ(themeColor(ThemeToken::windowBackground, Appearance::dark),
              (ThemeRGBA{0.082, 0.09, 0.106, 1.0}));
    EXPECT_EQ(themeColor(ThemeToken::windowBackground, Appearance::light),
              (ThemeRGBA{0.965, 0.972, 0.982, 1.0}));
    EXPECT_EQ(themeColor(ThemeToken::warningText, Appearance::light).blue, 0.0);
    // The strokes share their colour and differ in alpha only.
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        auto subtle = themeColor(ThemeToken::subtleStroke, appearance);
        auto strong = themeColor(ThemeToken::strongStroke, appearance);
        EXPECT_EQ((ThemeRGBA{subtle.red, subtle.green, subtle.blue, 0}),
                  (ThemeRGBA{strong.red, strong.green, strong.blue, 0}));
        EXPECT_LT(subtle.alpha, strong.alpha);
    }
    std::set<std::string_view> names;
    for (const auto& token : themeTokenTable()) {
        names.insert(token.name);
        EXPECT_NE(token.light, token.dark) << token.name;
    }
    EXPECT_EQ(names.size(), kThemeTokenCount);
}

// Every token is a property of the QML singleton under its own name, and it redraws in the other
// variant when the appearance changes.
TEST(TolvaVisualThemeTests, ThemeFollowsTheAppearance) {
    AppearanceSource source(Appearance::dark, /*followDesktop=*/false);
    TolvaVisualTheme theme(source);
    int changes = 0;
    QObject::connect(&theme, &TolvaVisualTheme::appearanceChanged, [&] { ++changes; });

    const QMetaObject* meta = theme.metaObject();
    for (std::size_t i = 0; i < kThemeTokenCount; ++i) {
        const auto& token = themeTokenTable()[i];
        const std::string name(token.name);
        int index = meta->indexOfProperty(name.c_str());
        ASSERT_GE(index, 0) << name;
        expectColor(meta->property(index).read(&theme).value<QColor>(), token.dark, name.c_str());
        EXPECT_EQ(theme.color(static_cast<ThemeToken>(i)),
                  meta->property(index).read(&theme).value<QColor>());
    }
    EXPECT_TRUE(theme.isDark());

    source.setForcedAppearance(Appearance::light);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(theme.property("dark").toBool());
    expectColor(theme.windowBackground(), {0.965, 0.972, 0.982, 1.0}, "windowBackground");
    source.setForcedAppearance(Appearance::light);
    EXPECT_EQ(changes, 1);  // no change, no redraw
}

// The desktop's signal colours are no tokens, but the singleton names them and follows the
// appearance alike.
TEST(TolvaVisualThemeTests, SystemColoursFollowTheAppearance) {
    AppearanceSource source(Appearance::light, /*followDesktop=*/false);
    TolvaVisualTheme theme(source);
    const auto expectSignals = [&](Appearance appearance) {
        EXPECT_EQ(theme.property("systemYellow").value<QColor>(),
                  systemColor(SystemColor::yellow, appearance));
        EXPECT_EQ(theme.property("systemOrange").value<QColor>(),
                  systemColor(SystemColor::orange, appearance));
        EXPECT_EQ(theme.property("systemRed").value<QColor>(), systemColor(SystemColor::red, appearance));
    };
    expectSignals(Appearance::light);
    source.setForcedAppearance(Appearance::dark);
    expectSignals(Appearance::dark);
    EXPECT_NE(systemColor(SystemColor::red, Appearance::dark),
              systemColor(SystemColor::red, Appearance::light));
}

ThemeRGBA rgba(const QColor& color) { return {color.redF(), color.greenF(), color.blueF(), color.alphaF()}; }

TEST(TolvaVisualThemeTests, ContrastRatiosFollowTheRelativeLuminance) {
    const ThemeRGBA black{0, 0, 0, 1}, white{1, 1, 1, 1};
    EXPECT_NEAR(contrastRatio(black, white), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(white, black), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(white, white), 1, 1e-9);
    EXPECT_NEAR(contrastRatio({0.4627, 0.4627, 0.4627, 1}, white), 4.54, 0.01);  // #767676
    // A translucent text is laid over its background first: at half strength black on white is grey.
    EXPECT_NEAR(contrastRatio({0, 0, 0, 0.5}, white), contrastRatio({0.5, 0.5, 0.5, 1}, white), 1e-9);
}

// Every surface, laid over the window's and the detail's backgrounds, by name.
std::vector<std::pair<std::string, ThemeRGBA>> surfacesOf(Appearance appearance) {
    std::vector<std::pair<std::string, ThemeRGBA>> surfaces;
    for (ThemeToken base : {ThemeToken::windowBackground, ThemeToken::detailBackground}) {
        const ThemeRGBA below = themeColor(base, appearance);
        for (ThemeToken surface : themeSurfaceTokens()) {
            surfaces.emplace_back(std::string(themeTokenTable()[static_cast<std::size_t>(surface)].name),
                                  composited(themeColor(surface, appearance), below));
        }
    }
    return surfaces;
}

// Every text and symbol colour reads at 4.5:1 or more on every surface it is drawn on, on the
// window's and the detail's backgrounds, and on its own badge; the default button's title on the
// accent too. A colour changed below that fails here, naming the pair.
TEST(TolvaVisualThemeTests, EveryTextColourReadsOnEverySurface) {
    constexpr double kMinimum = 4.5;
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char* mode = appearance == Appearance::dark ? "dark" : "light";
        std::vector<std::pair<std::string, ThemeRGBA>> texts;
        for (ThemeToken token : themeTextTokens())
            texts.emplace_back(themeTokenTable()[static_cast<std::size_t>(token)].name,
                               themeColor(token, appearance));
        for (auto [name, color] :
             {std::pair{"systemRed", SystemColor::red}, std::pair{"systemOrange", SystemColor::orange},
              std::pair{"systemYellow", SystemColor::yellow}})
            texts.emplace_back(name, rgba(systemColor(color, appearance)));

        const auto surfaces = surfacesOf(appearance);
        for (const auto& [text, color] : texts) {
            for (const auto& [surface, background] : surfaces) {
                EXPECT_GE(contrastRatio(color, background), kMinimum)
                    << mode << ": " << text << " on " << surface;
            }
            const ThemeRGBA badge =
                composited({color.red, color.green, color.blue, 0.14}, surfaces.front().second);
            EXPECT_GE(contrastRatio(color, badge), kMinimum) << mode << ": " << text << " on its badge";
        }
        const ThemeRGBA accent =
            composited(themeColor(ThemeToken::accent, appearance), surfaces.front().second);
        EXPECT_GE(contrastRatio(themeColor(ThemeToken::windowBackground, appearance), accent), kMinimum)
            << mode << ": the default button's title";
    }
}

// The ring of the control that has the keyboard focus stands out at 3:1 or more from every surface,
// in light and dark.
TEST(TolvaVisualThemeTests, TheFocusRingStandsOutOnEverySurface) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const auto& [surface, background] : surfacesOf(appearance)) {
            EXPECT_GE(contrastRatio(themeColor(ThemeToken::focusRing, appearance), background), 3.0)
                << (appearance == Appearance::dark ? "dark" : "light") << ": on " << surface;
        }
    }
}

TEST(TolvaVisualThemeTests, AppearanceComesFromTheEnvironmentThePortalOrThePalette) {
    EXPECT_EQ(forcedAppearance("dark"), Appearance::dark);
    EXPECT_EQ(forcedAppearance("light"), Appearance::light);
    EXPECT_EQ(forcedAppearance("Dark"), std::nullopt);
    EXPECT_EQ(forcedAppearance(std::nullopt), std::nullopt);

    EXPECT_EQ(appearanceFromPortalColorScheme(1), Appearance::dark);
    EXPECT_EQ(appearanceFromPortalColorScheme(2), Appearance::light);
    EXPECT_EQ(appearanceFromPortalColorScheme(0), std::nullopt);
    EXPECT_EQ(appearanceFromPortalColorScheme(7), std::nullopt);

    EXPECT_EQ(appearanceFromWindowColor(QColor(30, 30, 34)), Appearance::dark);
    EXPECT_EQ(appearanceFromWindowColor(QColor(239, 239, 239)), Appearance::light);
}

TEST(TolvaVisualThemeTests, WithoutAnOverrideThePaletteDecidesAndIsFollowed) {
    const QPalette original = QGuiApplication::palette();
    AppearanceSource source(std::nullopt, /*followDesktop=*/false);
    int changes = 0;
    QObject::connect(&source, &AppearanceSource::appearanceChanged, [&] { ++changes; });

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(20, 20, 24));
    QGuiApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.appearance(), Appearance::dark);

    QPalette light = original;
    light.setColor(QPalette::Window, QColor(245, 245, 245));
    QGuiApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.appearance(), Appearance::light);
    EXPECT_GE(changes, 1);
    QGuiApplication::setPalette(original);
}

}  // namespace
}  // namespace tolva
