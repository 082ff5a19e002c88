#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "AppCore/FactExtraction.h"
#include "Platform/Numbers.h"
#include "Platform/UnicodeText.h"
#include "Platform/WorkerPool.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva {

namespace {

constexpr std::string_view kTranscriptBlobSuffix = ":project-jsonl";

bool isTrue(const Json& object, std::string_view key) { return jsonBool(object, key).value_or(false); }

// A line's own date: a numeric "timestamp" (seconds, or milliseconds above 9999999999), else an
// ISO 8601 one as Claude Code writes it. A line without one takes the latest date before it, known
// only once the lines before it are joined.
std::optional<Date> ownLineDate(const Json& line) {
    constexpr Date none = std::numeric_limits<Date>::quiet_NaN();  // never a date read from a value
    const Json* timestamp = jsonMember(line, "timestamp");
    Date date = none;
    if (timestamp && timestamp->is_string() &&
        !numbers::parseDouble(timestamp->get_ref<const std::string&>())) {
        date = AdapterSupport::dateFromISO8601(timestamp->get_ref<const std::string&>()).value_or(none);
    } else {
        date = AdapterSupport::dateFrom(timestamp, none);
    }
    return std::isnan(date) ? std::nullopt : std::optional<Date>(date);
}

// What a message's text says that someone wrote, for the title: nothing for the texts Claude Code
// writes into user lines around a local command ("/clear", "!ls": its caveat, the command and its
// output), the message alone for what a team lead sends a teammate (wrapped in a
// "<teammate-message …>" element), else the text itself.
std::optional<std::string_view> writtenText(std::string_view text) {
    static constexpr std::array<std::string_view, 6> wrappers = {
        "<local-command-caveat>", "<command-name>",         "<command-message>",
        "<command-args>",         "<local-command-stdout>", "<local-command-stderr>"};
    if (std::any_of(wrappers.begin(), wrappers.end(),
                    [&](std::string_view wrapper) { return text.starts_with(wrapper); }))
        return std::nullopt;
    constexpr std::string_view teammateOpening = "<teammate-message", teammateClosing = "</teammate-message>";
    const std::size_t openingEnd = text.find('>');
    if (!text.starts_with(teammateOpening) || openingEnd == std::string_view::npos) return text;
    std::string_view inner = text.substr(openingEnd + 1);
    inner = inner.substr(0, inner.find(teammateClosing));
    const std::size_t first = inner.find_first_not_of(" \n");
    if (first == std::string_view::npos) return std::nullopt;
    return inner.substr(first, inner.find_last_not_of(" \n") + 1 - first);
}

}  // namespace

struct ClaudeCodeSessionReader::Piece {
    // The lines that gave messages: how many each gave and its own date, if any.
    struct Line {
        std::size_t messages = 0;
        std::optional<Date> date;
    };
    std::size_t linesSeen = 0;
    std::size_t oversizedLines = 0;
    bool hidden = false;
    std::optional<std::string> workingFolder;
    std::optional<std::string> firstWrittenText;
    std::vector<std::string> uuids;
    std::vector<MessageRecord> messages;  // numbered from 0, dated when joined
    std::vector<Line> lines;
    FactObservations observations;  // of the messages' JSON, numbered from 0
    FactObservations blobLines;     // of the lines as the blob's, kept if the blob is
};

ClaudeCodeSessionReader::ClaudeCodeSessionReader(std::string conversationID, bool hiddenByIndex,
                                                 bool severalFiles)
    : conversationID_(std::move(conversationID)), hidden_(hiddenByIndex), severalFiles_(severalFiles) {}

bool ClaudeCodeSessionReader::read(const ClaudeCodeAdapter::TranscriptObservation& transcript,
                                   const std::string& installationID, files::ReadProblem& problem) {
    const Date fileDate = AdapterSupport::dateFrom(transcript.modificationTime, kDistantPast);
    const Date earliestBefore = earliest_, latestBefore = latest_;
    if (readAny_) {
        earliest_ = std::min(earliest_, fileDate);
        latest_ = std::max(latest_, fileDate);
    } else {
        earliest_ = latest_ = fileDate;
    }
    const std::optional<std::string> blobPath = transcript.path;

    // A file past the whole-read cap is streamed; its messages count, its blob stays empty. So
    // does the blob of a file with a line past the line cap: that line is skipped here, and the
    // blob would have it parsed again later.
    auto bytes =
        transcript.size <= AdapterSupport::kMaximumLoadedFileBytes
            ? AdapterSupport::loadDataFile(transcript.path, AdapterSupport::kMaximumLoadedFileBytes, &problem)
            : std::nullopt;
    std::vector<Piece> pieces;
    if (bytes) {
        const std::vector<std::string_view> slices = JSONLineReader::wholeLineSlices(*bytes, kPieceBytes);
        pieces.resize(slices.size());
        runSideBySide(slices.size(), [&](std::size_t i) {
            readPiece(pieces[i], slices[i], i == 0, /*wholeFile=*/true, blobPath);
        });
    } else if (problem.reason.empty() || problem.reason.starts_with("it is larger")) {
        pieces.resize(1);
        const auto summary = JSONLineReader::forEachFileLine(transcript.path, [&](std::string_view line) {
            readLine(pieces[0], line, /*startsFile=*/true, /*wholeFile=*/false, blobPath);
            return true;
        });
        if (!summary) {
            files::openRegularFile(transcript.path, nullptr, &problem);
            pieces.clear();
        } else {
            pieces[0].oversizedLines = summary->oversizedLines;
        }
    }
    if (!bytes && pieces.empty()) {
        earliest_ = earliestBefore;
        latest_ = latestBefore;
        return false;
    }

    // The lines of a file read whole are also its blob's, whose facts come from the same parse;
    // they count once the blob is known to be kept.
    FactObservations blobLines;
    std::size_t oversized = 0;
    for (Piece& piece : pieces) {
        oversized += piece.oversizedLines;
        join(piece);
        blobLines.absorb(std::move(piece.blobLines));
    }
    oversizedLines_ += oversized;
    std::string content;
    if (bytes && oversized == 0 && text::isValidUTF8(*bytes)) {
        content = std::move(*bytes);
        observations_.absorb(std::move(blobLines));
    }
    for (auto& uuid : uuidsOfThisFile_) seenInEarlierFiles_.insert(std::move(uuid));
    uuidsOfThisFile_.clear();
    std::string blobID = conversationID_ + std::string(kTranscriptBlobSuffix);
    if (!blobs_.empty()) {
        blobID += ':';
        blobID += transcript.path;
    }
    blobs_.push_back({std::move(blobID), installationID, conversationID_, "jsonl", transcript.path,
                      std::move(content), 0});
    readAny_ = true;
    return true;
}

std::vector<RawSourceBlob> ClaudeCodeSessionReader::takeBlobs() {
    for (auto& blob : blobs_) blob.createdAt = latest_;
    return std::move(blobs_);
}

void ClaudeCodeSessionReader::readPiece(Piece& piece, std::string_view text, bool startsFile, bool wholeFile,
                                        const std::optional<std::string>& blobPath) const {
    piece.oversizedLines = JSONLineReader::forEachTextLine(text, [&](std::string_view line) {
                               readLine(piece, line, startsFile, wholeFile, blobPath);
                               return true;
                           }).oversizedLines;
}

void ClaudeCodeSessionReader::readLine(Piece& piece, std::string_view line, bool startsFile, bool wholeFile,
                                       const std::optional<std::string>& blobPath) const {
    const bool firstLine = startsFile && piece.linesSeen++ == 0;
    const auto takeObject = [&](Json& object, std::string_view) {
        take(piece, std::move(object), firstLine);
        return true;
    };
    if (!wholeFile) {
        JSONLineReader::forEachJSONObjectInLine(line, takeObject);
    } else if (JSONLineReader::holdsUnicodeLineEnd(line)) {
        // The blob's lines break there too, so its pieces are its documents.
        for (std::string_view part : FactExtraction::splitLines(line)) {
            if (auto document = FactExtraction::parseJSONObject(part))
                piece.blobLines.addBlobLine(*document, blobPath);
        }
        JSONLineReader::forEachJSONObjectInLine(line, takeObject);
    } else if (auto document = parseJsonDocument(line)) {
        piece.blobLines.addBlobLine(*document, blobPath);
        if (document->is_object()) take(piece, std::move(*document), firstLine);
    }
}

void ClaudeCodeSessionReader::take(Piece& piece, Json object, bool firstLine) const {
    // A side chain announces itself on its first line; side-chain lines inside a main transcript
    // do not hide it.
    if (firstLine && isTrue(object, "isSidechain")) piece.hidden = true;
    if (isTrue(object, "isArchived")) piece.hidden = true;
    if (!piece.workingFolder) {
        if (auto cwd = jsonString(object, "cwd"); cwd && !cwd->empty()) piece.workingFolder = std::move(cwd);
    }
    const bool meta = isTrue(object, "isMeta");
    if (severalFiles_) {
        if (auto uuid = jsonString(object, "uuid")) {
            // Only earlier transcripts' lines are looked up, and they are all known before this one's.
            if (seenInEarlierFiles_.contains(*uuid)) return;
            piece.uuids.push_back(std::move(*uuid));
        }
    }
    const std::optional<Date> date = ownLineDate(object);
    auto lineMessages = ClaudeCodeTranscriptLines::importedMessages(
        std::move(object), conversationID_, static_cast<std::int64_t>(piece.messages.size()),
        date.value_or(kDistantPast), &piece.observations, piece.messages.size());
    if (lineMessages.empty()) return;
    piece.lines.push_back({lineMessages.size(), date});
    for (auto& message : lineMessages) {
        if (!piece.firstWrittenText && !meta) {
            if (auto written = writtenText(message.text)) piece.firstWrittenText = std::string(*written);
        }
        piece.messages.push_back(std::move(message));
    }
}

void ClaudeCodeSessionReader::join(Piece& piece) {
    if (piece.hidden) hidden_ = true;
    if (!workingFolder_) workingFolder_ = std::move(piece.workingFolder);
    if (!firstWrittenText_) firstWrittenText_ = std::move(piece.firstWrittenText);
    uuidsOfThisFile_.insert(uuidsOfThisFile_.end(), std::make_move_iterator(piece.uuids.begin()),
                            std::make_move_iterator(piece.uuids.end()));

    const std::size_t offset = messages_.size();
    auto message = piece.messages.begin();
    for (const Piece::Line& line : piece.lines) {
        const Date date = line.date.value_or(latest_);
        earliest_ = std::min(earliest_, date);
        if (date >= latest_) latest_ = date;
        for (std::size_t k = 0; k < line.messages; ++k, ++message) {
            message->createdAt = date;
            if (offset == 0) continue;
            message->ordinal += static_cast<std::int64_t>(offset);
            message->stableID =
                AdapterSupport::stableMessageID(SourceKind::claude, conversationID_, message->ordinal);
        }
    }
    observations_.absorb(std::move(piece.observations), offset);
    if (messages_.empty()) {
        messages_ = std::move(piece.messages);
    } else {
        messages_.insert(messages_.end(), std::make_move_iterator(piece.messages.begin()),
                         std::make_move_iterator(piece.messages.end()));
    }
}

}  // namespace tolva
