/*
 * Checks that quality figures kept for a conversation come back only while its stored revision and
 * the figures version still match those they were kept with. The fixture reads rows through
 * StoredQualityFigures::read inside one read transaction, either looked up per id or with the
 * whole table read. keep stores figures tagged with the revision read just before, so they hold
 * until something renews that revision. The tests then import again, edit rows directly, drop a
 * trigger or damage the stored fact bytes, and check the figures are no longer returned. Tests
 * that loop over cases replace the fixture first, so no case sees another's library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/Internal/LibrarySchema.h"
#include "Persistence/StoredQualityFigures.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva::testing {
namespace {

// The version keep stores under and read asks for by default; reading with kVersion + 1 must find
// no figures.
constexpr std::int64_t kVersion = 3;

// The score's total is the sum of its two parts, so scored(9, 2, ...) totals 11, with four user
// messages; gap is the figures' second member.
ConversationReportFigures scored(std::int64_t frustration, std::int64_t error,
                                 std::vector<std::string> signals, double gap = 1250.5) {
    ConversationQualityScore score;
    score.frustrationScore = frustration;
    score.errorScore = error;
    score.totalScore = frustration + error;
    score.userMessageCount = 4;
    score.topSignals = std::move(signals);
    return {7, gap, score, {}};
}

// Facts that stress a byte-exact round trip: an empty name, a six-byte name holding a NUL, a
// newline, a bar and a 0xff byte (its length is given so the NUL survives), negative zero and
// infinity as values.
ConversationReportFigures withFacts() {
    ConversationReportFigures figures = scored(1, 0, {"Retry requests (1x)"});
    figures.facts.add(AnalyticsFactType::model, "claude-sonnet-4", std::nullopt);
    figures.facts.add(AnalyticsFactType::tool, "", std::nullopt);
    figures.facts.add(AnalyticsFactType::tool, std::string("a\0b\n|\xff", 6), std::nullopt);
    figures.facts.add(AnalyticsFactType::inputTokens, "input_tokens", 1234.5);
    figures.facts.add(AnalyticsFactType::costUSD, "cost_usd", -0.0);
    figures.facts.add(AnalyticsFactType::latencyMS, "latency_ms", std::numeric_limits<double>::infinity());
    return figures;
}

class StoredQualityFiguresTests : public ::testing::Test {
protected:
    // The rows of the conversations as a report reads them: in one read transaction, looked up per
    // id or with the whole table read.
    std::vector<std::optional<StoredQualityFigures::Row>> read(const std::vector<std::string>& ids,
                                                               bool wholeTable = false,
                                                               std::int64_t version = kVersion) {
        // The views point into ids, which outlives the call; the same views feed both the lookup
        // list and the text-array bind.
        std::vector<std::string_view> views(ids.begin(), ids.end());
        SQLiteTransaction transaction(library().raw(), SQLiteTransaction::Kind::read);
        auto rows = StoredQualityFigures::read(library().raw(), views, SQLiteValue::textArray(views),
                                               wholeTable, version);
        transaction.commit();
        return rows;
    }
    // Fails the test and returns -1 when the library holds no row for the id.
    std::int64_t revision(const std::string& id) {
        auto row = read({id}).front();
        EXPECT_TRUE(row) << id;
        return row ? row->revision : -1;
    }
    // Keeps the figures for the conversation's revision as it is now.
    void keep(const std::string& id, const ConversationReportFigures& figures) {
        // The revision is read right before storing, so the figures hold until a later write
        // renews that revision.
        library().db().storeQualityFigures({{id, revision(id), figures}}, kVersion);
    }
    // True only when the row exists and its figures survived the revision and version checks.
    bool holdsFigures(const std::string& id) {
        auto row = read({id}).front();
        return row && row->figures;
    }
    // Calling this twice imports the same content again, which still renews the revision of "one".
    void storeOneAndTwo() {
        ImportPipeline::replaceImportBatch(
            library().db(),
            makeBatch(installation,
                      {makeConversation("one", installation.id), makeConversation("two", installation.id)},
                      {makeMessage("one", 0, "first"), makeMessage("one", 1, "second"),
                       makeMessage("two", 0, "other")}));
    }

    LibraryFixture& library() { return *fixture; }

    // Held by pointer so a test can swap in a fresh library for each case.
    std::unique_ptr<LibraryFixture> fixture = std::make_unique<LibraryFixture>();
    SourceInstallation installation = makeInstallation("inst");
};

TEST_F(StoredQualityFiguresTests, KeptFiguresComeBackAsStoredForTheirVersionOnly) {
    const std::vector<std::pair<std::string, ConversationReportFigures>> cases = {
        {"no-messages", ConversationReportFigures{}},
        {"signals", scored(9, 2, {"ALL CAPS (3x)", "\"You keep/always/never\" (2x)", "Retry requests (1x)"})},
        {"no-signals", scored(0, 0, {}, 0)},
        {"facts", withFacts()},
    };
    std::vector<ConversationRecord> conversations;
    for (const auto& [id, figures] : cases) conversations.push_back(makeConversation(id, installation.id));
    ImportPipeline::replaceImportBatch(library().db(), makeBatch(installation, conversations));
    // "unknown" is never imported, so rows[0] covers the missing conversation and rows[i + 1]
    // lines up with cases[i].
    std::vector<std::string> ids = {"unknown"};
    for (const auto& [id, figures] : cases) {
        keep(id, figures);
        ids.push_back(id);
    }

    // Both read paths must agree on every case.
    for (bool wholeTable : {false, true}) {
        SCOPED_TRACE(wholeTable ? "whole table" : "looked up");
        const auto rows = read(ids, wholeTable);
        ASSERT_EQ(rows.size(), ids.size());
        EXPECT_FALSE(rows[0]) << "a conversation the library does not hold has no row";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].first);
            ASSERT_TRUE(rows[i + 1] && rows[i + 1]->figures);
            EXPECT_EQ(*rows[i + 1]->figures, cases[i].second);
        }
        // The same rows read under another version must come back without figures.
        for (const auto& row : read(ids, wholeTable, kVersion + 1)) {
            EXPECT_FALSE(row && row->figures) << "figures of another version are made again";
        }
    }
    // The facts are checked before storage too, so a failure points at the facts rather than the
    // store: forEach gives them in the order added, so index 2 is the byte name, 3 holds 1234.5
    // and 4 the negative zero whose sign must survive.
    std::vector<std::tuple<AnalyticsFactType, std::string, std::optional<double>>> facts;
    withFacts().facts.forEach([&](AnalyticsFactType type, std::string_view name,
                                  std::optional<double> value) { facts.emplace_back(type, name, value); });
    ASSERT_EQ(facts.size(), 6u);
    EXPECT_EQ(std::get<1>(facts[2]), std::string("a\0b\n|\xff", 6));
    EXPECT_EQ(std::get<2>(facts[3]), 1234.5);
    EXPECT_TRUE(std::signbit(*std::get<2>(facts[4])));
}

// Kept facts the build cannot read back (cut short, an unknown type, a stray byte) are figures it
// makes again, not an error.
TEST_F(StoredQualityFiguresTests, DamagedKeptFactsAreMadeAgain) {
    ImportPipeline::replaceImportBatch(library().db(),
                                       makeBatch(installation, {makeConversation("one", installation.id)}));
    const std::string bytes = withFacts().facts.bytes();
    // Three damaged forms: the last three bytes cut off, one byte appended, and the first byte
    // replaced.
    const std::vector<std::string> damaged = {bytes.substr(0, bytes.size() - 3), bytes + "x",
                                              "\x7F" + bytes.substr(1)};
    for (const std::string& stored : damaged) {
        // Kept again each round, since the previous round left unreadable bytes behind.
        keep("one", withFacts());
        ASSERT_TRUE(holdsFigures("one"));
        // No WHERE clause is needed, because only "one" has a row in this library.
        auto update = library().raw().prepare("UPDATE conversation_quality_figures SET report_facts = ?");
        update.bind(1, SQLiteValue::blob(stored)).execute();
        EXPECT_FALSE(holdsFigures("one"));
        // Reading the damaged bytes directly gives no facts either, matching what the row read
        // reports.
        EXPECT_FALSE(KeptFacts::fromBytes(stored));
    }
}

// Whatever write changes a conversation's messages, figures kept before it no longer hold; a
// conversation the write leaves alone keeps its own.
TEST_F(StoredQualityFiguresTests, EveryWriteOfAConversationsMessagesLeavesItsFiguresBehind) {
    SourceInstallation other = makeInstallation("other");
    struct Write {
        const char* name;
        std::function<void(LibraryFixture&)> run;
        // Whether the write also removes or rewrites "two", which would make its figures go too.
        bool rewritesTwo;
    };
    const std::vector<Write> writes = {
        {"an import adds a message",
         [&](LibraryFixture& l) {
             ImportPipeline::replaceImportBatch(
                 l.db(), makeBatch(installation,
                                   {makeConversation("one", installation.id),
                                    makeConversation("two", installation.id)},
                                   {makeMessage("one", 0, "first"), makeMessage("one", 1, "second"),
                                    makeMessage("one", 2, "third"), makeMessage("two", 0, "other")}));
         },
         true},
        {"a streamed import changes a text",
         [&](LibraryFixture& l) {
             ImportPipeline::streamImportBatch(l.db(), installation, [&](ImportBatchSink& sink) {
                 ImportedConversation one;
                 one.conversation = makeConversation("one", installation.id);
                 one.messages = {makeMessage("one", 0, "first"), makeMessage("one", 1, "changed")};
                 sink.conversation(one);
                 ImportBatchEnd end;
                 // "one" is given with a changed text and "two" is only retained, so the figures
                 // of "two" must stay.
                 end.retainedConversationIDs = {"two"};
                 sink.finish(end);
             });
         },
         false},
        {"a message updated in place",
         [](LibraryFixture& l) {
             // A direct SQL edit that bypasses the import pipeline, so only triggers can renew the
             // revision here.
             l.raw().execute("UPDATE messages SET text = 'edited' WHERE stable_id = 'one:message:1'");
         },
         false},
        {"a message taken over by another installation's conversation",
         [&](LibraryFixture& l) {
             MessageRecord moved = makeMessage("three", 0, "first");
             // The message keeps the stable id of a message of "one" but now belongs to "three" of
             // the other installation.
             moved.stableID = "one:message:0";
             ImportPipeline::replaceImportBatch(
                 l.db(), makeBatch(other, {makeConversation("three", other.id)}, {moved}));
         },
         false},
        {"the conversation gone from its source",
         [&](LibraryFixture& l) {
             // The batch leaves "one" out, so it is removed from its source while "two" is given
             // again.
             ImportPipeline::replaceImportBatch(
                 l.db(), makeBatch(installation, {makeConversation("two", installation.id)},
                                   {makeMessage("two", 0, "other")}));
         },
         true},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        // A fresh library per write, so no write sees the state an earlier one left.
        fixture = std::make_unique<LibraryFixture>();
        storeOneAndTwo();
        keep("one", scored(1, 1, {"Retry requests (1x)"}));
        keep("two", scored(2, 2, {}));
        ASSERT_TRUE(holdsFigures("one"));
        write.run(library());
        EXPECT_FALSE(holdsFigures("one"));
        EXPECT_EQ(holdsFigures("two"), !write.rewritesTwo);
    }
}

// A later change that rebuilds a table drops its triggers with it: then no revision can be trusted.
TEST_F(StoredQualityFiguresTests, WithoutEveryTriggerThatRenewsRevisionsNoFiguresHold) {
    // Each trigger is dropped alone in a fresh library; losing any one of them, with no message
    // changed, must still stop the figures from holding.
    for (const char* trigger : LibrarySchema::kRevisionTriggers) {
        SCOPED_TRACE(trigger);
        fixture = std::make_unique<LibraryFixture>();
        storeOneAndTwo();
        keep("one", scored(1, 1, {}));
        ASSERT_TRUE(holdsFigures("one"));
        library().raw().execute(std::string("DROP TRIGGER ") + trigger);
        EXPECT_FALSE(holdsFigures("one"));
    }
}

// A report reads messages, then scores them while an import rewrites the conversation: what it
// made from the older messages is not kept, and what a later report makes is.
TEST_F(StoredQualityFiguresTests, FiguresMadeBeforeAWriteAreNotKeptAfterIt) {
    storeOneAndTwo();
    // The revision a report would see when it read the messages, before scoring them.
    const std::int64_t read = revision("one");
    // The same content imported again stands in for an import that runs while the report scores.
    storeOneAndTwo();
    // Stored with the stale revision, the figures must be refused.
    library().db().storeQualityFigures({{"one", read, scored(5, 5, {})}}, kVersion);
    EXPECT_FALSE(holdsFigures("one"));
    EXPECT_NE(revision("one"), read);

    keep("one", scored(5, 5, {}));
    EXPECT_TRUE(holdsFigures("one"));
    // A conversation deleted and made again never takes an earlier revision back.
    const std::int64_t kept = revision("one");
    // An empty batch for the installation removes both conversations, and the import after it
    // creates them again with a revision above any earlier one.
    ImportPipeline::replaceImportBatch(library().db(), makeBatch(installation));
    storeOneAndTwo();
    EXPECT_GT(revision("one"), kept);
    EXPECT_FALSE(holdsFigures("one"));
}

}  // namespace
}  // namespace tolva::testing
