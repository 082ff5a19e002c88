/*
 * Checks the free functions of TranscriptMessageCollapse. shouldCollapse decides from the role's
 * limits whether a message folds: 220 characters or 3 lines for system, 900 characters or 12 lines
 * for the others, and never when it holds a picture. previewText cuts the text to lines and then
 * characters and marks the cut. Every call shares one TranscriptRichContent built from the fake
 * measure.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppUI/Transcript/TranscriptMessageCollapse.h"
#include "TranscriptTestImages.h"

namespace tolva {
namespace {

using namespace TranscriptMessageCollapse;
using R = ConversationRole;

// `lines` lines of `width` characters each, joined by `separator`.
std::string lines(std::size_t lines, std::size_t width, const std::string& separator = "\n") {
    // Each line repeats one letter, cycling a to z, e.g. lines(3, 2) is "aa\nbb\ncc".
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i > 0) text += separator;
        text += std::string(width, static_cast<char>('a' + i % 26));
    }
    return text;
}

// Exactly `characters` characters on `lineCount` lines.
std::string shaped(std::size_t characters, std::size_t lineCount) {
    // lines(lineCount, 1) takes 2 * lineCount - 1 characters, so characters must be at least that
    // much. The rest is z on the last line, e.g. shaped(220, 3) is "a\nb\nc" plus 215 z.
    const std::string text = lines(lineCount, 1);
    return text + std::string(characters - text.size(), 'z');
}

class TranscriptMessageCollapseTests : public ::testing::Test {
protected:
    TranscriptRichContent content{testing::fakeMeasure};
};

TEST_F(TranscriptMessageCollapseTests, LimitsAtAndPastEachBound) {
    struct Case {
        R role;
        std::string text;
        bool collapses;
        const char* name;
    };
    // Line counts ignore breaks at either end but count an empty line between others. 40 CR LF
    // lines of 20 are 40 * 20 + 39 * 2 = 878 characters, under 900, so they stay open; 60 such
    // lines are 1318 and collapse.
    const std::vector<Case> cases = {
        {R::system, shaped(220, 3), false, "system at 220 characters on 3 lines"},
        {R::system, shaped(221, 3), true, "system at 221 characters"},
        {R::system, shaped(220, 4), true, "system on a fourth line"},
        {R::user, shaped(900, 12), false, "user at 900 characters on 12 lines"},
        {R::assistant, shaped(901, 12), true, "assistant at 901 characters"},
        {R::tool, shaped(900, 13), true, "tool on a 13th line"},
        {R::unknown, lines(12, 3) + "\n\n" + "x", true, "an empty 13th line between lines counts"},
        {R::user, lines(12, 3) + "\n\n\n \n", false, "trailing line breaks do not count"},
        {R::user, "\n\n" + lines(12, 3), false, "leading line breaks do not count"},
        {R::assistant, lines(40, 20, "\r\n"), false, "CR LF is no line break: 40 short lines in one"},
        {R::assistant, lines(60, 20, "\r\n"), true, "CR LF lines collapse only by length"},
        {R::user, " \n\t ", false, "blank"},
        {R::system, "", false, "empty"},
        // 900 emoji of four bytes each are 900 characters.
        {R::user,
         [] {
             std::string s;
             for (int i = 0; i < 900; ++i) s += "\U0001F600";
             return s;
         }(),
         false, "900 emoji"},
        {R::user,
         [] {
             std::string s;
             // An "e" with a combining acute accent, 901 times, is above 900 whether it counts as
             // one character or two.
             for (int i = 0; i < 901; ++i) s += "e\u0301";
             return s;
         }(),
         true, "901 letters with combining marks"},
    };
    for (const auto& c : cases) EXPECT_EQ(shouldCollapse(c.text, c.role, content), c.collapses) << c.name;
}

TEST_F(TranscriptMessageCollapseTests, ATextWithAPictureNeverCollapses) {
    // A base64 data URL, which the rich content treats as a picture.
    const std::string picture = "data:image/png;base64," + testing::base64("IMG" + std::string(60, 'x'));
    // 30 lines of 80 characters pass both bounds, but the picture stops the collapse and the
    // preview names the payload instead.
    const std::string text = lines(30, 80) + "\n" + picture;
    EXPECT_FALSE(shouldCollapse(text, R::user, content));
    EXPECT_EQ(previewText(text, R::user, content), "Image payload");
    EXPECT_FALSE(shouldCollapse(lines(5, 80) + "\n" + picture, R::system, content));
}

TEST_F(TranscriptMessageCollapseTests, PreviewsCutLinesThenCharactersAndMarkTheCut) {
    // Blank text falls back to the role's name.
    EXPECT_EQ(previewText("  \n ", R::system, content), "System prompt");
    EXPECT_EQ(previewText("", R::assistant, content), "Message");
    // 20 short lines: the first 8, then "…".
    EXPECT_EQ(previewText(lines(20, 3), R::assistant, content), lines(8, 3) + "\u2026");
    // System previews keep 3 lines.
    EXPECT_EQ(previewText(lines(5, 3), R::system, content), lines(3, 3) + "\u2026");
    // Nothing cut: the trimmed text unchanged.
    EXPECT_EQ(previewText("  short\n", R::user, content), "short");
    // A cut at 600 characters that ends in blanks: trimmed before the "…".
    const std::string spaced = std::string(590, 'a') + std::string(30, ' ') + "tail\nmore";
    // 620 characters come before the first break, so the 600-character cut ends in 10 blanks,
    // which are trimmed.
    EXPECT_EQ(previewText(spaced, R::user, content), std::string(590, 'a') + "\u2026");
    // A cut text already ending in "…" gets no second one.
    std::string dotted = std::string(599, 'a') + "\u2026" + std::string(50, 'b');
    // 599 letters and the mark make exactly 600 characters, so the cut already ends in the mark.
    EXPECT_EQ(previewText(dotted, R::user, content), std::string(599, 'a') + "\u2026");
    // Characters, not bytes: 600 emoji and the mark.
    std::string emoji;
    for (int i = 0; i < 700; ++i) emoji += "\U0001F600";
    // 600 emoji of 4 bytes are the first 2400 bytes.
    EXPECT_EQ(previewText(emoji, R::user, content), emoji.substr(0, 600 * 4) + "\u2026");
    // The system preview: 220 characters.
    EXPECT_EQ(previewText(std::string(300, 's'), R::system, content), std::string(220, 's') + "\u2026");
    // The record overloads read the message's text and role.
    MessageRecord message;
    message.role = R::system;
    message.text = lines(4, 2);
    // Four lines pass the system bound of 3.
    EXPECT_TRUE(shouldCollapse(message, content));
    EXPECT_EQ(previewText(message, content), lines(3, 2) + "\u2026");
}

}  // namespace
}  // namespace tolva
