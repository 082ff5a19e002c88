#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppUI/Theme/ByteCountFormat.h"
#include "AppUI/Transcript/InlineImageDecoding.h"
#include "AppUI/Transcript/TranscriptRichContent.h"
#include "Platform/Json.h"
#include "Platform/Regex.h"
#include "TranscriptTestImages.h"

namespace tolva {
namespace {

using namespace std::string_literals;
using namespace TranscriptRichContentSteps;
using testing::base64;
using testing::dataURL;
using testing::imageBytes;

// Blocks in a compact form: text as itself in quotes, images as <mime WxH>.
std::vector<std::string> blockShapes(const std::vector<TranscriptRichContentBlock>& blocks) {
    std::vector<std::string> result;
    for (const auto& block : blocks) {
        if (const auto* text = block.textValue()) {
            result.push_back("\"" + *text + "\"");
        } else {
            const auto& image = *block.imageValue();
            result.push_back("<" + image.mimeType + " " + image.dimensionsLabel() + ">");
        }
    }
    return result;
}

class TranscriptRichContentTests : public ::testing::Test {
protected:
    std::vector<std::string> blocks(std::string_view text) const { return blockShapes(content.blocks(text)); }
    const TranscriptInlineImage& onlyImage(std::string_view text) {
        result = content.blocks(text);
        EXPECT_EQ(result.size(), 1u);
        static const TranscriptInlineImage none;
        return result.empty() || !result[0].imageValue() ? none : *result[0].imageValue();
    }

    const std::string png = imageBytes(4, 3);
    TranscriptRichContent content{InlineImageDecoding::measure};
    TranscriptRichContent fake{testing::fakeMeasure};
    std::vector<TranscriptRichContentBlock> result;
};

TEST_F(TranscriptRichContentTests, TextWithoutPicturesIsOneUnchangedTextBlock) {
    EXPECT_EQ(blocks(""), (std::vector<std::string>{"\"\""}));
    EXPECT_EQ(blocks(" \n\t"), (std::vector<std::string>{"\" \n\t\""}));
    EXPECT_EQ(blocks("See ![x](https://example.com/a.png)"),
              (std::vector<std::string>{"\"See ![x](https://example.com/a.png)\""}));
    EXPECT_FALSE(content.containsRenderableImage("plain words, and data:image/png;base64 without a comma"));
}

// The library keeps a picture's base64 out of its message's text, which says "[Image]" where it
// stood: the pictures come from the raw JSON, each placeholder the next one that reads.
TEST_F(TranscriptRichContentTests, PlaceholdersShowThePicturesOfTheRawJSON) {
    const std::string jpeg = imageBytes(2, 5, "JPEG");
    const Json line{
        {"message",
         {{"content",
           Json::array(
               {{{"type", "image"},
                 {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", base64(png)}}}},
                {{"type", "text"}, {"text", "then " + dataURL(jpeg, "image/jpeg")}}})}}}};
    const auto shown = [&](std::string_view text, std::string_view rawJSON) {
        auto found = content.imageBlocks(text, rawJSON);
        return found ? blockShapes(*found) : std::vector<std::string>{"none"};
    };
    EXPECT_EQ(shown("[Image]", line.dump()), (std::vector<std::string>{"<image/png 4\u00D73>"}));
    EXPECT_EQ(shown("look [Image]\n\nthen [Image] [Image]", line.dump()),
              (std::vector<std::string>{"\"look\"", "<image/png 4\u00D73>", "\"then\"",
                                        "<image/jpeg 2\u00D75>", "\"[Image]\""}));
    EXPECT_EQ(shown("[Image]", "{\"text\":\"[Image]\"}"), (std::vector<std::string>{"none"}))
        << "no picture in the JSON: the placeholder stays text";
    EXPECT_EQ(shown("[Image]", ""), (std::vector<std::string>{"none"}));
    EXPECT_EQ(shown("no placeholder", line.dump()), (std::vector<std::string>{"none"}));
}

TEST_F(TranscriptRichContentTests, AWholeMessageDataURLIsOneImage) {
    const auto& image = onlyImage("  " + dataURL(png) + "\n");
    EXPECT_EQ(image.mimeType, "image/png");
    EXPECT_EQ(image.rawPayload, dataURL(png));
    EXPECT_EQ(image.bytes(), png);
    EXPECT_EQ(image.pixelSize, (PixelSize{4, 3}));
    EXPECT_EQ(image.formatLabel(), "PNG");
    EXPECT_EQ(image.dimensionsLabel(), "4\u00D73");

    // Its payload may be wrapped over lines; the header may be in capitals (and keeps them).
    std::string wrapped = "data:image/png;base64,";
    const std::string payload = base64(png);
    for (std::size_t i = 0; i < payload.size(); i += 20) wrapped += payload.substr(i, 20) + "\n";
    EXPECT_EQ(onlyImage(wrapped).bytes(), png);
    const auto& capitals = onlyImage("DATA:IMAGE/PNG;BASE64," + payload);
    EXPECT_EQ(capitals.mimeType, "IMAGE/PNG");
    EXPECT_EQ(capitals.formatLabel(), "PNG");
    // Other header parameters stay in the type.
    EXPECT_EQ(onlyImage("data:image/png;name=a.png;base64," + payload).mimeType, "image/png;name=a.png");
}

TEST_F(TranscriptRichContentTests, EmbeddedDataURLsSplitTheTextAroundThem) {
    const std::string url = dataURL(png);
    EXPECT_EQ(blocks("See ![shot](" + url + ") above"),
              (std::vector<std::string>{"\"See ![shot](\"", "<image/png 4\u00D73>", "\") above\""}));
    EXPECT_EQ(blocks(url + "\n" + url),
              (std::vector<std::string>{"<image/png 4\u00D73>", "\"\n\"", "<image/png 4\u00D73>"}));
    EXPECT_EQ(blocks("Before DATA:Image/PNG;Base64," + base64(png) + " after"),
              (std::vector<std::string>{"\"Before \"", "<Image/PNG 4\u00D73>", "\" after\""}));
    // A URL whose payload is no picture stays text, joined with the text around it.
    const std::string notPicture = dataURL("just some words, not a picture");
    EXPECT_EQ(blocks("a " + notPicture + " b " + url),
              (std::vector<std::string>{"\"a " + notPicture + " b \"", "<image/png 4\u00D73>"}));
    // With no URL that decodes, the message is one unchanged text block.
    EXPECT_EQ(blocks("a " + notPicture + " b"), (std::vector<std::string>{"\"a " + notPicture + " b\""}));
    // In prose a URL ends at the first line break: only the first line is its payload.
    const std::string payload = base64(png);
    const std::string broken =
        "see data:image/png;base64," + payload.substr(0, 60) + "\n" + payload.substr(60);
    result = content.blocks(broken);
    for (const auto& block : result) {
        if (const auto* image = block.imageValue()) {
            EXPECT_EQ(image->rawPayload, "data:image/png;base64," + payload.substr(0, 60));
        }
    }
}

TEST_F(TranscriptRichContentTests, ABareBase64BlobOfAtLeast48CharactersIsAnImage) {
    // The fake measurer takes "IMG…" for a picture: 36 bytes are exactly 48 base64 characters.
    const std::string blob48 = base64("IMG" + std::string(33, 'x'));
    ASSERT_EQ(blob48.size(), 48u);
    EXPECT_TRUE(fake.containsRenderableImage("  " + blob48 + "\n"));
    const std::string blob47 = blob48.substr(0, 47);  // padded, it still decodes
    EXPECT_TRUE(decodedBase64Data(blob47).has_value());
    EXPECT_FALSE(fake.containsRenderableImage(blob47));
    // Inner white space counts towards the 48 characters.
    EXPECT_TRUE(fake.containsRenderableImage(blob47.substr(0, 20) + " " + blob47.substr(20)));
    // A blob that decodes to no picture is text.
    EXPECT_FALSE(fake.containsRenderableImage(base64(std::string(40, 'x'))));
    // URL-safe characters never pass.
    std::string urlSafe = blob48;
    urlSafe[10] = '-';
    EXPECT_FALSE(fake.containsRenderableImage(urlSafe));

    // A real picture wrapped at 76 characters keeps its line breaks in the raw payload.
    const std::string payload = base64(imageBytes(40, 30));
    std::string wrapped;
    for (std::size_t i = 0; i < payload.size(); i += 76) wrapped += payload.substr(i, 76) + "\r\n";
    const auto& image = onlyImage(wrapped);
    EXPECT_EQ(image.mimeType, "image/png");
    EXPECT_EQ(image.rawPayload, wrapped.substr(0, wrapped.size() - 2));
    EXPECT_EQ(image.pixelSize, (PixelSize{40, 30}));
    // A type the sniffing table lacks is "image".
    const auto& bmp = onlyImage(base64(imageBytes(5, 2, "BMP")));
    EXPECT_EQ(bmp.mimeType, "image");
    EXPECT_EQ(bmp.formatLabel(), "IMAGE");
}

TEST_F(TranscriptRichContentTests, MalformedBase64IsNeverAnImage) {
    const std::string payload = base64(png);
    for (const std::string& text : std::vector<std::string>{
             "data:image/png;base64,@@@" + payload,         // no payload character after the comma
             "data:image/png;base64,A",                     // a remainder of one
             "data:image/png;base64,QQ=A" + payload,        // padding before the end
             "data:image/png;base64",                       // no comma
             "data:image/png;base64," + payload + "=====",  // too much padding
             payload + "!",                                 // a bare blob with a foreign character
         }) {
        EXPECT_FALSE(content.containsRenderableImage(text)) << text.substr(0, 40);
    }
}

TEST(TranscriptRichContentStepsTests, StrictBase64) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::nullopt},     {"QQ", "A"},
        {"QUI", "AB"},          {"QUJD", "ABC"},
        {"QQ=", "A"},           {"QQ==", "A"},
        {"Q", std::nullopt},    {"Q===", std::nullopt},
        {"====", std::nullopt}, {"QQ==QQ==", std::nullopt},
        {"QU=D", std::nullopt}, {"QUJ-", std::nullopt},
        {"QUJ_", std::nullopt}, {"QU JD", std::nullopt},
        {"QUJDRA", "ABCD"},     {"+/+/", std::string("\xFB\xFF\xBF")},
    };
    for (const auto& [payload, expected] : cases) {
        EXPECT_EQ(decodedBase64Data(payload), expected) << payload;
    }
}

TEST(TranscriptRichContentStepsTests, FormatSniffing) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"GIF89a", "image/gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"\0\0\0\x20"
         "ftypavif"s,
         "image/avif"},
        {"\0\0\0\x20"
         "ftypheic"s,
         "image/heic"},
        {"\0\0\0\x20"
         "ftypheif"s,
         "image/heic"},
        {"\0\0\0\x20"
         "ftypmp42"s,
         std::nullopt},
        {"RIFF\x10\0\0\0AVI ftypavif"s, std::nullopt},  // RIFF but no WebP, and no ftyp in bytes 4…11
        {"\xC3\xA9\0\0"
         "ftypavif"s,
         "image/avif"},  // only bytes 4…11 are read as text
        {"RIFF\0\0\0\0"
         "WEB\xD0"s,
         std::nullopt},
        {"ftypavif", std::nullopt},  // fewer than 12 bytes
        {"BM\x3a\0\0\0\0\0\0\0\x36\0"s, std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(detectedImageMIMEType(bytes), expected) << bytes;
    }
}

TEST(TranscriptRichContentStepsTests, LabelsOfAnImage) {
    const std::vector<std::pair<std::string, std::string>> formats = {
        {"image/png", "PNG"},
        {"image/jpeg", "JPEG"},
        {"image/svg+xml", "SVG+XML"},
        {"image", "IMAGE"},
        {"", ""},
        {"image/", "IMAGE"},
        {"//", "//"},
    };
    for (const auto& [type, label] : formats) {
        TranscriptInlineImage image;
        image.mimeType = type;
        EXPECT_EQ(image.formatLabel(), label) << type;
    }
    TranscriptInlineImage image;
    EXPECT_EQ(image.dimensionsLabel(), "");
    image.pixelSize = PixelSize{1280.9, 720};
    EXPECT_EQ(image.dimensionsLabel(), "1280\u00D7720");

    const std::vector<std::pair<std::uint64_t, std::string>> counts = {
        {0, "0 KB"},
        {1, "1 KB"},
        {2048, "2 KB"},
        {1536, "2 KB"},
        {1535, "1 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1572864, "1.5 MB"},
        {10747904, "10.3 MB"},
        {3145728, "3 MB"},
        {2147483648ull, "2048 MB"},
    };
    for (const auto& [bytes, text] : counts) EXPECT_EQ(formatByteCount(bytes), text) << bytes;
}

// The scanner finds what the regular expression of the embedded-URL search finds.
TEST(TranscriptRichContentStepsTests, TheDataURLScannerMatchesTheRegularExpression) {
    const Regex regex("data:image/[a-zA-Z0-9.+-]+;base64,[A-Za-z0-9+/=]+",
                      Regex::Options{true, false, false});
    const std::vector<std::string> texts = {
        "",
        "no url here",
        "data:image/png;base64,AAAA",
        "xdata:image/png;base64,AA==BB rest data:IMAGE/svg+xml;BASE64,PHN2Zz4= end",
        "data:image/;base64,AAAA data:image/png;base64, data:image/png;base64,QQ",
        "data:image/png;base64data:image/gif;base64,R0lG",
        "data:image/png:base64,AAAA data:image/png;base64,AA\nBB data:image/x.y-z+w;base64,//+/",
        "data:data:image/png;base64,AAAA",
        "![a](data:image/png;base64,iVBOR)![b](data:image/jpeg;base64,/9j/)",
        "data:image/png;base64,AAAAdata:image/png;base64,BBBB",
    };
    for (const std::string& text : texts) {
        std::vector<TextRange> expected;
        for (const auto& match : regex.allMatches(text)) expected.push_back({match.starts[0], match.ends[0]});
        EXPECT_EQ(dataURLRanges(text), expected) << text;
    }
}

// Multi-megabyte base64 is scanned in one linear pass (a backtracking expression recursed per
// character here).
TEST(TranscriptRichContentStepsTests, MegabytesOfBase64AreScannedLinearly) {
    const std::string payload(4 * 1024 * 1024, 'A');
    const std::string text = "see data:image/png;base64," + payload + " and more";
    EXPECT_EQ(dataURLRanges(text), (std::vector<TextRange>{{4, 4 + 22 + payload.size()}}));
    // Many near misses in a row.
    std::string misses;
    for (int i = 0; i < 200'000; ++i) misses += "data:image/png;base6";
    EXPECT_TRUE(dataURLRanges(misses).empty());
    TranscriptRichContent content{InlineImageDecoding::measure};
    EXPECT_FALSE(content.containsRenderableImage(text));  // megabytes of zeros are no picture
    EXPECT_FALSE(content.containsRenderableImage(payload));
}

}  // namespace
}  // namespace tolva
