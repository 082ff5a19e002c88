/*
 * Describes the `tolva` command to its user. schema() assembles one JSON object listing the
 * commands, the entity kinds that list, get and search accept, the analyze modes, dimensions,
 * metrics and buckets, the shared read flags, sample invocations and the envelope's output fields.
 * instructionText() gives the fixed usage guidance. The vocabulary lists are read from each enum's
 * raw texts, so a new enumerator appears in the schema with no change here.
 */
#include "TolvaCommand/Internal/TolvaCommandSchema.h"

#include "LibraryQueries/TolvaVocabulary.h"

namespace tolva::TolvaCommandSchema {
namespace {

// One line of the text per line here.
// clang-format off
constexpr std::string_view kInstructionText =
    "Use `tolva` as a read-only analytics CLI over Tolva's local library.\n"
    "Prefer JSON output and compose your own answer from the returned data.\n"
    "Run `tolva sync` explicitly, or add `--sync` to a read command when freshness matters.\n"
    "Use `tolva schema` to inspect supported entities, metrics, and flags.\n"
    "Use `tolva list ...` to enumerate clients, installations, models, projects, conversations, tools, skills, or messages.\n"
    "Use `tolva get conversation <id>`, `tolva get message <id>`, or `tolva get installation <id>` for detail.\n"
    "Use `tolva search conversations --text ...` or `tolva search messages --text ...` for text retrieval.\n"
    "Use `tolva analyze breakdown`, `tolva analyze trend`, `tolva analyze cooccurrence`, and `tolva analyze speed` for deterministic analytics.\n"
    "Use `tolva analyze usage` to inspect skills, commands, hooks, MCP servers, plugins, connectors, and tool usage surfaces.\n"
    "`tolva` does not answer natural-language questions or produce conclusions. You should do the reasoning yourself from its output.";
// clang-format on

JSONValue strings(std::initializer_list<std::string_view> texts) {
    // Each text becomes one JSON string element, in the order given.
    JSONValue::Array array;
    for (std::string_view text : texts) array.emplace_back(text);
    return array;
}

// The raw texts of a vocabulary, in case order.
template <class E>
JSONValue rawTexts() {
    JSONValue::Array array;
    // EnumText<E>::raw is walked as it stands, so the schema shows exactly the texts that
    // vocabulary defines, none added or dropped.
    for (std::string_view raw : EnumText<E>::raw) array.emplace_back(raw);
    return array;
}

}  // namespace

// The list is built once on the first call, and the returned reference stays valid for the rest of
// the program, so callers may keep it.
const std::vector<std::string_view>& sharedReadFlags() {
    static const std::vector<std::string_view> flags = {
        "--sync",         "--since", "--until", "--client", "--installation", "--model",          "--project",
        "--conversation", "--tool",  "--skill", "--limit",  "--cursor",       "--include-hidden", "--format"};
    return flags;
}

JSONValue schema() {
    JSONValue::Array flags;
    // The flags are copied from sharedReadFlags, so the schema shows that one shared list in its
    // own order.
    for (std::string_view flag : sharedReadFlags()) flags.emplace_back(flag);
    // output_fields names exactly the keys that success() in TolvaCLIEnvelope writes; a failure
    // envelope adds "error" to them.
    return JSONValue::Object{
        {"commands", strings({"instructions", "schema", "sync", "list", "get", "search", "analyze"})},
        {"entities", JSONValue::Object{{"list", rawTexts<TolvaListEntity>()},
                                       {"get", rawTexts<TolvaGetEntity>()},
                                       {"search", rawTexts<TolvaSearchEntity>()}}},
        {"analyze",
         JSONValue::Object{{"modes", rawTexts<TolvaAnalyzeMode>()},
                           {"dimensions", rawTexts<TolvaAnalyzeDimension>()},
                           {"metrics", rawTexts<TolvaMetric>()},
                           {"buckets", rawTexts<TolvaTrendBucket>()},
                           // Co-occurrence of projects is accepted but answers nothing useful.
                           {"cooccurrence_entities", strings({"client", "model", "tool", "skill"})}}},
        {"flags", std::move(flags)},
        {"examples", strings({"tolva sync", "tolva list models --sync",
                              "tolva search conversations --text \"prompt caching\"",
                              "tolva analyze breakdown --by tool --metric conversation_count --client claude",
                              "tolva get conversation <id>", "tolva analyze speed --by model",
                              "tolva analyze usage --sync"})},
        {"output_fields", strings({"ok", "command", "synced", "filters", "warnings", "data"})},
    };
}

// The view points at a constexpr literal with static storage, so it stays valid for the whole
// program.
std::string_view instructionText() { return kInstructionText; }

}  // namespace tolva::TolvaCommandSchema
