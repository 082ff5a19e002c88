/*
 * Checks equality and composition rules of plain import value types. ComposerSeed::composedPrompt
 * trims each part, drops empty parts and joins the rest with one blank line; WriterEvent and
 * ConversationQuery compare by value.
 */
#include <gtest/gtest.h>

#include "AppCore/ImportValues.h"

namespace tolva {
namespace {

// Builds a seed from the two parts and returns its composed prompt.
std::string composed(std::string preamble, std::string userPrompt) {
    ComposerSeed seed;
    seed.preamble = std::move(preamble);
    seed.userPrompt = std::move(userPrompt);
    return seed.composedPrompt();
}

TEST(ImportValuesTests, ComposedPromptJoinsTheTrimmedNonEmptyPartsWithABlankLine) {
    struct Case {
        const char* preamble;
        const char* userPrompt;
        const char* expected;
    };
    const Case cases[] = {
        {"  Context\n\n", "\n Fix the test ", "Context\n\nFix the test"},
        {" \n\t ", "  Fix it\n", "Fix it"},
        {"\nContext\n", "   ", "Context"},
        {"  ", "\r\n", ""},
        {"", "", ""},
        // Inner text, blank lines included, is kept; Unicode white space at the ends goes.
        {"\u3000Header\n\n  body  \u00a0", "a\n\nb\u2028", "Header\n\n  body\n\na\n\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composed(c.preamble, c.userPrompt), c.expected) << c.preamble << "|" << c.userPrompt;
    }
    // "Context" (7) plus "\n\n" (2) plus "Fix the test" (12) is 21 characters, so no stray white
    // space is kept.
    EXPECT_EQ(composed("  Context\n\n", "\n Fix the test ").size(), 21u);
}

TEST(ImportValuesTests, WriterEventsCompareByCaseAndPayload) {
    EXPECT_EQ(WriterEvent::stdOut("line"), WriterEvent::stdOut("line"));
    EXPECT_NE(WriterEvent::stdOut("line"), WriterEvent::stdErr("line"));
    EXPECT_NE(WriterEvent::started("line"), WriterEvent::stdOut("line"));

    ConnectorExecutionResult first{ConnectorKind::codex, "thread-1", "a\nb", {"a", "b"}};
    ConnectorExecutionResult reordered{ConnectorKind::codex, "thread-1", "a\nb", {"b", "a"}};
    EXPECT_EQ(WriterEvent::completed(first), WriterEvent::completed(first));
    // The output lists are compared in order, so the same lines reordered make the results
    // unequal.
    EXPECT_NE(WriterEvent::completed(first), WriterEvent::completed(reordered));
}

TEST(ImportValuesTests, ConversationQueriesCompareSetsRegardlessOfInsertionOrder) {
    ConversationQuery a, b;
    a.selectedKinds = {SourceKind::cursor, SourceKind::codex};
    b.selectedKinds.insert(SourceKind::codex);
    b.selectedKinds.insert(SourceKind::cursor);
    a.archivedConversationIDs = {"x", "y"};
    b.archivedConversationIDs = {"y", "x"};
    EXPECT_EQ(a, b);
    // Setting updatedAfter, even to zero, makes the queries differ, so zero is told apart from the
    // default.
    b.updatedAfter = 0;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tolva
