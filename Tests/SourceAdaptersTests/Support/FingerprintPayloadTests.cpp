#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FingerprintPayload.h"

namespace tolva::FingerprintPayload {
namespace {

// What a full parse of the payload says of the path: its text when every value is a text.
std::optional<std::string> parsedFingerprint(const std::string& payload, const std::string& path) {
    const auto document = parseJsonDocument(payload);
    if (!document || !document->is_object()) return std::nullopt;
    for (const auto& [key, value] : document->items()) {
        if (!value.is_string()) return std::nullopt;
    }
    return tolva::jsonString(*document, path);
}

std::optional<std::string> found(const FingerprintLookup& lookup, std::string_view path) {
    const auto text = lookup.find(path);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

TEST(FingerprintPayload, WritesWhatTheJsonWriterWritesAndReadsItBack) {
    const std::vector<std::string> paths = {
        "/home/u/.claude/projects/p/a.jsonl",
        "/home/u/.claude/projects/p/b.jsonl",
        "/home/u/.claude/projects/caf\xC3\xA9/c.jsonl",
        "/home/u/.claude/projects/q\"uote\\back/d.jsonl",
        "/home/u/.claude/projects/tab\there/e.jsonl",
        "/home/u/.claude/projects/bad\xFF/f.jsonl",
        "",
    };
    std::vector<std::pair<std::string_view, std::string>> entries;
    std::map<std::string, std::string> map;
    for (std::size_t i = paths.size(); i-- > 0;) {
        const std::string fingerprint = std::to_string(1800000000 + i) + ".0:" + std::to_string(i);
        entries.emplace_back(paths[i], fingerprint);
        map[paths[i]] = fingerprint;
    }
    const std::string payload = fingerprintPayload(entries);
    EXPECT_EQ(payload, AdapterSupport::jsonString(Json(map)));
    EXPECT_EQ(fingerprintPayload({}), "{}");

    const FingerprintLookup lookup(&payload);
    EXPECT_FALSE(lookup.empty());
    for (const std::string& path : paths) {
        // A path that is not valid UTF-8 is written with a replacement character: it never matches.
        const bool readable = path.find('\xFF') == std::string::npos;
        EXPECT_EQ(found(lookup, path), readable ? std::optional<std::string>(map[path]) : std::nullopt)
            << path;
        EXPECT_EQ(found(lookup, path), parsedFingerprint(payload, path)) << path;
    }
    EXPECT_EQ(lookup.find("/home/u/.claude/projects/p/missing.jsonl"), std::nullopt);
    // The entry written for the path that is not valid UTF-8 is that of the path with the
    // replacement character, as the full parse reads it.
    const std::string replaced = "/home/u/.claude/projects/bad\xEF\xBF\xBD/f.jsonl";
    EXPECT_EQ(found(lookup, replaced), map["/home/u/.claude/projects/bad\xFF/f.jsonl"]);
    EXPECT_EQ(found(lookup, replaced), parsedFingerprint(payload, replaced));
}

TEST(FingerprintPayload, LargePayloadsAreWrittenAsOneText) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i) paths.push_back("/p/" + std::to_string(i * 7919 % 5000) + "/t.jsonl");
    std::vector<std::pair<std::string_view, std::string>> entries;
    std::map<std::string, std::string> map;
    for (const std::string& path : paths) {
        entries.emplace_back(path, path.substr(3, 4));
        map[path] = path.substr(3, 4);
    }
    const std::string payload = fingerprintPayload(entries);
    EXPECT_EQ(payload, AdapterSupport::jsonString(Json(map)));
    const FingerprintLookup lookup(&payload);
    EXPECT_EQ(found(lookup, paths[4321]), map[paths[4321]]);
}

// Payloads that another writer could have made, or that are damaged: every path reads as the full
// parse reads it.
TEST(FingerprintPayload, AnyOtherPayloadReadsAsTheFullParseReadsIt) {
    const std::string a = "/home/u/p/a.jsonl", b = "/home/u/p/b.jsonl";
    const std::vector<std::string> payloads = {
        R"({"\/home\/u\/p\/a.jsonl":"10.0","\/home\/u\/p\/b.jsonl":"20.5:3"})",
        R"({"/home/u/p/a.jsonl":"10.0","/home/u/p/b.jsonl":"20.5:3"})",
        " {\n  \"\\/home\\/u\\/p\\/a.jsonl\" : \"10.0\" ,\r\n\t\"\\/home\\/u\\/p\\/b.jsonl\":\"20.5\" } ",
        R"({"\u002fhome\/u\/p\/a.jsonl":"10.0","\/home\/u\/p\/b.jsonl":"2\u0030.5"})",
        R"({"\/home\/u\/p\/a.jsonl":"10\/0","\/home\/u\/p\/b.jsonl":"20\"5"})",
        R"({"\/home\/u\/p\/a.jsonl":"10.0","\/home\/u\/p\/a.jsonl":"11.0"})",
        R"({"\/home\/u\/p\/a.jsonl":"10.0","\/home\/u\/p\/b.jsonl":20.5})",
        R"({"\/home\/u\/p\/a.jsonl":"10.0","x":{"y":"1"}})",
        R"({"\/home\/u\/p\/a.jsonl":"10.0",})",
        R"({"\/home\/u\/p\/a.jsonl":"10.0"} trailing)",
        R"({"\/home\/u\/p\/a.jsonl":"10.0")",
        R"(["\/home\/u\/p\/a.jsonl","10.0"])",
        "{\"\\/home\\/u\\/p\\/a.jsonl\":\"10.0\",\"\\/bad\xFF\":\"1.0\"}",
        "{\"\\/home\\/u\\/p\\/a.jsonl\":\"10.0\"}" + std::string(1, '\0') + "ignored",
        "\xEF\xBB\xBF{\"\\/home\\/u\\/p\\/a.jsonl\":\"10.0\"}",
        "{}",
        "",
        "null",
    };
    for (const std::string& payload : payloads) {
        const FingerprintLookup lookup(&payload);
        for (const std::string& path : {a, b}) {
            EXPECT_EQ(found(lookup, path), parsedFingerprint(payload, path)) << payload;
        }
    }
    EXPECT_TRUE(FingerprintLookup(nullptr).empty());
}

// A payload edited in place is the payload written anew for the same paths with the new
// fingerprints: whichever entries change (first, last, several, none), and whatever the new texts
// hold that JSON escapes.
TEST(FingerprintPayload, AnEditedPayloadIsThePayloadWrittenAnew) {
    const std::vector<std::string> paths = {"/p/a.jsonl", "/p/b-c/d.jsonl", "/p/b/e.jsonl",
                                            "/p/q\"uote.jsonl", "/p/z.jsonl"};
    std::map<std::string, std::string> before;
    for (std::size_t i = 0; i < paths.size(); ++i)
        before[paths[i]] = std::to_string(1800000000 + i) + ".0 7 d";
    std::vector<std::pair<std::string_view, std::string>> entries(before.begin(), before.end());
    const std::string previous = fingerprintPayload(entries);
    const FingerprintLookup lookup(&previous);
    ASSERT_TRUE(lookup.inWrittenForm());

    const std::vector<std::map<std::string, std::string>> changes = {
        {},
        {{"/p/a.jsonl", "1900000000.5 8 d"}},
        {{"/p/z.jsonl", "1.0 1 e s/with \"quote\""}},
        {{"/p/b/e.jsonl", "2.0 2 e"}, {"/p/a.jsonl", "3.0 3 e"}, {"/p/q\"uote.jsonl", ""}},
    };
    for (const auto& change : changes) {
        std::map<std::string, std::string> after = before;
        std::vector<std::pair<std::string_view, std::string_view>> replaced;
        for (const auto& [path, fingerprint] : change) {
            after[path] = fingerprint;
            replaced.emplace_back(*lookup.find(path), fingerprint);
        }
        std::vector<std::pair<std::string_view, std::string>> written(after.begin(), after.end());
        EXPECT_EQ(payloadWithFingerprintsReplaced(previous, replaced), fingerprintPayload(written))
            << change.size() << " changed";
    }

    const std::string other = R"({"/p/a.jsonl":"1.0"})";  // not in the written form: views its own copy
    const FingerprintLookup otherLookup(&other);
    EXPECT_FALSE(otherLookup.inWrittenForm());
    EXPECT_EQ(payloadWithFingerprintsReplaced(other, {{*otherLookup.find("/p/a.jsonl"), "2.0"}}),
              std::nullopt);
    const std::string_view a = *lookup.find("/p/a.jsonl");
    EXPECT_EQ(payloadWithFingerprintsReplaced(previous, {{a, "2.0"}, {a, "3.0"}}), std::nullopt)
        << "one entry replaced twice";
    EXPECT_EQ(payloadWithFingerprintsReplaced(previous, {{std::string_view(previous).substr(1, 3), "2.0"}}),
              std::nullopt)
        << "not a quoted value";
}

}  // namespace
}  // namespace tolva::FingerprintPayload
