// The sources' badges: one monogram per source, templates for the seven sources drawn in the row's
// tint, colours of their own (light and dark) for the others, and the display name where there is
// no artwork.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>

#include "AppUI/Sidebar/SourceBadge.h"

namespace tolva {
namespace {

TEST(SourceBadgeTests, EverySourceHasItsOwnMonogramAndTheTemplatesAreTheSeven) {
    const std::set<SourceKind> templated = {
        SourceKind::codex,       SourceKind::claude, SourceKind::gemini,       SourceKind::chatgpt,
        SourceKind::claudeChats, SourceKind::cursor, SourceKind::claudeDesktop};
    std::set<std::string_view> monograms;
    for (SourceKind kind : allCases<SourceKind>()) {
        const SourceBadgeArtwork& artwork = sourceBadgeArtwork(kind);
        SCOPED_TRACE(std::string(rawValue(kind)));
        EXPECT_FALSE(artwork.monogram.empty());
        EXPECT_LE(artwork.monogram.size(), 2u);
        monograms.insert(artwork.monogram);
        EXPECT_EQ(artwork.templated, templated.contains(kind));
        if (!artwork.templated) {
            EXPECT_NE(artwork.tileLight, artwork.tileDark);
        }
    }
    EXPECT_EQ(monograms.size(), 14u);
    EXPECT_EQ(sourceBadgeArtwork("rooCode")->monogram, sourceBadgeArtwork(SourceKind::rooCode).monogram);
    EXPECT_FALSE(sourceBadgeArtwork("RooCode"));
}

struct Drawing {
    QColor tile;           // inside the tile's corner
    int seeThroughMiddle;  // pixels of the tile's middle (where the monogram is) mostly transparent
};

Drawing drawn(SourceBadgeItem& badge) {
    badge.setSize(28);
    badge.setWidth(28);
    badge.setHeight(28);
    QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    badge.paint(&painter);
    painter.end();
    Drawing drawing{image.pixelColor(5, 5), 0};
    for (int y = 8; y < 20; ++y) {
        for (int x = 6; x < 22; ++x) drawing.seeThroughMiddle += image.pixelColor(x, y).alpha() < 128;
    }
    return drawing;
}

TEST(SourceBadgeTests, TemplatesTakeTheTintAndCutTheirLettersOut) {
    SourceBadgeItem badge;
    badge.setSourceKind("codex");
    badge.setTint(QColor(10, 20, 200));
    EXPECT_TRUE(badge.hasArtwork());
    const Drawing codex = drawn(badge);
    EXPECT_EQ(codex.tile, QColor(10, 20, 200));
    EXPECT_GT(codex.seeThroughMiddle, 10);  // the monogram is cut out

    badge.setSourceKind("aider");
    const Drawing light = drawn(badge);
    badge.setDark(true);
    const Drawing dark = drawn(badge);
    EXPECT_NE(light.tile, QColor(10, 20, 200));  // its own colour, not the tint
    EXPECT_NE(light.tile, dark.tile);
    EXPECT_EQ(light.seeThroughMiddle, 0);  // its letters are drawn on the tile
}

TEST(SourceBadgeTests, AKindWithoutArtworkShowsItsName) {
    SourceBadgeItem badge;
    badge.setSourceKind("rooCode");
    EXPECT_EQ(badge.fallbackText(), "Roo Code");
    badge.setSourceKind("someday");
    EXPECT_FALSE(badge.hasArtwork());
    EXPECT_EQ(badge.fallbackText(), "someday");
    EXPECT_EQ(drawn(badge).tile.alpha(), 0);  // nothing drawn
}

}  // namespace
}  // namespace tolva
