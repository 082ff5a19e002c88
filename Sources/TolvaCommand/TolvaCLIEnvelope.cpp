/*
 * Builds the JSON envelopes the `tolva` command prints. success wraps a command's data with its
 * name, sync flag, filters and warnings, and failure writes the same keys with ok false, an empty
 * filter object, null data and an error message. filtersJSON turns the active filters into sorted
 * text arrays, and automaticWarnings adds a truncation warning when the data carries a next
 * cursor. Each result pairs an exit code of 0 or 1 with rendered text.
 */
#include "TolvaCommand/Internal/TolvaCLIEnvelope.h"

#include <algorithm>

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva::TolvaCLIEnvelope {
namespace {

// Taken by value, so the caller's vector is sorted in place and its strings are moved into the
// array. The stable sort orders texts by code point and keeps equal texts in arrival order.
JSONValue sortedTexts(std::vector<std::string> texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return text::codePointCompare(a, b) < 0;
    });
    return JSONValue::Array(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

// The set's own order is not relied on: its texts are copied out and sorted by code point like any
// other list.
JSONValue sortedTexts(const std::set<std::string>& set) {
    return sortedTexts(std::vector<std::string>(set.begin(), set.end()));
}

JSONValue textArray(const std::vector<std::string>& texts) {
    return JSONValue::Array(texts.begin(), texts.end());
}

}  // namespace

JSONValue filtersJSON(const AnalyticsFilters& filters) {
    std::vector<std::string> clients;
    // Source kinds become their raw texts first, so the "client" array sorts like the other
    // filters.
    for (SourceKind kind : filters.sourceKinds) clients.emplace_back(rawValue(kind));
    return JSONValue::Object{
        {"client", sortedTexts(std::move(clients))},
        {"installation", sortedTexts(filters.installationIDs)},
        {"conversation", sortedTexts(filters.conversationIDs)},
        {"project", sortedTexts(filters.projectPaths)},
        {"model", sortedTexts(filters.models)},
        {"tool", sortedTexts(filters.tools)},
        {"skill", sortedTexts(filters.skills)},
        {"since", JSONValue::fromDate(filters.since)},
        {"until", JSONValue::fromDate(filters.until)},
        {"include_hidden", filters.includeHidden},
    };
}

std::vector<std::string> automaticWarnings(const JSONValue& data,
                                           const std::vector<std::string>& existingWarnings) {
    const JSONValue* cursor = data.member("next_cursor");
    const std::string* text = cursor ? cursor->stringValue() : nullptr;
    // A missing next_cursor, one that is not a string, or an empty one means nothing was cut, so
    // there is no warning.
    if (!text || text->empty()) return {};
    std::string warning =
        "Results truncated. Re-run with --cursor " + *text + " or a larger --limit to see more.";
    // Nothing is added when the caller already gave the same text. For example, next_cursor "abc"
    // yields "Results truncated. Re-run with --cursor abc or a larger --limit to see more."
    // exactly once.
    if (std::find(existingWarnings.begin(), existingWarnings.end(), warning) != existingWarnings.end())
        return {};
    return {std::move(warning)};
}

TolvaCLIExecution success(std::string_view command, bool synced, const AnalyticsFilters& filters,
                          std::vector<std::string> warnings, JSONValue data, TolvaOutputFormat format,
                          const std::optional<std::string>& textOverride) {
    // Text format with an override prints the override exactly as given, with no envelope, no
    // added newline and no automatic warning.
    if (format == TolvaOutputFormat::text && textOverride) return {0, *textOverride};
    // Automatic warnings come after the caller's own, in that order.
    for (std::string& warning : automaticWarnings(data, warnings)) warnings.push_back(std::move(warning));
    const JSONValue envelope = JSONValue::Object{
        {"ok", true},
        {"command", command},
        {"synced", synced},
        {"filters", filtersJSON(filters)},
        {"warnings", textArray(warnings)},
        {"data", std::move(data)},
    };
    // The envelope is rendered with the flag set to true and gets one trailing newline, so the
    // output ends with a line break.
    return {0, JSONRendering::render(envelope, true) + "\n"};
}

TolvaCLIExecution failure(std::string_view message) {
    const JSONValue envelope = JSONValue::Object{
        {"ok", false},
        {"command", "error"},
        {"synced", false},
        {"filters", JSONValue::Object{}},
        {"warnings", JSONValue::Array{}},
        {"data", nullptr},
        {"error", message},
    };
    // If rendering throws, the hand-built fallback still gives the caller an object with ok false
    // and the message, and the exit code stays 1.
    try {
        return {1, JSONRendering::render(envelope, true) + "\n"};
    } catch (const std::exception&) {
        return {1, fallbackFailureOutput(message)};
    }
}

std::string fallbackFailureOutput(std::string_view message) {
    // The message is escaped like any JSON string: a quote or a line break in it must not break the
    // document a caller parses.
    std::string out = "{\n  \"ok\" : false,\n  \"error\" : ";
    appendJsonString(out, message);
    out += "\n}\n";
    return out;
}

}  // namespace tolva::TolvaCLIEnvelope
