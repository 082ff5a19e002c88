/*
 * Checks that forcing the query service to read its data in 2, 3 or 8 parts changes no result. The
 * fixture stores 18 conversations across two installations, mixing update times, differently cased
 * titles, a hidden conversation, project folders and messages carrying models, tools, text, token
 * counts and latencies. The test builds a list, search, breakdown, co-occurrence, speed and trend
 * query for each of four filter sets. It records every answer read whole, then reruns each under
 * forced part counts, requiring equal data and warnings. TearDown clears the forced count.
 */
#include <gtest/gtest.h>

#include <functional>

#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "QueryLibraryFixture.h"

namespace tolva::testing {
namespace {

// Large libraries are read in parts at once; a small library read in forced parts must give
// exactly the answers it gives when read whole.
class ParallelReadsTests : public ::testing::Test {
protected:
    void SetUp() override {
        SourceInstallation claude = makeInstallation("claude:/a", SourceKind::claude, "Claude");
        SourceInstallation codex = makeInstallation("codex:/b", SourceKind::codex, "Codex");
        for (SourceInstallation installation : {claude, codex}) {
            std::vector<ConversationRecord> conversations;
            std::vector<MessageRecord> messages;
            for (int i = 0; i < 9; ++i) {
                // Ids look like "claude:3"; the fixture takes the part after the colon as the
                // source conversation id.
                std::string id = std::string(rawValue(installation.kind)) + ":" + std::to_string(i);
                // Update times cycle through 1000, 1100, 1200 and 1300 by i % 4. Titles differ
                // only in case, so case handling must agree across parts.
                ConversationRecord conversation = makeConversation(id, installation, 1000 + 100 * (i % 4),
                                                                   i % 2 ? "Fix the build" : "fix the Build");
                // One hidden conversation per installation makes `withHidden` differ from `all`.
                conversation.isHidden = i == 4;
                // Ids 0, 3 and 6 have no project folder; the rest fall into /work/p1 or /work/p2.
                conversation.projectPath =
                    i % 3 ? std::optional<std::string>("/work/p" + std::to_string(i % 3)) : std::nullopt;
                conversations.push_back(conversation);
                messages.push_back(modelMessage(conversation, 0, i % 2 ? "gpt-5" : "claude-sonnet-4"));
                messages.push_back(toolMessage(conversation, 1, i % 3 ? "Bash" : "Edit"));
                messages.push_back(makeMessage(conversation, 2, "deploy the build", 1000 + i));
                messages.push_back(
                    makeMessage(conversation, 3, "build deployed", 1002 + i, ConversationRole::assistant));
                messages.push_back(numberMessage(conversation, 4, "output_tokens", 10 * i));
                // Only odd ids get a latency figure, so speed queries see conversations both with
                // and without one.
                if (i % 2) messages.push_back(numberMessage(conversation, 5, "latency_ms", 100 * i));
            }
            library.store(makeBatch(installation, conversations, messages));
        }
    }
    // The forced part count is process-wide; resetting it here keeps a failed test from affecting
    // later ones.
    void TearDown() override { forcePartCountForTesting(0); }

    QueryLibrary library;
};

TEST_F(ParallelReadsTests, PartsGiveTheSameAnswers) {
    AnalyticsQueryService& service = library.service();
    AnalyticsFilters all, withHidden, one, window;
    withHidden.includeHidden = true;
    one.conversationIDs = {"claude:3"};
    // A window that cuts through both the update times and the message times.
    window.since = 1050;
    window.until = 1250;
    std::vector<std::function<TolvaQueryResult()>> queries;
    for (const AnalyticsFilters* filters : {&all, &withHidden, &one, &window}) {
        const AnalyticsFilters& f = *filters;
        for (TolvaListEntity entity : allCases<TolvaListEntity>()) {
            // The lambdas run after the loops. The loop variables are captured by value, and `f`
            // names one of the four filter objects, which live until the test ends.
            queries.push_back([&, entity] { return service.list(entity, f, 7, 1); });
        }
        for (TolvaSearchEntity entity : allCases<TolvaSearchEntity>()) {
            queries.push_back([&, entity] { return service.search(entity, "deploy build", f, 7, 1); });
        }
        for (TolvaAnalyzeDimension dimension : allCases<TolvaAnalyzeDimension>()) {
            for (TolvaMetric metric :
                 {TolvaMetric::conversationCount, TolvaMetric::messageCount, TolvaMetric::outputTokens}) {
                queries.push_back(
                    [&, dimension, metric] { return service.analyzeBreakdown(dimension, metric, f, 50, 0); });
            }
            queries.push_back([&, dimension] { return service.analyzeCooccurrence(dimension, f, 50, 0); });
            queries.push_back([&, dimension] { return service.analyzeSpeed(dimension, f, 50, 0); });
        }
        for (TolvaMetric metric :
             {TolvaMetric::conversationCount, TolvaMetric::messageCount, TolvaMetric::outputTokens}) {
            queries.push_back([&, metric] { return service.analyzeTrend(metric, TolvaTrendBucket::day, f); });
        }
    }

    std::vector<TolvaQueryResult> whole;
    // The reference answers are taken before any part count is forced.
    for (const auto& query : queries) whole.push_back(query());
    for (std::size_t parts : {2, 3, 8}) {
        forcePartCountForTesting(parts);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            TolvaQueryResult inParts = queries[i]();
            // The message names the query index and part count, so a mismatch points to one query.
            EXPECT_EQ(inParts.data, whole[i].data) << "query " << i << " in " << parts << " parts";
            EXPECT_EQ(inParts.warnings, whole[i].warnings) << "query " << i;
        }
    }
    // The library is not trivially empty for these queries.
    EXPECT_EQ(number(whole.front().data, "count"), 2);
}

}  // namespace
}  // namespace tolva::testing
