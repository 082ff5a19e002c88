#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionReader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "AppCore/FactExtraction.h"
#include "AppCore/ImagePayloads.h"
#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva {
namespace {

constexpr std::string_view kTranscriptBlobSuffix = ":project-jsonl";

const std::string kSetupMetadata = AdapterSupport::activityMetadataJSON(TolvaTranscriptMetadata::setup);

bool isTrue(const Json& object, std::string_view key) { return jsonBool(object, key).value_or(false); }

// The texts Claude Code writes into user lines around a local command ("/clear", "!ls"): its
// caveat, the command and its output.
bool isLocalCommandText(std::string_view text) {
    static constexpr std::array<std::string_view, 6> wrappers = {
        "<local-command-caveat>", "<command-name>",         "<command-message>",
        "<command-args>",         "<local-command-stdout>", "<local-command-stderr>"};
    return std::any_of(wrappers.begin(), wrappers.end(),
                       [&](std::string_view wrapper) { return text.starts_with(wrapper); });
}

// What a message's text says that someone wrote, for the title: nothing for a local command's
// texts or a picture's placeholder, the message alone for what a team lead sends a teammate
// (wrapped in a "<teammate-message …>" element), else the text itself.
std::optional<std::string_view> writtenText(std::string_view text) {
    if (isLocalCommandText(text) || text == ImagePayloads::kPlaceholder) return std::nullopt;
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

bool ClaudeCodeSessionReader::read(const ClaudeCodeAdapter::TranscriptObservation& transcript,
                                   const std::string& installationID, files::ReadProblem& problem) {
    const Date fileDate = AdapterSupport::dateFrom(transcript.modificationTime, kDistantPast);
    const Date earliestBefore = earliestFile_, latestBefore = latestFile_;
    const std::optional<Date> earliestLineBefore = earliestLine_, latestLineBefore = latestLine_,
                              earliestAnyLineBefore = earliestAnyLine_, latestAnyLineBefore = latestAnyLine_;
    if (readAny_) {
        earliestFile_ = std::min(earliestFile_, fileDate);
        latestFile_ = std::max(latestFile_, fileDate);
    } else {
        earliestFile_ = latestFile_ = fileDate;
    }
    // The lines of a file read whole are also its blob's, whose facts come from the same parse;
    // they count once the blob is known to be kept.
    FactObservations blobLines;
    bool wholeFile = false;
    const std::optional<std::string> blobPath = transcript.path;
    std::size_t lineIndex = 0;
    const auto visitLine = [&](std::string_view line) {
        const bool firstLine = lineIndex++ == 0;
        const auto takeObject = [&](Json& object, std::string_view) {
            take(std::move(object), firstLine);
            return true;
        };
        if (!wholeFile) {
            JSONLineReader::forEachJSONObjectInLine(line, takeObject);
        } else if (JSONLineReader::holdsUnicodeLineEnd(line)) {
            // The blob's lines break there too, so its pieces are its documents.
            for (std::string_view piece : FactExtraction::splitLines(line)) {
                if (auto document = FactExtraction::parseJSONObject(piece))
                    blobLines.addBlobLine(*document, blobPath);
            }
            JSONLineReader::forEachJSONObjectInLine(line, takeObject);
        } else if (auto document = parseJsonDocument(line)) {
            blobLines.addBlobLine(*document, blobPath);
            if (document->is_object()) take(std::move(*document), firstLine);
        }
        return true;
    };

    std::string content;
    // A file past the whole-read cap is streamed; its messages count, its blob stays empty. So
    // does the blob of a file with a line past the line cap: that line is skipped here, and the
    // blob would have it parsed again later.
    auto bytes =
        transcript.size <= AdapterSupport::kMaximumLoadedFileBytes
            ? AdapterSupport::loadDataFile(transcript.path, AdapterSupport::kMaximumLoadedFileBytes, &problem)
            : std::nullopt;
    std::optional<JSONLineReader::LineReadSummary> summary;
    if (bytes) {
        wholeFile = true;
        summary = JSONLineReader::forEachTextLine(std::string_view(*bytes), visitLine);
        if (summary->oversizedLines == 0 && text::isValidUTF8(*bytes)) {
            content = std::move(*bytes);
            observations_.absorb(std::move(blobLines));
        }
    } else if (problem.reason.empty() || problem.reason.starts_with("it is larger")) {
        summary = JSONLineReader::forEachFileLine(transcript.path, visitLine);
        if (!summary) files::openRegularFile(transcript.path, nullptr, &problem);
    }
    if (!summary) {
        earliestFile_ = earliestBefore;
        latestFile_ = latestBefore;
        earliestLine_ = earliestLineBefore;
        latestLine_ = latestLineBefore;
        earliestAnyLine_ = earliestAnyLineBefore;
        latestAnyLine_ = latestAnyLineBefore;
        return false;
    }
    oversizedLines_ += summary->oversizedLines;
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
    for (auto& blob : blobs_) blob.createdAt = latest();
    return std::move(blobs_);
}

void ClaudeCodeSessionReader::take(Json object, bool firstLine) {
    // A side chain announces itself on its first line; side-chain lines inside a main
    // transcript do not hide it.
    if (firstLine && isTrue(object, "isSidechain")) hidden_ = true;
    if (isTrue(object, "isArchived")) hidden_ = true;
    if (!workingFolder_) {
        if (auto cwd = jsonString(object, "cwd"); cwd && !cwd->empty()) workingFolder_ = std::move(cwd);
    }
    const bool meta = isTrue(object, "isMeta");
    if (severalFiles_) {
        if (auto uuid = jsonString(object, "uuid")) {
            if (seenInEarlierFiles_.contains(*uuid)) return;
            uuidsOfThisFile_.push_back(std::move(*uuid));
        }
    }
    // A line without a date of its own ("timestamp": seconds, milliseconds or ISO 8601) follows the
    // one before it; before any, the file's time.
    const std::optional<Date> own = AdapterSupport::carriedDate(jsonMember(object, "timestamp"));
    const Date date = own.value_or(latestLine_.value_or(latestFile_));
    const auto widen = [own](std::optional<Date>& earliest, std::optional<Date>& latest) {
        earliest = std::min(earliest.value_or(*own), *own);
        latest = std::max(latest.value_or(*own), *own);
    };
    if (own) widen(earliestAnyLine_, latestAnyLine_);
    auto lineMessages = ClaudeCodeTranscriptLines::importedMessages(
        std::move(object), conversationID_, nextOrdinal_, date, &observations_, messages_.size());
    if (lineMessages.empty()) return;
    if (own) widen(earliestLine_, latestLine_);
    nextOrdinal_ += static_cast<std::int64_t>(lineMessages.size());
    for (auto& message : lineMessages) {
        // What Claude Code inserts itself (meta lines, a local command's texts) is set-up the
        // transcript folds away, as it is no title.
        if (!message.metadataJSON && (meta || isLocalCommandText(message.text)))
            message.metadataJSON = kSetupMetadata;
        if (!firstWrittenText_ && !meta) {
            if (auto written = writtenText(message.text)) firstWrittenText_ = std::string(*written);
        }
        messages_.push_back(std::move(message));
    }
}

}  // namespace tolva
