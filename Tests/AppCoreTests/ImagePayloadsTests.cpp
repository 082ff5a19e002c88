/*
 * Checks detection of inline image payloads: textWithoutPayloads replaces each image payload with
 * "[Image]" and returns nothing when no change is made, while payloadTexts reads a raw JSON line
 * and returns the payload strings in document order. The cases include base64 runs that are not
 * pictures and long paths, which must be left alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppCore/ImagePayloads.h"
#include "Platform/Json.h"

namespace tolva::ImagePayloads {
namespace {

// A two-pixel PNG and a JPEG's start, in base64.
const std::string kPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";
const std::string kJPEG = "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0a";

TEST(ImagePayloadsTest, TextsLoseThePayloadsOfTheirPictures) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // A data URI prefix is replaced together with its payload, in either letter case, and
    // surrounding text and white space are kept.
    const std::vector<Case> cases = {
        {"plain words, nothing to take", std::nullopt},
        {"", std::nullopt},
        {kPNG, "[Image]"},
        {"  " + kPNG + "\n", "  [Image]\n"},
        {"see data:image/png;base64," + kPNG + " and " + kJPEG + ".", "see [Image] and [Image]."},
        {"![shot](DATA:IMAGE/JPEG;BASE64," + kJPEG + ")", "![shot]([Image])"},
        // Base64 that is no picture, short runs and paths stay.
        {std::string(200, 'A'), std::nullopt},
        {"EpYDCkYIBxgCKkDbW3Hc0sQ/vhCcK+WkUk3NW8UTF1QgzGeh6W1n9Yd6sRHYFfkxg1UObf7H4L2", std::nullopt},
        {"/usr/local/lib/python3.12/site-packages/package/module/submodule/file.py", std::nullopt},
        {"iVBORw0KGgo", std::nullopt},
        {"data:text/plain;base64,aGVsbG8=", std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters go into the trace so a failure names the case without
        // printing a whole payload.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(textWithoutPayloads(c.text), c.expected);
    }
}

TEST(ImagePayloadsTest, ThePicturesOfARawJSONInDocumentOrder) {
    const Json line{
        {"message",
         {{"content",
           Json::array({{{"type", "image"}, {"source", {{"data", kPNG}, {"media_type", "image/png"}}}},
                        {{"type", "text"}, {"text", "and ![x](data:image/jpeg;base64," + kJPEG + ")"}},
                        {{"type", "text"}, {"text", "no picture here"}}})}}},
        {"signature", std::string(300, 'E')}};
    // An image block yields the bare base64 string, text yields the whole data URI, and the long
    // signature string is not reported.
    EXPECT_EQ(payloadTexts(line.dump()), (std::vector<std::string>{kPNG, "data:image/jpeg;base64," + kJPEG}));
    EXPECT_TRUE(payloadTexts("{\"text\":\"[Image]\"}").empty());
    // Text that is not valid JSON yields no payloads even when it contains one.
    EXPECT_TRUE(payloadTexts("not json " + kPNG).empty());
}

}  // namespace
}  // namespace tolva::ImagePayloads
