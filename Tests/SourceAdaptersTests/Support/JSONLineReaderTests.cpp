#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "SourceAdapters/Support/JSONLineReader.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

std::vector<std::string> linesOf(std::string_view text,
                                 std::size_t cap = JSONLineReader::kMaximumJSONLineBytes) {
    std::vector<std::string> lines;
    JSONLineReader::forEachTextLine(
        text,
        [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        },
        cap);
    return lines;
}

std::vector<std::string> objectLinesOf(const std::filesystem::path& file,
                                       std::size_t cap = JSONLineReader::kMaximumJSONLineBytes) {
    std::vector<std::string> names;
    const auto summary = JSONLineReader::forEachJSONObjectLine(
        file,
        [&](Json& object, std::string_view) {
            names.push_back(object.value("n", std::string("?")));
            return true;
        },
        cap);
    EXPECT_TRUE(summary.has_value());
    return names;
}

TEST(JSONLinesTest, ParseKeepsObjectLinesOnly) {
    const auto objects =
        JSONLineReader::parseJSONLines("{\"n\":1}\n\n[1,2]\n{broken\n\"text\"\n  {\"n\":2}  \n");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["n"], 1);
    EXPECT_EQ(objects[1]["n"], 2);
}

TEST(JSONLinesTest, EveryLineEndSplitsAndEmptyLinesDrop) {
    EXPECT_EQ(linesOf("a\r\nb\rc\vd\fe\n\n\nf"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(JSONLineReader::parseJSONLines("{\"n\":1}\r\n{\"n\":2}\r\n").size(), 2u);
    EXPECT_TRUE(linesOf("").empty());
    EXPECT_TRUE(linesOf("\n\r\n").empty());
}

TEST(JSONLinesTest, UnicodeLineSeparatorsNeitherLoseNorMergeObjects) {
    // Raw U+2028 inside a string is valid JSON: the object survives whole.
    const auto inside = JSONLineReader::parseJSONLines("{\"t\":\"a\u2028b\u0085c\"}\n");
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0]["t"], "a\u2028b\u0085c");
    // Objects separated by them are still found one by one.
    const auto between = JSONLineReader::parseJSONLines("{\"n\":1}\u2029{\"n\":2}\u0085{\"n\":3}");
    ASSERT_EQ(between.size(), 3u);
    EXPECT_EQ(between[2]["n"], 3);
}

TEST(JSONLinesTest, TellsUnicodeLineEndsFromTheirNeighbours) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},
        {"plain {\"a\":1}", false},
        {"\u2028", true},
        {"x\u2029", true},
        {"x\u0085y", true},
        {"\u00e9 \u201c\u201d \u2192 \u00a0", false},  // the same lead bytes, other characters
        {"\u201c\u2028", true},                        // one past a near miss
        {"\u00a0\u0085", true},
        {"\xE2\x80", false},  // cut short at the end
        {"\xC2", false},
    };
    for (const auto& [line, holds] : cases)
        EXPECT_EQ(JSONLineReader::holdsUnicodeLineEnd(line), holds) << line;
}

TEST(JSONLinesTest, OversizedLinesAreSkipped) {
    const auto summary = JSONLineReader::forEachTextLine(
        "short\n" + std::string(50, 'x') + "\nlast", [](std::string_view) { return true; }, 10);
    EXPECT_EQ(summary.lines, 2u);
    EXPECT_EQ(summary.oversizedLines, 1u);
    EXPECT_EQ(linesOf("short\n" + std::string(50, 'x') + "\nlast", 10),
              (std::vector<std::string>{"short", "last"}));
}

TEST(JSONLinesTest, VisitorCanStopEarly) {
    int seen = 0;
    const auto summary =
        JSONLineReader::forEachTextLine("a\nb\nc", [&](std::string_view) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(summary.stoppedEarly);
}

class JSONLinesFileTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory directory;
};

TEST_F(JSONLinesFileTest, StreamsLinesAcrossReadChunks) {
    // Lines longer than the read chunk, a CR LF split across a chunk boundary, a truncated last line.
    const std::string longText(3 << 20, 'z');
    std::string content = "{\"n\":\"first\"}\r\n{\"n\":\"long\",\"t\":\"" + longText + "\"}\r\n";
    content += std::string((1 << 20) - (content.size() % (1 << 20)) - 1, ' ') + "\r\n";
    content += "not json\n{\"n\":\"bad utf8 \xff\"}\n{\"n\":\"last\"}\n{\"n\":\"trunc";
    const auto file = directory.write("log.jsonl", content);
    EXPECT_EQ(objectLinesOf(file), (std::vector<std::string>{"first", "long", "last"}));
    EXPECT_EQ(objectLinesOf(file, 1 << 20), (std::vector<std::string>{"first", "last"}));
}

TEST_F(JSONLinesFileTest, LastLineWithoutLineEndIsRead) {
    const auto file = directory.write("log.jsonl", "{\"n\":\"a\"}\n{\"n\":\"b\"}");
    EXPECT_EQ(objectLinesOf(file), (std::vector<std::string>{"a", "b"}));
}

TEST_F(JSONLinesFileTest, DeepNestingIsSkipped) {
    const auto file = directory.write(
        "log.jsonl", "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}\n{\"n\":\"ok\"}\n");
    EXPECT_EQ(objectLinesOf(file), (std::vector<std::string>{"ok"}));
}

TEST_F(JSONLinesFileTest, MissingFilesFoldersAndFifosAreRefused) {
    const auto visit = [](std::string_view) { return true; };
    EXPECT_EQ(JSONLineReader::forEachFileLine(directory.path() / "missing.jsonl", visit), std::nullopt);
    EXPECT_EQ(JSONLineReader::forEachFileLine(directory.path(), visit), std::nullopt);
    const auto fifo = directory.path() / "pipe.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(JSONLineReader::forEachFileLine(fifo, visit), std::nullopt);
}

}  // namespace
}  // namespace tolva
