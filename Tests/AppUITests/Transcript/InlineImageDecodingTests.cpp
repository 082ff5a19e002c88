#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <memory>

#include "AppUI/Transcript/InlineImageDecoding.h"
#include "AppUI/Transcript/InlineImageProvider.h"
#include "AppUI/Transcript/ThumbnailCache.h"
#include "TranscriptTestImages.h"

namespace tolva {
namespace {

using testing::declaredPNG;
using testing::imageBytes;

TEST(InlineImageDecodingTests, MeasuresFromTheHeaderAndRefusesWhatIsNoPicture) {
    EXPECT_EQ(InlineImageDecoding::measure(imageBytes(640, 480)), (PixelSize{640, 480}));
    EXPECT_EQ(InlineImageDecoding::measure(imageBytes(7, 5, "JPEG")), (PixelSize{7, 5}));
    EXPECT_EQ(InlineImageDecoding::measure(imageBytes(9, 4, "BMP")), (PixelSize{9, 4}));
    EXPECT_EQ(InlineImageDecoding::measure(""), std::nullopt);
    EXPECT_EQ(InlineImageDecoding::measure("just words, no picture at all"), std::nullopt);
    EXPECT_EQ(InlineImageDecoding::measure(std::string("\x89PNG\r\n\x1a\n", 8)), std::nullopt);
    // The bomb's header is read without decoding anything.
    EXPECT_EQ(InlineImageDecoding::measure(declaredPNG(50'000, 50'000)), (PixelSize{50'000, 50'000}));
}

TEST(InlineImageDecodingTests, DecodesScaledToTheBoxAndRefusesADecompressionBomb) {
    const QSize box(440, 320);
    EXPECT_EQ(InlineImageDecoding::decode(imageBytes(2000, 1000), box).size(), QSize(440, 220));
    EXPECT_EQ(InlineImageDecoding::decode(imageBytes(300, 1200, "JPEG"), box).size(), QSize(80, 320));
    // Never larger than the picture itself.
    EXPECT_EQ(InlineImageDecoding::decode(imageBytes(4, 3), box).size(), QSize(4, 3));
    EXPECT_EQ(InlineImageDecoding::decode(imageBytes(4, 3), QSize()).size(), QSize(4, 3));
    EXPECT_TRUE(InlineImageDecoding::decode("no picture", box).isNull());

    // 50,000 × 50,000 pixels would take 10 GB: refused before any decoding.
    const std::string bomb = declaredPNG(50'000, 50'000);
    EXPECT_LT(bomb.size(), 1000u);
    EXPECT_TRUE(InlineImageDecoding::decode(bomb, box).isNull());
    // The limit is the memory of a whole decode: 8192 × 8192 × 4 bytes is exactly 256 MB.
    EXPECT_TRUE(InlineImageDecoding::decode(declaredPNG(8193, 8192), box).isNull());
    EXPECT_TRUE(InlineImageDecoding::decode(imageBytes(64, 64), box, 64 * 64 * 4 - 1).isNull());
    EXPECT_FALSE(InlineImageDecoding::decode(imageBytes(64, 64), box, 64 * 64 * 4).isNull());
}

TEST(InlineImageDecodingTests, TheThumbnailCacheIsBoundedByBytes) {
    QImage image(100, 100, QImage::Format_ARGB32);  // 40,000 bytes
    image.fill(Qt::red);
    ThumbnailCache cache(100'000);
    cache.insert("a", image);
    cache.insert("b", image);
    EXPECT_TRUE(cache.find("a"));  // now the most recent
    cache.insert("c", image);      // "b" goes
    EXPECT_TRUE(cache.find("a"));
    EXPECT_FALSE(cache.find("b"));
    EXPECT_TRUE(cache.find("c"));
    EXPECT_EQ(cache.totalBytes(), 80'000);
    cache.insert("a", image);  // replacing costs nothing twice
    EXPECT_EQ(cache.totalBytes(), 80'000);
    QImage huge(200, 200, QImage::Format_ARGB32);
    cache.insert("huge", huge);  // larger than the whole bound: not kept, nothing dropped
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_EQ(cache.totalBytes(), 80'000);
}

class InlineImageProviderTests : public ::testing::Test {
protected:
    // The response's picture once it finished, or a null image for an error.
    QImage request(const QString& id, QSize size) {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        provider.waitForDone();
        if (!response->errorString().isEmpty()) return {};
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        return factory ? factory->image() : QImage();
    }

    InlineImageRegistry registry;
    InlineImageProvider provider{registry, 16 * 1024 * 1024};
};

TEST_F(InlineImageProviderTests, DecodesRegisteredPicturesOffTheGuiThreadAndCachesThem) {
    auto bytes = std::make_shared<const std::string>(imageBytes(1000, 500));
    const QString key = registry.add(bytes);
    EXPECT_EQ(registry.add(std::make_shared<const std::string>(*bytes)), key);  // same bytes, same key
    EXPECT_EQ(request(key, QSize(440, 320)).size(), QSize(440, 220));
    EXPECT_GT(provider.cache().totalBytes(), 0);
    EXPECT_EQ(request(key, QSize(440, 320)).size(), QSize(440, 220));

    // A failed decode is an error: the view hides the picture.
    auto bomb = std::make_shared<const std::string>(declaredPNG(50'000, 50'000));
    EXPECT_TRUE(request(registry.add(bomb), QSize(440, 320)).isNull());
    EXPECT_TRUE(request(QStringLiteral("unknown"), QSize(440, 320)).isNull());
    // The registry holds bytes only while their owner does.
    bytes.reset();
    EXPECT_EQ(registry.find(key), nullptr);
}

}  // namespace
}  // namespace tolva
