/*
 * Tests OutputLineSplitter, which takes output in arbitrary chunks and hands back whole lines.
 * append returns the lines a chunk completes and keeps the unfinished tail, and finish returns
 * that tail if there is one. Lines end only at a line feed. Each line loses newline-type
 * characters at its ends, while spaces and tabs stay, and lines left empty are not handed out.
 * Bytes are decoded as UTF-8 across chunk boundaries, with invalid bytes replaced.
 */
#include <gtest/gtest.h>

#include "Platform/ProcessRunner.h"

namespace tolva {
namespace {

using Lines = std::vector<std::string>;

// Every line the chunks give, the final one included.
Lines split(const std::vector<std::string>& chunks) {
    // finish is called after the last chunk so a final line without a line feed is included too.
    OutputLineSplitter splitter;
    Lines lines;
    for (const std::string& chunk : chunks) {
        for (std::string& line : splitter.append(chunk)) lines.push_back(std::move(line));
    }
    if (auto last = splitter.finish()) lines.push_back(std::move(*last));
    return lines;
}

TEST(OutputLineSplitterTests, CutsAtLineFeedsAndTrimsOnlyNewlineCharacters) {
    struct Case {
        std::vector<std::string> chunks;
        Lines expected;
    };
    const Case cases[] = {
        {{"a\r\nb"}, {"a", "b"}},
        {{"one\ntwo\n"}, {"one", "two"}},
        {{"\n\r\n\r\r\n", "\n"}, {}},
        {{"  spaced\t \n"}, {"  spaced\t "}},
        {{"\v\f\xC2\x85 x \xE2\x80\xA8\xE2\x80\xA9\n"}, {" x "}},
        {{"inner\rcarriage\n"}, {"inner\rcarriage"}},
        {{"no final line feed"}, {"no final line feed"}},
        {{"par", "tial li", "ne\nnext"}, {"partial line", "next"}},
        {{}, {}},
        {{"", ""}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.chunks), c.expected) << ::testing::PrintToString(c.chunks);
    }
}

TEST(OutputLineSplitterTests, DecodesCharactersSplitAcrossChunksWholeAndReplacesInvalidBytes) {
    // "€" is E2 82 AC; each of its bytes arrives in a chunk of its own.
    EXPECT_EQ(split({"price \xE2", "\x82", "\xAC 5\n"}), Lines{"price \xE2\x82\xAC 5"});
    // 0xFF can never start a UTF-8 character, so it becomes the replacement character, encoded as
    // EF BF BD.
    EXPECT_EQ(split({"bad \xFF byte\n"}), Lines{"bad \xEF\xBF\xBD byte"});
    // A character cut off by the end of the output is invalid, not dropped.
    EXPECT_EQ(split({"cut \xE2\x82"}), Lines{"cut \xEF\xBF\xBD"});
}

// The carried-over "b" joins the next chunk's "c", so no line is returned twice or split.
TEST(OutputLineSplitterTests, HandsOutEachLineOnceAndKeepsOnlyTheUnfinishedPart) {
    OutputLineSplitter splitter;
    EXPECT_EQ(splitter.append("a\nb"), Lines{"a"});
    EXPECT_EQ(splitter.append("c\nd\ne"), (Lines{"bc", "d"}));
    EXPECT_EQ(splitter.finish(), "e");
    // finish hands out the tail only once, and the splitter keeps taking input afterwards.
    EXPECT_EQ(splitter.finish(), std::nullopt);
    EXPECT_EQ(splitter.append("f\n"), Lines{"f"});
}

// 256 chunks of 4096 bytes make a single 1 MiB line. append returns nothing until the line feed,
// so the line is neither cut nor handed out early.
TEST(OutputLineSplitterTests, LongLinesArriveWhole) {
    OutputLineSplitter splitter;
    const std::string piece(4096, 'x');
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(splitter.append(piece).empty());
    Lines lines = splitter.append("\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), piece.size() * 256);
}

}  // namespace
}  // namespace tolva
