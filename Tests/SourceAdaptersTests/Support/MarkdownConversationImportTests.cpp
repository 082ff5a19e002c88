#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "SourceAdapters/Support/MarkdownConversationImport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using R = ConversationRole;

struct Section {
    R role;
    std::string text;
    bool operator==(const Section&) const = default;
};

std::vector<Section> sectionsOf(std::string_view text) {
    std::vector<Section> sections;
    std::int64_t ordinal = 0;
    for (const auto& message :
         MarkdownConversationImport::parseMarkdownMessages(text, "cursor:/x.md", SourceKind::cursor, 5)) {
        EXPECT_EQ(message.ordinal, ordinal++);
        EXPECT_EQ(message.createdAt, 5);
        sections.push_back({message.role, message.text});
    }
    return sections;
}

TEST(MarkdownMessagesTest, HeadingsSwitchRolesAndTextBeforeThemIsAssistant) {
    EXPECT_EQ(sectionsOf("# My chat\n## User\nWhat is 2+2?\n## Assistant\nFour."),
              (std::vector<Section>{
                  {R::assistant, "# My chat"}, {R::user, "What is 2+2?"}, {R::assistant, "Four."}}));
}

TEST(MarkdownMessagesTest, WhichLinesAreHeadings) {
    EXPECT_EQ(sectionsOf("## USER\na\n### Assistant: here\nb\n#### User\n# User\n  ## Username  \nc"),
              (std::vector<Section>{{R::user, "a"}, {R::assistant, "b\n#### User\n# User"}, {R::user, "c"}}));
}

// Cursor's "Export chat" files name the speakers in bold lines and separate the turns with "---";
// their header (the title and the export line) says what the file is and is no message.
TEST(MarkdownMessagesTest, CursorExportSpeakerLinesSwitchRoles) {
    EXPECT_EQ(
        sectionsOf("# Fix it\n_Exported on 19/10/2025 from Cursor (1.7.38)_\n\n---\n\n**User**\n\nFix the "
                   "build\n\n---\n\n**Cursor**\n\nDone.\n---\nmore\n\n---\n\n**User**\n---\n"),
        (std::vector<Section>{{R::user, "Fix the build"}, {R::assistant, "Done.\n---\nmore"}}));
    EXPECT_EQ(sectionsOf("**Users**\nx"), (std::vector<Section>{{R::assistant, "**Users**\nx"}}));
    // Only the header before the first turn, and only the whole of it, is left out.
    EXPECT_EQ(
        sectionsOf("# Notes\n_Exported on 1/1/2025 from Cursor (1.7.38)_\nA note of mine\n**User**\nhi"),
        (std::vector<Section>{
            {R::assistant, "# Notes\n_Exported on 1/1/2025 from Cursor (1.7.38)_\nA note of mine"},
            {R::user, "hi"}}));
    EXPECT_EQ(sectionsOf("**User**\n_Exported on 1/1/2025 from Cursor (1.7.38)_"),
              (std::vector<Section>{{R::user, "_Exported on 1/1/2025 from Cursor (1.7.38)_"}}));
}

TEST(MarkdownMessagesTest, EmptySectionsBuildNothing) {
    EXPECT_EQ(sectionsOf("## User\n\n## Assistant\n  \n## User\nhi\n"),
              (std::vector<Section>{{R::user, "hi"}}));
}

TEST(MarkdownMessagesTest, WithoutSectionsTheWholeTextIsOneAssistantMessage) {
    EXPECT_EQ(sectionsOf("  just notes\n\nmore  \n"),
              (std::vector<Section>{{R::assistant, "just notes\n\nmore"}}));
    EXPECT_EQ(sectionsOf(""), (std::vector<Section>{{R::assistant, ""}}));
    EXPECT_EQ(sectionsOf("## User\n## Assistant\n"),
              (std::vector<Section>{{R::assistant, "## User\n## Assistant"}}));
}

TEST(MarkdownMessagesTest, EveryLineEndCharacterBreaksOnItsOwn) {
    EXPECT_EQ(sectionsOf("## User\r\none\r\ntwo\r\n## Assistant\r\nok"),
              (std::vector<Section>{{R::user, "one\n\ntwo"}, {R::assistant, "ok"}}));
    EXPECT_EQ(sectionsOf("a\u2028b"), (std::vector<Section>{{R::assistant, "a\nb"}}));
}

TEST(MarkdownTitleTest, FirstLevelOneHeading) {
    EXPECT_EQ(MarkdownConversationImport::markdownTitle("intro\n  # My chat  \n# Second"), "My chat");
    EXPECT_EQ(MarkdownConversationImport::markdownTitle("#   Spaced"), "  Spaced");
    EXPECT_EQ(MarkdownConversationImport::markdownTitle("## Two\n#Tag\ntext"), std::nullopt);
    EXPECT_EQ(MarkdownConversationImport::markdownTitle("\r\n# T\r\n"), "T");
}

class MarkdownConversationTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory directory;
};

TEST_F(MarkdownConversationTest, BuildsConversationMessagesAndBlob) {
    const std::string text = "# Refactor plan\n## User\nSplit the module.\n## Assistant\nDone.\n";
    const auto file = directory.write("Imports/plan v2.export.md", text);
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const auto result =
        MarkdownConversationImport::markdownConversation(SourceKind::cursor, "cursor:/inst", file);
    ASSERT_TRUE(result);
    const std::string path = file.string();
    const std::string id = "cursor:" + path;

    const ConversationRecord& c = result->conversation;
    EXPECT_EQ(c.stableID, id);
    EXPECT_EQ(c.installationID, "cursor:/inst");
    EXPECT_EQ(c.sourceKind, SourceKind::cursor);
    EXPECT_EQ(c.sourceConversationID, path);
    EXPECT_EQ(c.title, "Refactor plan");
    EXPECT_EQ(c.subtitle, "Imported Markdown export");
    EXPECT_EQ(c.projectPath, std::nullopt);
    EXPECT_EQ(c.sourceFilePath, path);
    EXPECT_EQ(c.updatedAt, 1700000000);
    EXPECT_LE(c.createdAt, currentDate());
    EXPECT_FALSE(c.isWritable);
    EXPECT_TRUE(c.isBeta);
    EXPECT_FALSE(c.isHidden);
    EXPECT_EQ(c.confidence, 0.95);
    EXPECT_EQ(c.messageCount, 3);
    EXPECT_EQ(c.lastMessagePreview, "Done.");
    EXPECT_EQ(c.rawMetadataJSON, std::nullopt);

    ASSERT_EQ(result->messages.size(), 3u);
    EXPECT_EQ(result->messages[2].stableID, "cursor:cursor:" + path + ":message:2");
    EXPECT_EQ(result->messages[2].conversationID, id);
    EXPECT_EQ(result->messages[2].createdAt, 1700000000);
    EXPECT_EQ(result->messages[1].sourceMessageID, std::nullopt);
    EXPECT_EQ(result->messages[1].contentKind, MessageContentKind::text);

    const RawSourceBlob& blob = result->blob;
    EXPECT_EQ(blob,
              (RawSourceBlob{id + ":markdown", "cursor:/inst", id, "markdown", path, text, 1700000000}));
}

TEST_F(MarkdownConversationTest, TitleFallsBackToTheFileNameAndEmptyFilesStillImport) {
    const auto file = directory.write("notes.v1.md", "");
    const auto result = MarkdownConversationImport::markdownConversation(SourceKind::claude, "i", file);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->conversation.title, "notes.v1");
    EXPECT_EQ(result->conversation.messageCount, 1);
    EXPECT_EQ(result->conversation.lastMessagePreview, "");
}

// A title is one line of a list, whatever the export holds: a heading as long as the file, or a
// long file name, is cut to its first 100 characters.
TEST_F(MarkdownConversationTest, TitlesAreCut) {
    const std::string heading(2'000'000, 'h');
    const auto titled = MarkdownConversationImport::markdownConversation(
        SourceKind::cursor, "i", directory.write("long.md", "# " + heading + "\n## User\nhi\n"));
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->conversation.title, std::string(100, 'h'));
    const auto named = MarkdownConversationImport::markdownConversation(
        SourceKind::cursor, "i", directory.write(std::string(150, 'n') + ".md", "no heading"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->conversation.title, std::string(100, 'n'));
}

TEST_F(MarkdownConversationTest, UnreadableOrNonUTF8FilesGiveNothing) {
    EXPECT_FALSE(MarkdownConversationImport::markdownConversation(SourceKind::cursor, "i",
                                                                  directory.path() / "missing.md"));
    EXPECT_FALSE(MarkdownConversationImport::markdownConversation(SourceKind::cursor, "i",
                                                                  directory.write("latin1.md", "caf\xe9")));
}

}  // namespace
}  // namespace tolva
