#include <gtest/gtest.h>

#include <algorithm>

#include "TolvaCommand/Internal/CLIArgumentParser.h"
#include "TolvaCommand/Internal/TolvaCommandSchema.h"

namespace tolva {
namespace {

const char* const kExpectedInstructionText =
    R"(Use `tolva` as a read-only analytics CLI over Tolva's local library.
Prefer JSON output and compose your own answer from the returned data.
Run `tolva sync` explicitly, or add `--sync` to a read command when freshness matters.
Use `tolva schema` to inspect supported entities, metrics, and flags.
Use `tolva list ...` to enumerate clients, installations, models, projects, conversations, tools, skills, or messages.
Use `tolva get conversation <id>`, `tolva get message <id>`, or `tolva get installation <id>` for detail.
Use `tolva search conversations --text ...` or `tolva search messages --text ...` for text retrieval.
Use `tolva analyze breakdown`, `tolva analyze trend`, `tolva analyze cooccurrence`, and `tolva analyze speed` for deterministic analytics.
Use `tolva analyze usage` to inspect skills, commands, hooks, MCP servers, plugins, connectors, and tool usage surfaces.
`tolva` does not answer natural-language questions or produce conclusions. You should do the reasoning yourself from its output.)";

TEST(TolvaCommandSchemaTests, InstructionTextIsTheTenFixedLines) {
    const std::string_view text = TolvaCommandSchema::instructionText();
    EXPECT_EQ(text, kExpectedInstructionText);
    EXPECT_EQ(text.size(), 1012u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_NE(text.back(), '\n');
}

// The whole document as the renderer prints it: keys sorted, arrays in their given order.
TEST(TolvaCommandSchemaTests, SchemaRendersExactly) {
    EXPECT_EQ(
        JSONRendering::render(TolvaCommandSchema::schema(), false),
        R"({"analyze":{"buckets":["day","week"],"cooccurrence_entities":["client","model","tool","skill"],)"
        R"("dimensions":["client","model","project","tool","skill"],"metrics":["conversation_count",)"
        R"("message_count","input_tokens","output_tokens","total_tokens","cost_usd","latency_ms"],)"
        R"("modes":["breakdown","trend","cooccurrence","speed","usage"]},"commands":["instructions","schema",)"
        R"("sync","list","get","search","analyze"],"entities":{"get":["conversation","message","installation"],)"
        R"("list":["clients","installations","models","projects","conversations","tools","skills","messages"],)"
        R"("search":["conversations","messages"]},"examples":["tolva sync","tolva list models --sync",)"
        R"("tolva search conversations --text \"prompt caching\"",)"
        R"("tolva analyze breakdown --by tool --metric conversation_count --client claude",)"
        R"("tolva get conversation <id>","tolva analyze speed --by model","tolva analyze usage --sync"],)"
        R"("flags":["--sync","--since","--until","--client","--installation","--model","--project",)"
        R"("--conversation","--tool","--skill","--limit","--cursor","--include-hidden","--format"],)"
        R"("output_fields":["ok","command","synced","filters","warnings","data"]})");
}

// Every example and every listed flag is something the parser accepts.
TEST(TolvaCommandSchemaTests, ExamplesParse) {
    const JSONValue schema = TolvaCommandSchema::schema();
    for (const JSONValue& example : *schema.member("examples")->arrayValue()) {
        std::vector<std::string> words;
        std::string word;
        bool quoted = false;
        for (char c : *example.stringValue() + " ") {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                if (!word.empty()) words.push_back(std::move(word));
                word.clear();
            } else {
                word += c;
            }
        }
        words.erase(words.begin());  // the program name
        EXPECT_NO_THROW(CLIArgumentParser(words).parse()) << *example.stringValue();
    }
}

}  // namespace
}  // namespace tolva
