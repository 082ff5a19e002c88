/*
 * Builds one fixed conversation in memory, plus composer states, for pictures of the transcript
 * and composer views. Builder appends each message with the next ordinal, and that ordinal alone
 * gives its ID, a timestamp 20 seconds after the previous one, and its position; an optional
 * marker puts an activity kind into the message's metadata JSON. transcriptFixture adds the
 * messages in order, one of them a user message whose raw JSON holds a PNG drawn at run time, and
 * wraps them in a ConversationDetail with a single warning diagnostic. fixtureLiveOutput and
 * composerFixture supply the continuing-run text and the composer; composerFixture's preflight
 * case rebuilds the whole transcript to derive its preamble.
 */
#include "TranscriptFixture.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <vector>

#include "AppCore/TranscriptSeedBuilder.h"
#include "Platform/Json.h"

namespace tolva::shots {
namespace {

using R = ConversationRole;

// The prefix of both the conversation's stableID and every message ID, so fixtureMessageID and
// Builder stay in step only because both use it.
constexpr const char* kConversationID = "claude:7f3c2a9e-importer";

// A screenshot of an import preview whose third row has its city in the wrong column.
std::string previewScreenshot() {
    // Five rows, 46 px apart from y = 60, fit the 300 px height: the last row starts at y = 244
    // and its rule is drawn at 278.
    QImage image(720, 300, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 252));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    // A 44 px header band; the title's baseline at 28 sits inside it.
    painter.fillRect(0, 0, 720, 44, QColor(236, 239, 244));
    painter.setPen(QColor(60, 66, 80));
    painter.drawText(20, 28, "Import preview — customers.csv");
    const std::vector<std::vector<const char*>> rows = {
        {"id", "name", "city", "joined"},
        {"1041", "Ada Byron", "London", "2024-02-11"},
        {"1042", "Smith, Jane", "Berlin", "2024-02-13"},
        {"1043", "\"Okafor, Chidi\" ", "", "Lagos"},
        {"1044", "Lin Wei", "Taipei", "2024-03-02"},
    };
    // The x position of each of the four columns; every row has exactly four cells, so `c` always
    // indexes within this array.
    const int columns[] = {20, 120, 340, 520};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = 60 + static_cast<int>(r) * 46;
        // Row index 3 is the "1043" row, because index 0 is the header; its red band starts 6 px
        // above the row's top and is 40 px tall.
        if (r == 3) painter.fillRect(10, y - 6, 700, 40, QColor(253, 226, 226));
        // The font is a copy, so setting it on the painter again is what makes the bold change
        // take effect; only the header row is bold.
        font.setBold(r == 0);
        painter.setFont(font);
        painter.setPen(r == 3 ? QColor(176, 40, 40) : QColor(40, 44, 52));
        for (std::size_t c = 0; c < rows[r].size(); ++c) painter.drawText(columns[c], y + 20, rows[r][c]);
        // The rule under each row is drawn after the row's text, in its own grey pen.
        painter.setPen(QColor(220, 224, 230));
        painter.drawLine(10, y + 34, 710, y + 34);
    }
    // Painting is finished before the image is encoded.
    painter.end();
    // Encodes the PNG into an in-memory buffer and returns the raw bytes; std::string keeps any
    // zero bytes they contain.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Base64 text is the form the pasted picture's `data` field needs in the raw JSON below.
std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Collects the messages in order; a message's index in `messages` is its ordinal.
struct Builder {
    std::vector<MessageRecord> messages;

    void add(R role, std::string text, const char* marker = nullptr, std::string raw = {}) {
        MessageRecord m;
        // The ordinal is the count before the push, so messages are numbered 0, 1, 2... with no
        // gaps.
        m.ordinal = static_cast<std::int64_t>(messages.size());
        // E.g. ordinal 5 gives "claude:7f3c2a9e-importer:message:5".
        m.stableID = fixtureMessageID(static_cast<int>(m.ordinal));
        m.conversationID = kConversationID;
        m.role = role;
        m.text = std::move(text);
        // Each message is 20 seconds after the one before it: ordinal 3 is 60 seconds after
        // ordinal 0.
        m.createdAt = 1767225600 + static_cast<double>(m.ordinal) * 20;
        // The marker is pasted into the JSON without escaping; the markers used here are plain
        // words such as "reasoning", "tool_call" and "tool_result". With no marker the metadata is
        // left as the record's default.
        if (marker) m.metadataJSON = std::string(R"({"tolva_internal_activity_kind":")") + marker + R"("})";
        // An empty `raw` leaves rawJSON at its default, so only messages given raw JSON carry one.
        if (!raw.empty()) m.rawJSON = std::move(raw);
        messages.push_back(std::move(m));
    }
};

// Pads line numbers to three characters: i = 0 gives "  1  use crate...", i = 9 gives " 10  ...".
// The listing it formats has 14 lines.
std::string numbered(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i < 9 ? "  " : " ") + std::to_string(i + 1) + "  " + lines[i] + "\n";
    }
    return text;
}

}  // namespace

// Uses the same formula as Builder::add, so an ID computed here names the transcript message with
// that ordinal.
std::string fixtureMessageID(int ordinal) {
    return std::string(kConversationID) + ":message:" + std::to_string(ordinal);
}

// Each message's ordinal is its position, so adding or removing a message here changes the IDs and
// timestamps of every message after it.
ConversationDetail transcriptFixture() {
    Builder b;
    b.add(R::system,
          "You are Claude Code, an interactive command-line coding assistant.\n"
          "Work in the user's repository at /home/dana/src/importer.\n"
          "Prefer small, reviewed changes; run the tests after every edit.\n"
          "Never commit or push unless asked.\n"
          "Use the Read, Edit and Bash tools; explain what you changed in a few sentences.\n"
          "Keep answers short unless the user asks for detail.");
    b.add(R::user,
          "<environment_context>\n  <cwd>/home/dana/src/importer</cwd>\n  <shell>bash</shell>\n"
          "</environment_context>");
    b.add(R::user,
          "The CSV importer drops rows that contain quoted commas, for example \"Smith, Jane\",Berlin. "
          "Can you fix it and add a regression test?");
    b.add(R::assistant,
          "The splitter in split_record() cuts on every comma before it looks at quotes, so a quoted "
          "comma ends the field early. Read the parser first, then reproduce with the tests.",
          "reasoning");
    // Some tool calls carry a raw tool_use JSON naming the tool and file; the test runs (for
    // example the next one) carry only their text.
    b.add(R::assistant, "Read src/import/csv.rs", "tool_call",
          R"({"type":"tool_use","name":"Read","input":{"file_path":"src/import/csv.rs"}})");
    b.add(
        R::tool,
        numbered({"use crate::record::{Record, RecordError};", "",
                  "/// Splits one line of a CSV file into its fields.",
                  "pub fn split_record(line: &str) -> Vec<String> {",
                  "    line.split(',').map(|field| field.trim().to_string()).collect()", "}", "",
                  "pub fn parse_line(line: &str, columns: usize) -> Result<Record, RecordError> {",
                  "    let fields = split_record(line);", "    if fields.len() != columns {",
                  "        return Err(RecordError::ColumnCount { expected: columns, found: fields.len() });",
                  "    }", "    Ok(Record::from_fields(fields))", "}"}),
        "tool_result");
    b.add(R::assistant, "cargo test -p importer", "tool_call");
    b.add(R::tool,
          "running 42 tests\n"
          "test csv::tests::plain_fields ... ok\n"
          "test csv::tests::quoted_comma ... FAILED\n\n"
          "failures:\n\n---- csv::tests::quoted_comma stdout ----\n"
          "thread 'csv::tests::quoted_comma' panicked at src/import/csv.rs:88:9:\n"
          "assertion `left == right` failed\n  left: 3\n right: 2\n\n"
          "test result: FAILED. 41 passed; 1 failed; 0 ignored",
          "tool_result");
    b.add(R::assistant,
          "The record splitter ignores quotes: split_record cuts at every comma, so \"Smith, Jane\" becomes "
          "two fields and the row is rejected for having too many columns. I'll make it track whether it "
          "is inside a quoted field.");
    b.add(R::assistant, "Edit src/import/csv.rs", "tool_call",
          R"({"type":"tool_use","name":"Edit","input":{"file_path":"src/import/csv.rs"}})");
    b.add(R::tool, "The file src/import/csv.rs has been updated (+31 −9).", "tool_result");
    b.add(R::assistant, "cargo test -p importer", "tool_call");
    b.add(R::tool,
          "running 43 tests\n...\ntest result: ok. 43 passed; 0 failed; 0 ignored; finished in 0.41s",
          "tool_result");
    b.add(R::assistant,
          "Fixed. split_record now walks the line once and keeps track of whether it is inside a quoted "
          "field, so commas between quotes stay part of the field and doubled quotes (\"\") become one "
          "quote, as RFC 4180 describes.\n\n"
          "What changed:\n"
          "- src/import/csv.rs: split_record is a small state machine (field start, unquoted, quoted, "
          "quote seen) instead of a split on every comma; a quote in the middle of an unquoted field is "
          "kept as it is, so existing exports that contain stray quotes still load.\n"
          "- parse_line reports the line number and the offending field when the column count is wrong, "
          "which makes the next failure of this kind easier to find in a large file.\n"
          "- tests: quoted_comma, doubled_quote, empty_quoted_field and trailing_comma cover the new "
          "cases; the existing 39 tests are unchanged.\n\n"
          "All 43 tests pass. The importer is about 8% slower on the 120 MB benchmark file because every "
          "byte is now inspected once; if that matters, the fast path for lines without a quote "
          "character can skip the state machine entirely.\n\n"
          "I did not touch the Windows-specific reader in src/import/windows.rs.");
    // Builds a pasted CI log: 24 passing lines with seconds 01 to 24, then the failing lines at
    // second 25.
    std::string log = "Still failing on the Windows runner:\n\n";
    for (int i = 1; i <= 24; ++i) {
        // Zero-pads the seconds: i = 7 gives "09:14:07", i = 12 gives "09:14:12".
        log += "2026-01-02T09:14:" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
               ".412Z test csv::tests::case_" + std::to_string(i) + " ... ok\n";
    }
    log +=
        "2026-01-02T09:14:25.001Z test csv::tests::quoted_comma ... FAILED\n"
        "2026-01-02T09:14:25.002Z ---- csv::tests::quoted_comma stdout ----\n"
        "2026-01-02T09:14:25.002Z thread panicked at src/import/csv.rs:91:9: left: 3 right: 2\n"
        "2026-01-02T09:14:25.120Z test result: FAILED. 42 passed; 1 failed\n"
        "2026-01-02T09:14:25.121Z Error: Process completed with exit code 101.";
    b.add(R::user, log);
    b.add(R::assistant,
          "Only Windows fails, and only the quoted test: the fixture probably has CRLF endings there, so "
          "the closing quote is followed by \\r, not by a comma or the end of the line.",
          "reasoning");
    b.add(R::assistant, "Read .gitattributes", "tool_call",
          R"({"type":"tool_use","name":"Read","input":{"file_path":".gitattributes"}})");
    b.add(R::tool, "* text=auto\n*.rs text eol=lf", "tool_result");
    b.add(R::assistant, "cargo test -p importer -- quoted_comma --nocapture", "tool_call");
    b.add(R::tool, "fields: [\"1042\", \"Smith, Jane\", \"Berlin\\r\"]\ntest csv::tests::quoted_comma ... ok",
          "tool_result");
    b.add(R::assistant,
          "Git checks the CSV fixtures out with CRLF endings on Windows (.gitattributes only pins *.rs), "
          "so the last field kept a \\r. I added *.csv text eol=lf to .gitattributes and made "
          "split_record strip one trailing \\r, so files written on Windows load too.");
    // A pasted picture as the library keeps it: "[Image]" in the text, the picture in the raw JSON.
    const std::string asked = "Here is the import preview after the fix. Row 1043 is still shifted:";
    // The raw message holds the text before the picture, the picture as base64 PNG, and the text
    // after it, in that order.
    const Json pasted{
        {"type", "user"},
        {"message",
         {{"role", "user"},
          {"content",
           Json::array(
               {{{"type", "text"}, {"text", asked}},
                {{"type", "image"},
                 {"source",
                  {{"type", "base64"}, {"media_type", "image/png"}, {"data", base64(previewScreenshot())}}}},
                {{"type", "text"}, {"text", "Is that the same bug?"}}})}}}};
    // The visible text joins the same two texts around "[Image]", so the text and the raw JSON
    // agree; no marker makes it an ordinary user message.
    b.add(R::user, asked + "\n\n[Image]\n\nIs that the same bug?", nullptr, pasted.dump());
    b.add(R::assistant,
          "Row 1043 has a space after the closing quote (\"Okafor, Chidi\" ,Lagos), so the quoted field "
          "does not end where the parser expects.",
          "reasoning");
    b.add(R::assistant,
          "Not quite the same bug: in row 1043 a space follows the closing quote, \"Okafor, Chidi\" ,Lagos. "
          "The parser treats the quote as part of an unquoted field, so the comma inside it splits the "
          "name and the city moves one column right. I can allow white space between a closing quote "
          "and the next comma.");
    b.add(R::user, "Yes, please trim that too, then rerun everything.");
    b.add(R::assistant, "Edit src/import/csv.rs", "tool_call",
          R"({"type":"tool_use","name":"Edit","input":{"file_path":"src/import/csv.rs"}})");
    b.add(R::tool, "The file src/import/csv.rs has been updated (+6 −1).", "tool_result");
    b.add(R::assistant, "cargo test --workspace", "tool_call");
    b.add(R::tool, "test result: ok. 118 passed; 0 failed; 0 ignored; finished in 2.87s", "tool_result");
    b.add(R::assistant,
          "Done. White space between a closing quote and the next separator is now skipped, and "
          "space_after_quote covers it. The whole workspace passes (118 tests).");

    ConversationDetail detail;
    detail.conversation.stableID = kConversationID;
    detail.conversation.sourceKind = SourceKind::claude;
    detail.conversation.sourceConversationID = "7f3c2a9e-importer";
    detail.conversation.title = "Fix quoted commas in the CSV importer";
    detail.conversation.projectPath = "/home/dana/src/importer";
    detail.conversation.isWritable = true;
    // The count is taken before the messages are moved out of the builder on the next line; after
    // the move b.messages may no longer hold them.
    detail.conversation.messageCount = static_cast<std::int64_t>(b.messages.size());
    detail.messages = std::move(b.messages);
    // The single diagnostic is a warning with no value in its second field.
    detail.diagnostics = {{"claude-code-line-claude:/home/dana/.claude", std::nullopt,
                           DiagnosticSeverity::warning,
                           "Skipped line 412 of ~/.claude/projects/-home-dana-src-importer/7f3c2a9e.jsonl: "
                           "it is not valid JSON (the file was being written).",
                           1767226000}};
    return detail;
}

// Its final test count, 121, matches the writerStatus text set in composerFixture.
std::string fixtureLiveOutput() {
    return "Claude Code is continuing this conversation in /home/dana/src/importer\n"
           "Reading src/import/csv.rs\n"
           "Editing src/import/csv.rs: handle CRLF inside quoted fields\n"
           "Running cargo test --workspace\n"
           "test result: ok. 121 passed; 0 failed; 0 ignored; finished in 2.91s";
}

// Without preflight the composer targets the claude connector and shows no preamble; with it, the
// codex connector and a preamble built from the transcript.
ComposerModel::State composerFixture(bool preflight) {
    ComposerModel::State state;
    state.repliesEnabled = true;
    state.selectedConnector = preflight ? ConnectorKind::codex : ConnectorKind::claude;
    state.composerText = "Also handle CRLF line endings inside quoted fields, then rerun the Windows job.";
    state.writerStatus = "Claude Code finished: 121 tests pass.";
    if (preflight) {
        // Rebuilds the whole transcript on each call, since the state keeps only the preamble text
        // derived from it.
        const ConversationDetail detail = transcriptFixture();
        // The preamble is built for the codex connector and from the same composer text the state
        // shows.
        const ComposerSeed seed = TranscriptSeedBuilder::buildSeed(
            detail.conversation, detail.messages, ConnectorKind::codex, state.composerText, 3000);
        // Turns on the preflight view that the preamble is shown in.
        state.showSeedPreflight = true;
        state.seedPreflightText = seed.preamble;
    }
    return state;
}

}  // namespace tolva::shots
