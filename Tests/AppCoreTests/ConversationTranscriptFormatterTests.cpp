/*
 * Checks the plain-text transcript export for one conversation and for a whole project. A
 * conversation renders as header lines (title, source, then optional project and subtitle), each
 * followed by a blank line, and then one labelled block per message in sorted order. A project
 * renders its own header and count, then one numbered section per conversation, ordered newest
 * first and separated by a line of 72 equals signs. The helpers build records and details with the
 * fields the formatter reads; their default dates make every conversation tie on update and
 * creation unless a test passes other values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "AppCore/ConversationTranscriptFormatter.h"

namespace tolva {
namespace {

namespace F = ConversationTranscriptFormatter;

// Defaults of 2000 updated and 1000 created give equal moments, so ordering falls through to title
// and identifier.
ConversationRecord transcriptConversation(std::string id, std::string title, Date updatedAt = 2000,
                                          Date createdAt = 1000) {
    ConversationRecord c;
    c.stableID = std::move(id);
    c.sourceKind = SourceKind::copilot;
    c.title = std::move(title);
    c.updatedAt = updatedAt;
    c.createdAt = createdAt;
    return c;
}

MessageRecord transcriptMessage(std::string id, std::int64_t ordinal, ConversationRole role, std::string text,
                                Date createdAt = 0) {
    MessageRecord m;
    m.stableID = std::move(id);
    m.ordinal = ordinal;
    m.role = role;
    m.text = std::move(text);
    m.createdAt = createdAt;
    return m;
}

// Wraps a record and its messages in the detail form taken by the overload and by the project
// formatter.
ConversationDetail detail(ConversationRecord record, std::vector<MessageRecord> messages = {}) {
    ConversationDetail d;
    d.conversation = std::move(record);
    d.messages = std::move(messages);
    return d;
}

TEST(ConversationTranscriptFormatterTests, ConversationHeaderAndMessageBlocks) {
    ConversationRecord c = transcriptConversation("copilot:1", "Fix the build");
    c.projectPath = "  /work/app \n";
    c.subtitle = "\t main branch ";
    // Messages are given out of order and with padding: the output puts ordinal 1 first, trims
    // each text, and shows a text of only white space as "(empty message)".
    const std::vector<MessageRecord> messages = {
        transcriptMessage("m2", 2, ConversationRole::assistant, "  Done.\nTwo lines.  \n"),
        transcriptMessage("m1", 1, ConversationRole::user, "Please fix it"),
        transcriptMessage("m3", 3, ConversationRole::tool, " \n\t "),
        transcriptMessage("m4", 4, ConversationRole::system, "sys"),
        transcriptMessage("m5", 5, ConversationRole::unknown, "?"),
    };
    // Project and subtitle are trimmed, and the last block ends without a trailing newline.
    EXPECT_EQ(F::formattedConversation(c, messages),
              "Title: Fix the build\n\n"
              "Source: GitHub Copilot CLI\n\n"
              "Project: /work/app\n\n"
              "Subtitle: main branch\n\n"
              "[User]\nPlease fix it\n\n"
              "[Assistant]\nDone.\nTwo lines.\n\n"
              "[Tool]\n(empty message)\n\n"
              "[System]\nsys\n\n"
              "[Unknown]\n?");
    // The detail overload is expected to give exactly what the two-argument form gives.
    EXPECT_EQ(F::formattedConversation(detail(c, messages)), F::formattedConversation(c, messages));
}

TEST(ConversationTranscriptFormatterTests, ConversationWithoutMessagesOrBlankParts) {
    ConversationRecord c = transcriptConversation("claude:2", "");
    c.sourceKind = SourceKind::claude;
    c.projectPath = " \n ";
    c.subtitle = "";
    // A blank project path and an empty subtitle drop their lines, while an empty title still
    // prints "Title: ". With no messages the body is "No transcript recovered.".
    EXPECT_EQ(F::formattedConversation(c, {}), "Title: \n\nSource: Claude Code\n\nNo transcript recovered.");
}

TEST(ConversationTranscriptFormatterTests, MessagesByOrdinalThenCreationThenIdentifier) {
    // A NaN creation date is expected before the dated messages of the same ordinal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<MessageRecord> messages = {
        transcriptMessage("b", 2, ConversationRole::user, "ordinal 2, later", 20),
        transcriptMessage("z", 2, ConversationRole::user, "ordinal 2, earlier", 10),
        transcriptMessage("d", 2, ConversationRole::user, "ordinal 2, later, id d", 20),
        transcriptMessage("a", 3, ConversationRole::user, "ordinal 3", 1),
        transcriptMessage("c", 1, ConversationRole::user, "ordinal 1", 99),
        transcriptMessage("y", 2, ConversationRole::user, "ordinal 2, no date", nan),
        transcriptMessage("b", 2, ConversationRole::user, "ordinal 2, later, second b", 20),
    };
    // Within ordinal 2 the order is NaN, then 10, then the three at 20 by identifier; the two
    // messages both named "b" keep their given order, so equal keys are not reordered.
    EXPECT_EQ(F::formattedConversation(transcriptConversation("c", "T"), messages),
              "Title: T\n\nSource: GitHub Copilot CLI\n\n"
              "[User]\nordinal 1\n\n"
              "[User]\nordinal 2, no date\n\n"
              "[User]\nordinal 2, earlier\n\n"
              "[User]\nordinal 2, later\n\n"
              "[User]\nordinal 2, later, second b\n\n"
              "[User]\nordinal 2, later, id d\n\n"
              "[User]\nordinal 3");
}

TEST(ConversationTranscriptFormatterTests, ProjectWithoutConversations) {
    EXPECT_EQ(F::formattedProjectConversations("app", "/work/app", {}),
              "Project: app\n\nPath: /work/app\n\nConversation Count: 0\n\nNo conversations recovered.");
}

TEST(ConversationTranscriptFormatterTests, ProjectSectionsAreSeparatedByOneLineOfEqualsSigns) {
    // The separator is 72 equals signs and appears only between sections, not after the last.
    const std::string separator(72, '=');
    const std::vector<ConversationDetail> details = {
        detail(transcriptConversation("copilot:old", "Old", 100)),
        detail(transcriptConversation("copilot:new", "New", 200),
               {transcriptMessage("m", 0, ConversationRole::user, "hi")}),
    };
    // "New" (updated 200) comes before "Old" (updated 100) although it was given second, and each
    // section is numbered as "Conversation i of n".
    EXPECT_EQ(
        F::formattedProjectConversations("app", "/work/app", details),
        "Project: app\n\nPath: /work/app\n\nConversation Count: 2\n\n"
        "Conversation 1 of 2\n\nTitle: New\n\nSource: GitHub Copilot CLI\n\n[User]\nhi\n\n" +
            separator +
            "\n\n"
            "Conversation 2 of 2\n\nTitle: Old\n\nSource: GitHub Copilot CLI\n\nNo transcript recovered.");
}

// Collects the title of each section by searching for "\nTitle: " and reading up to the next
// newline; 8 is the length of that marker. Each title line follows a blank line in the output, so
// the leading newline is always present.
std::vector<std::string> sectionTitles(const std::vector<ConversationDetail>& details) {
    const std::string text = F::formattedProjectConversations("p", "/p", details);
    std::vector<std::string> titles;
    for (std::size_t at = text.find("\nTitle: "); at != std::string::npos;
         at = text.find("\nTitle: ", at + 1)) {
        std::size_t start = at + 8;
        titles.push_back(text.substr(start, text.find('\n', start) - start));
    }
    return titles;
}

TEST(ConversationTranscriptFormatterTests, ProjectOrdersByUpdateThenCreationThenTitle) {
    using Titles = std::vector<std::string>;
    // Same moments: titles case-insensitively, exactly equal titles by identifier.
    EXPECT_EQ(sectionTitles({detail(transcriptConversation("1", "beta")),
                             detail(transcriptConversation("2", "Alpha"))}),
              (Titles{"Alpha", "beta"}));
    EXPECT_EQ(sectionTitles({detail(transcriptConversation("b", "Same #b")),
                             detail(transcriptConversation("a", "Same #a"))}),
              (Titles{"Same #a", "Same #b"}));
    // Both sections carry the title "Same", so their message texts show which came first; the
    // smaller identifier is expected first.
    const std::string sameTitle = F::formattedProjectConversations(
        "p", "/p",
        {detail(transcriptConversation("id-2", "Same"),
                {transcriptMessage("m", 0, ConversationRole::user, "from id-2")}),
         detail(transcriptConversation("id-1", "Same"),
                {transcriptMessage("m", 0, ConversationRole::user, "from id-1")})});
    EXPECT_LT(sameTitle.find("from id-1"), sameTitle.find("from id-2"));

    // Later update first, then later creation, whatever the titles.
    EXPECT_EQ(sectionTitles({detail(transcriptConversation("1", "A", 100, 50)),
                             detail(transcriptConversation("2", "B", 300, 10)),
                             detail(transcriptConversation("3", "C", 100, 60))}),
              (Titles{"B", "C", "A"}));
    // Titles equal but for case keep their given order.
    EXPECT_EQ(sectionTitles(
                  {detail(transcriptConversation("2", "same")), detail(transcriptConversation("1", "SAME"))}),
              (Titles{"same", "SAME"}));
    EXPECT_EQ(sectionTitles(
                  {detail(transcriptConversation("1", "SAME")), detail(transcriptConversation("2", "same"))}),
              (Titles{"SAME", "same"}));
}

}  // namespace
}  // namespace tolva
