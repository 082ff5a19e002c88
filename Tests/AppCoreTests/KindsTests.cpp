/*
 * Pins the contract of the source and connector enumerations: each case's raw text, its JSON form,
 * exact-match decoding, the per-source presentation strings, and the mapping between connector
 * kinds and source kinds. The helpers walk allCases<E>(), so every enumeration is checked case by
 * case in declaration order. The JSON checks go through Json conversions, which must reject
 * anything other than a known raw text with DecodingError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppCore/Kinds.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// Collects the rawValue of each case in allCases order, so comparing the result with a literal
// list checks both the texts and the declaration order.
template <class E>
std::vector<std::string> rawTexts() {
    std::vector<std::string> texts;
    for (E value : allCases<E>()) texts.emplace_back(rawValue(value));
    return texts;
}

// For each case, checks three paths: raw text back to the enum, the enum to a JSON string equal to
// its raw text, and that JSON back to the same case.
template <class E>
void expectRawTextsRoundTrip() {
    for (E value : allCases<E>()) {
        EXPECT_EQ(enumFromRaw<E>(rawValue(value)), value);
        Json encoded = value;
        EXPECT_EQ(encoded, Json(std::string(rawValue(value))));
        EXPECT_EQ(encoded.get<E>(), value);
    }
}

// Raw texts are the camelCase case names, not display or icon names; for example rooCode stays
// rooCode while its icon is roo_code. Adding, removing or reordering a case breaks these lists.
TEST(KindsTests, RawTextsAreTheCaseNamesInDeclarationOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(rawTexts<SourceKind>(),
              (V{"codex", "claude", "gemini", "copilot", "opencode", "conductor", "goose", "cline", "rooCode",
                 "aider", "chatgpt", "claudeChats", "cursor", "claudeDesktop"}));
    EXPECT_EQ(rawTexts<ConnectorKind>(), (V{"codex", "claude", "gemini", "copilot", "opencode"}));
    EXPECT_EQ(rawTexts<SourceAccessMode>(), (V{"readOnly", "writable"}));
    EXPECT_EQ(rawTexts<SourceHealthStatus>(), (V{"healthy", "degraded", "unavailable"}));
    EXPECT_EQ(rawTexts<ConversationRole>(), (V{"user", "assistant", "system", "tool", "unknown"}));
    EXPECT_EQ(rawTexts<MessageContentKind>(), (V{"text", "rawEvent"}));
    EXPECT_EQ(rawTexts<DiagnosticSeverity>(), (V{"info", "warning", "error"}));
    EXPECT_EQ(rawTexts<ConversationLinkKind>(), (V{"linkedSpawn", "importedFromMarkdown"}));
}

TEST(KindsTests, EveryCaseRoundTripsThroughRawTextAndJson) {
    expectRawTextsRoundTrip<SourceKind>();
    expectRawTextsRoundTrip<ConnectorKind>();
    expectRawTextsRoundTrip<SourceAccessMode>();
    expectRawTextsRoundTrip<SourceHealthStatus>();
    expectRawTextsRoundTrip<ConversationRole>();
    expectRawTextsRoundTrip<MessageContentKind>();
    expectRawTextsRoundTrip<DiagnosticSeverity>();
    expectRawTextsRoundTrip<ConversationLinkKind>();
    // Spot-checks that building a Json directly from a case also yields the bare raw-text string,
    // not an object or a number.
    EXPECT_EQ(Json(ConversationRole::unknown), Json("unknown"));
    EXPECT_EQ(Json(SourceAccessMode::readOnly), Json("readOnly"));
}

// Matching is exact: there is no case folding, trimming or separator normalising, and the empty
// string maps to no case.
TEST(KindsTests, ConstructionFromRawTextIsExact) {
    EXPECT_EQ(enumFromRaw<SourceKind>("rooCode"), SourceKind::rooCode);
    for (const char* text : {"roocode", "RooCode", " rooCode", "rooCode ", "roo_code", "Roo Code", ""}) {
        EXPECT_EQ(enumFromRaw<SourceKind>(text), std::nullopt) << text;
    }
}

// Only the exact raw text decodes. The display name, the icon name and non-string values all throw
// DecodingError, and so does a source-kind text such as cursor that has no ConnectorKind case.
TEST(KindsTests, JsonDecodingRejectsOtherTextsAndNonStrings) {
    EXPECT_EQ(Json("claude").get<SourceKind>(), SourceKind::claude);
    EXPECT_EQ(displayName(SourceKind::claude), "Claude Code");
    for (const Json& bad : {Json("claude_code"), Json("Claude"), Json(1), Json(nullptr), Json::array()}) {
        EXPECT_THROW(bad.get<SourceKind>(), DecodingError) << bad.dump();
    }
    EXPECT_THROW(Json("cursor").get<ConnectorKind>(), DecodingError);
}

// There is one row per source kind. The ASSERT on the count stops a newly added case from passing
// untested when it has no row here.
TEST(KindsTests, SourcePresentationData) {
    struct Row {
        SourceKind kind;
        const char* displayName;
        const char* icon;
        std::vector<std::string_view> apps;
        const char* symbol;
    };
    const std::vector<Row> rows = {
        {SourceKind::codex, "Codex", "codex", {}, "terminal"},
        {SourceKind::claude, "Claude Code", "claude_code", {}, "terminal"},
        {SourceKind::gemini, "Gemini CLI", "gemini", {}, "terminal"},
        {SourceKind::copilot, "GitHub Copilot CLI", "copilot", {}, "terminal"},
        {SourceKind::opencode, "OpenCode", "opencode", {}, "terminal"},
        {SourceKind::conductor, "Conductor", "conductor", {}, "terminal"},
        {SourceKind::goose, "Goose", "goose", {"Goose"}, "bird"},
        {SourceKind::cline, "Cline", "cline", {"Visual Studio Code", "Code"}, "curlybraces"},
        {SourceKind::rooCode, "Roo Code", "roo_code", {"Visual Studio Code", "Code"}, "curlybraces"},
        {SourceKind::aider, "Aider", "aider", {}, "terminal"},
        {SourceKind::chatgpt, "ChatGPT", "chatgpt", {"ChatGPT"}, "bubble.left.and.bubble.right"},
        {SourceKind::claudeChats,
         "Claude Chats",
         "claude_chats",
         {"Claude"},
         "bubble.left.and.text.bubble.right"},
        {SourceKind::cursor, "Cursor", "cursor", {"Cursor"}, "cursorarrow.motionlines.click"},
        {SourceKind::claudeDesktop,
         "Claude Desktop",
         "claude_desktop",
         {"Claude"},
         "bubble.left.and.text.bubble.right"},
    };
    ASSERT_EQ(rows.size(), allCases<SourceKind>().size());
    for (const Row& row : rows) {
        // SCOPED_TRACE labels each failure with the raw text of the row's kind.
        SCOPED_TRACE(rawValue(row.kind));
        EXPECT_EQ(displayName(row.kind), row.displayName);
        EXPECT_EQ(bundledIconName(row.kind), row.icon);
        EXPECT_EQ(appLookupNames(row.kind), row.apps);
        EXPECT_EQ(fallbackSymbolName(row.kind), row.symbol);
        // The sources without an application to borrow an icon from are exactly the "terminal" ones.
        EXPECT_EQ(row.apps.empty(), std::string_view(row.symbol) == "terminal");
    }
}

// Connector kinds are the first five source kinds, codex through opencode, under the same raw
// texts. Each one maps to its source kind and back, and shares that kind's display name.
TEST(KindsTests, ConnectorKindsMatchTheSourceKindsOfTheSameName) {
    auto connectors = allCases<ConnectorKind>();
    ASSERT_EQ(connectors.size(), 5u);
    EXPECT_EQ(connectors.front(), ConnectorKind::codex);
    EXPECT_EQ(connectors.back(), ConnectorKind::opencode);
    auto sources = allCases<SourceKind>();
    ASSERT_EQ(sources.size(), 14u);
    EXPECT_EQ(sources.front(), SourceKind::codex);
    EXPECT_EQ(sources.back(), SourceKind::claudeDesktop);

    for (ConnectorKind connector : connectors) {
        EXPECT_EQ(rawValue(sourceKind(connector)), rawValue(connector));
        EXPECT_EQ(connectorKind(sourceKind(connector)), connector);
        EXPECT_EQ(displayName(connector), displayName(sourceKind(connector)));
    }
    // Counts the source kinds that have no connector: 14 sources minus 5 connectors gives 9. Each
    // of these must sit at or after conductor, the sixth case, which relies on the enum's integer
    // values following declaration order.
    int withoutConnector = 0;
    for (SourceKind source : sources) {
        auto connector = connectorKind(source);
        if (!connector) {
            ++withoutConnector;
            EXPECT_GE(static_cast<int>(source), static_cast<int>(SourceKind::conductor)) << rawValue(source);
        }
    }
    EXPECT_EQ(withoutConnector, 9);
}

}  // namespace
}  // namespace tolva
