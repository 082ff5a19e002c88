#include <gtest/gtest.h>

#include "AppCore/AnalyticsFact.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

AnalyticsFact minimalFact() {
    AnalyticsFact fact;
    fact.id = "codex:abc:conversation:client:codex:0";
    fact.conversationID = "codex:abc";
    fact.sourceKind = SourceKind::codex;
    fact.observedAt = 1'700'000'000.25;
    fact.factType = AnalyticsFactType::client;
    fact.name = "codex";
    return fact;
}

TEST(AnalyticsFactTest, TypesByExactStoredText) {
    EXPECT_EQ(enumFromRaw<AnalyticsFactType>("client"), AnalyticsFactType::client);
    EXPECT_EQ(enumFromRaw<AnalyticsFactType>("system_prompt"), AnalyticsFactType::systemPrompt);
    for (const char* text : {"Client", "systemPrompt", "", " client"}) {
        EXPECT_FALSE(enumFromRaw<AnalyticsFactType>(text)) << text;
    }
    EXPECT_EQ(allCases<AnalyticsFactType>().size(), 13u);
    EXPECT_EQ(rawValue(allCases<AnalyticsFactType>().back()), "latency_ms");
}

TEST(AnalyticsFactTest, MinimalFactWritesSixKeysAndReadsBack) {
    const Json json = minimalFact();
    EXPECT_EQ(json.size(), 6u);
    for (const char* key : {"id", "conversationID", "sourceKind", "observedAt", "factType", "name"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    EXPECT_EQ(json["factType"], "client");
    EXPECT_EQ(json.get<AnalyticsFact>(), minimalFact());
}

TEST(AnalyticsFactTest, FullFactRoundTrips) {
    AnalyticsFact fact = minimalFact();
    fact.messageID = "codex:abc:message:1";
    fact.projectPath = "/work/app";
    fact.factType = AnalyticsFactType::costUSD;
    fact.valueText = "text";
    fact.valueNumber = 0.42;
    fact.unit = "usd";
    fact.excerpt = "excerpt";
    fact.sourcePath = "/logs/a.jsonl";
    fact.rawPayloadJSON = R"({"a":1})";
    const Json json = fact;
    EXPECT_EQ(json.size(), 14u);
    EXPECT_EQ(json.get<AnalyticsFact>(), fact);
}

TEST(AnalyticsFactTest, DecodingRules) {
    Json json = minimalFact();
    json["valueNumber"] = nullptr;
    json["unit"] = nullptr;
    EXPECT_EQ(json.get<AnalyticsFact>(), minimalFact());

    Json withoutName = minimalFact();
    withoutName.erase("name");
    EXPECT_THROW(withoutName.get<AnalyticsFact>(), DecodingError);

    Json pluralType = minimalFact();
    pluralType["factType"] = "tools";
    EXPECT_THROW(pluralType.get<AnalyticsFact>(), DecodingError);

    Json wrongOptional = minimalFact();
    wrongOptional["valueNumber"] = "0.5";
    EXPECT_THROW(wrongOptional.get<AnalyticsFact>(), DecodingError);
}

TEST(AnalyticsFactTest, FactsDifferingInAnyFieldAreUnequal) {
    AnalyticsFact other = minimalFact();
    other.excerpt = "x";
    EXPECT_NE(other, minimalFact());
    EXPECT_EQ(other.id, minimalFact().id);
}

AnalyticsFilters sampleFilters() {
    AnalyticsFilters filters;
    filters.sourceKinds = {SourceKind::claude, SourceKind::codex};
    filters.installationIDs = {"codex:/home/u/.codex"};
    filters.projectPaths = {"/work/app", "/work/lib"};
    filters.models = {"gpt-4o"};
    filters.includeHidden = true;
    filters.until = 1'700'000'000;
    return filters;
}

TEST(AnalyticsFactTest, FiltersRoundTripAndCompareAsSets) {
    const AnalyticsFilters filters = sampleFilters();
    const Json json = filters;
    EXPECT_EQ(json.size(), 9u);  // `since` absent
    EXPECT_EQ(json.get<AnalyticsFilters>(), filters);

    AnalyticsFilters reordered;
    for (const char* path : {"/work/lib", "/work/app"}) reordered.projectPaths.insert(path);
    AnalyticsFilters ordered;
    for (const char* path : {"/work/app", "/work/lib"}) ordered.projectPaths.insert(path);
    EXPECT_EQ(reordered, ordered);
}

TEST(AnalyticsFactTest, FiltersRequireEverySet) {
    Json withoutSkills = sampleFilters();
    withoutSkills.erase("skills");
    EXPECT_THROW(withoutSkills.get<AnalyticsFilters>(), DecodingError);

    Json withoutHidden = sampleFilters();
    withoutHidden.erase("includeHidden");
    EXPECT_THROW(withoutHidden.get<AnalyticsFilters>(), DecodingError);

    Json badKind = sampleFilters();
    badKind["sourceKinds"] = Json::array({"Codex"});
    EXPECT_THROW(badKind.get<AnalyticsFilters>(), DecodingError);

    Json nullSince = sampleFilters();
    nullSince["since"] = nullptr;
    EXPECT_FALSE(nullSince.get<AnalyticsFilters>().since);
}

}  // namespace
}  // namespace tolva
