/*
 * Tests ConnectorSupport's shared pieces on their own: the JSON line parser, text and thread-hint
 * extraction, and streamCommand. streamCommand turns a runner's output events into writer events
 * and then a completed result or an error. runScripted gives a FakeRunner a fixed list of
 * ProcessOutputEvents or a launch error, and readRun reads the stream to its end. Each case can
 * then check the exact event list, the result, or the thrown CS::Error. The cases pin the order of
 * the extraction rules, how plain and JSON lines become text, and how a failed run keeps at most
 * outputLimitBytes of its output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/UnicodeText.h"
#include "WriterConnectors/ConnectorSupport.h"
#include "WriterConnectorsTests/FakeRunner.h"

namespace tolva {
namespace {

namespace CS = ConnectorSupport;
using testing::FakeRunner;
using Out = ProcessOutputEvent;

// Always runs as Gemini with status "Running Gemini…", executable "gemini", arguments "--prompt
// hi" and folder "/work". This is why every started event below reads "Running Gemini…".
testing::RunOutcome runScripted(std::vector<ProcessOutputEvent> script,
                                std::exception_ptr launchError = nullptr) {
    auto runner = std::make_shared<FakeRunner>(std::move(script), std::move(launchError));
    return testing::readRun(CS::streamCommand(ConnectorKind::gemini, "Running Gemini…", runner, "gemini",
                                              {"--prompt", "hi"}, "/work"));
}

// Dereferences the parse result, so callers may only pass text that is a JSON object.
Json object(std::string_view text) { return *CS::parseJSONLine(std::string(text)); }

// Only a JSON object parses. Arrays, scalars, plain words, a cut-off object and the empty line all
// give nullopt.
TEST(ConnectorSupportTests, ParseJSONLineAcceptsOnlyObjects) {
    EXPECT_EQ(CS::parseJSONLine(R"({"a":1})"), Json({{"a", 1}}));
    for (const char* line : {"[1,2]", "42", "\"text\"", "true", "null", "plain words", "{\"open\":", ""}) {
        EXPECT_EQ(CS::parseJSONLine(line), std::nullopt) << line;
    }
}

// Each case shows one rule. text is used only when it is a string, untrimmed, so 7 falls through
// to result. A present empty result still beats message. message.content entries are joined by a
// blank line, with whitespace-only ones dropped. null prints "<null>" and booleans print 1 and 0.
// Nested arrays are flattened, and 12000.0 prints without a fraction. type is the last fallback.
TEST(ConnectorSupportTests, ExtractTextFollowsTheFirstMatchingRule) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"text":"  hello  ","result":"other"})", "  hello  "},
        {R"({"text":7,"result":"from result"})", "from result"},
        {R"({"result":"","message":"ignored"})", ""},
        {R"({"message":{"content":[{"type":"text","text":"one"},{"text":"  "},{"text":"two"}]}})",
         "one\n\ntwo"},
        {R"({"delta":{"text":"partial"},"type":"x"})", "partial"},
        {R"({"response":null})", "<null>"},
        {R"({"content":[true,false,null,3,2.5,-4]})", "1\n\n0\n\n<null>\n\n3\n\n2.5\n\n-4"},
        {R"({"content":["a",[],"",["b",["c"]]]})", "a\n\nb\n\nc"},
        {R"({"content":12000.0})", "12000"},
        {R"({})", ""},
        {R"({"type":"turn.completed"})", "turn.completed"},
    };
    for (const Case& c : cases) EXPECT_EQ(CS::extractText(object(c.json)), c.expected) << c.json;

    // No examined key: every value's text, blank ones dropped, in an order of the implementation's choosing.
    const std::string text =
        CS::extractText(object(R"({"type":"usage","usage":{"input":12,"output":3},"x":" "})"));
    std::vector<std::string> parts;
    // Splits on "\n\n". When no separator is left, end becomes the text's size and start jumps
    // past it. For example, "a\n\nb" gives "a" and then "b", and an empty text gives one empty
    // part.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find("\n\n", start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_THAT(parts, ::testing::UnorderedElementsAre("usage", "12", "3"));
}

// Top-level keys come first, in the order session_id, sessionId, thread_id, threadId, id. Each
// counts only as a string, so 5 is skipped, and an empty string is still a hint. Only then are the
// payload, session and conversation objects searched. In those, id beats session_id, payload comes
// before session, a non-object payload is passed over, and thread_id is not looked at.
TEST(ConnectorSupportTests, ThreadHintTopLevelKeysBeforeNestedOnes) {
    struct Case {
        const char* json;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({"session_id":"s","sessionId":"t","thread_id":"u","threadId":"v","id":"w"})", "s"},
        {R"({"session_id":5,"sessionId":"t"})", "t"},
        {R"({"threadId":"v","id":"w"})", "v"},
        {R"({"id":"top","payload":{"session_id":"nested"}})", "top"},
        {R"({"session_id":""})", ""},
        {R"({"payload":{"session_id":"p","id":"pid"}})", "pid"},
        {R"({"payload":{"sessionId":"p"},"session":{"id":"s"}})", "p"},
        {R"({"payload":{"other":"x"},"session":{"session_id":"s"}})", "s"},
        {R"({"payload":"text","conversation":{"id":"c"}})", "c"},
        {R"({"session":{"thread_id":"no"}})", std::nullopt},
        {R"({"type":"message"})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CS::threadHint(object(c.json)), c.expected) << c.json;
}

// Lines that are not JSON are kept untrimmed. Each line becomes a stdOut event and a raw event,
// and finalText joins them with "\n". No thread hint is found.
TEST(ConnectorSupportTests, PlainLinesBecomeTextAndTheRunCompletes) {
    testing::RunOutcome outcome =
        runScripted({Out::stdOut("first"), Out::stdOut("  second  "), Out::terminated(0)});
    ASSERT_FALSE(outcome.error);
    ConnectorExecutionResult result{
        ConnectorKind::gemini, std::nullopt, "first\n  second  ", {"first", "  second  "}};
    EXPECT_EQ(outcome.events,
              (std::vector<WriterEvent>{WriterEvent::started("Running Gemini…"), WriterEvent::stdOut("first"),
                                        WriterEvent::stdOut("  second  "), WriterEvent::completed(result)}));
}

// "init" comes from the type fallback, and " hello \n" is trimmed to "hello". The line with an
// empty result gives no event and no text, and its session_id does not replace "first". The array
// is not an object, so it passes through as plain text. Standard error reaches rawEvents but not
// finalText.
TEST(ConnectorSupportTests, JsonLinesGiveTrimmedTextAndTheFirstThreadHint) {
    testing::RunOutcome outcome = runScripted({
        Out::stdOut(R"({"type":"init"})"),
        Out::stdOut(R"({"session_id":"first","text":" hello \n"})"),
        Out::stdErr("a warning"),
        Out::stdOut(R"({"session_id":"second","result":"","message":"not used"})"),
        Out::stdOut(R"(["an","array"])"),
        Out::terminated(0),
    });
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.events, (std::vector<WriterEvent>{
                                  WriterEvent::started("Running Gemini…"),
                                  WriterEvent::stdOut("init"),
                                  WriterEvent::stdOut("hello"),
                                  WriterEvent::stdErr("a warning"),
                                  WriterEvent::stdOut(R"(["an","array"])"),
                                  outcome.events.back(),
                              }));
    const ConnectorExecutionResult result = outcome.result();
    EXPECT_EQ(result.threadHint, "first");
    EXPECT_EQ(result.finalText, "init\nhello\n[\"an\",\"array\"]");
    EXPECT_EQ(result.rawEvents,
              (std::vector<std::string>{
                  R"({"type":"init"})", R"({"session_id":"first","text":" hello \n"})", "a warning",
                  R"({"session_id":"second","result":"","message":"not used"})", R"(["an","array"])"}));
}

// Output lines from both streams are joined by "\n" in arrival order, and JSON lines stay raw.
// With no output, the description ends in "code 1. " with its trailing space. The last event is
// never a completed one.
TEST(ConnectorSupportTests, NonZeroExitEndsWithTheCodeAndEveryOutputLine) {
    struct Case {
        std::vector<ProcessOutputEvent> script;
        std::string description;
    };
    const Case cases[] = {
        {{Out::stdErr("unknown session"), Out::terminated(2)},
         "Connector exited with code 2. unknown session"},
        {{Out::terminated(1)}, "Connector exited with code 1. "},
        {{Out::stdOut(R"({"text":"working"})"), Out::stdErr("killed"), Out::stdOut("plain"),
          Out::terminated(15)},
         "Connector exited with code 15. {\"text\":\"working\"}\nkilled\nplain"},
    };
    for (const Case& c : cases) {
        testing::RunOutcome outcome = runScripted(c.script);
        EXPECT_EQ(outcome.errorDescription(), c.description);
        ASSERT_FALSE(outcome.events.empty());
        EXPECT_FALSE(outcome.events.back().result.has_value()) << "no completed after a failure";
    }
    // What the error carries besides its description.
    try {
        std::rethrow_exception(runScripted({Out::stdErr("e"), Out::terminated(3)}).error);
    } catch (const CS::Error& error) {
        EXPECT_EQ(error.kind(), CS::Error::Case::nonZeroExit);
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.output(), "e");
    }
}

TEST(ConnectorSupportTests, ExitErrorKeepsOnlyTheLastOutputAndSaysItWasCut) {
    const std::string note = "(Earlier output was cut; only its last 64 KB are kept.)\n";
    // Lines of 1000 two-byte characters, numbered, and one last short line.
    std::vector<ProcessOutputEvent> script;
    std::string line;
    for (int i = 0; i < 1000; ++i) line += "é";
    for (int i = 0; i < 200; ++i) script.push_back(Out::stdOut(std::to_string(i) + line));
    script.push_back(Out::stdErr("the last words"));
    script.push_back(Out::terminated(1));

    try {
        std::rethrow_exception(runScripted(script).error);
    } catch (const CS::Error& error) {
        const std::string& output = error.output();
        ASSERT_TRUE(output.starts_with(note));
        const std::string kept = output.substr(note.size());
        EXPECT_LE(kept.size(), CS::outputLimitBytes);
        EXPECT_GT(kept.size(), CS::outputLimitBytes - 4);
        EXPECT_TRUE(kept.ends_with("\n199" + line + "\nthe last words"));
        EXPECT_EQ(kept.find("\n0é"), std::string::npos);
        EXPECT_TRUE(text::isValidUTF8(kept)) << "cut at a character boundary";
        EXPECT_EQ(error.description(), "Connector exited with code 1. " + output);
    }

    // Output of exactly the limit is kept whole, without the note.
    const std::string exact(CS::outputLimitBytes - 2, 'x');
    // (limit − 2) bytes, plus the joining "\n", plus "y" make exactly the limit, so the output is
    // kept whole with no note.
    EXPECT_EQ(runScripted({Out::stdOut(exact), Out::stdErr("y"), Out::terminated(4)}).errorDescription(),
              "Connector exited with code 4. " + exact + "\ny");
    // One line longer than the limit keeps its end.
    const std::string huge = std::string(100, 'a') + std::string(CS::outputLimitBytes, 'b');
    // A single line longer than the limit keeps only its last outputLimitBytes bytes, here all
    // 'b'.
    EXPECT_EQ(runScripted({Out::stdOut(huge), Out::terminated(4)}).errorDescription(),
              "Connector exited with code 4. " + note + std::string(CS::outputLimitBytes, 'b'));
}

// A launch error ends the stream right after the started event. Its own message is the
// description, with no exit prefix.
TEST(ConnectorSupportTests, LaunchErrorEndsTheStreamAfterStarted) {
    testing::RunOutcome outcome = runScripted({}, std::make_exception_ptr(ProcessLaunchError("no folder")));
    EXPECT_EQ(outcome.events, std::vector<WriterEvent>{WriterEvent::started("Running Gemini…")});
    EXPECT_EQ(outcome.errorDescription(), "no folder");
}

// The executable and the arguments reach the runner unchanged, with "b c" kept as one argument. An
// empty working folder is recorded as nullopt.
TEST(ConnectorSupportTests, HandsTheCommandToTheRunner) {
    auto runner = std::make_shared<FakeRunner>();
    testing::readRun(
        CS::streamCommand(ConnectorKind::codex, "s", runner, "/opt/my tools/codex", {"a", "b c"}, {}));
    const FakeRunner::Call expected{"/opt/my tools/codex", {"a", "b c"}, std::nullopt};
    EXPECT_EQ(runner->calls(), std::vector<FakeRunner::Call>{expected});
}

}  // namespace
}  // namespace tolva
