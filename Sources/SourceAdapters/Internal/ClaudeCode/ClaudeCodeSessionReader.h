#pragma once
// Reads the transcripts of one Claude Code session into one conversation's messages, blobs and
// fact observations.
//
// A transcript read whole is parsed in pieces of whole lines side by side on the worker pool: one
// session of tens of megabytes otherwise keeps a single worker busy for most of a second while
// everything handed over after it waits. What a line gives that depends on the lines before it
// (its messages' numbers, the date of a line without one, the session's first folder and written
// text) is settled when the pieces are joined in order, so the result is the one a read line by
// line gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AppCore/FactObservations.h"
#include "AppCore/Records.h"
#include "Platform/Files.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"

namespace tolva {

class ClaudeCodeSessionReader {
public:
    // The least a piece holds: smaller transcripts are read on the calling thread alone.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

    // `severalFiles`: the session has more than one transcript, and a line an earlier one already
    // holds (same "uuid", as when a resumed session starts with a copy of its history) is read once.
    ClaudeCodeSessionReader(std::string conversationID, bool hiddenByIndex, bool severalFiles);

    // Reads one transcript (the session's transcripts in path order); false when it could not be
    // opened, with `problem` saying whether it is gone or why it cannot be read.
    bool read(const ClaudeCodeAdapter::TranscriptObservation& transcript, const std::string& installationID,
              files::ReadProblem& problem);

    bool readAny() const { return readAny_; }
    std::size_t oversizedLines() const { return oversizedLines_; }
    bool hidden() const { return hidden_; }
    // The first "cwd" text of the session's lines: the folder Claude Code ran in.
    const std::optional<std::string>& workingFolder() const { return workingFolder_; }
    // What the first message neither from a meta line ("isMeta": true, as Claude Code marks what it
    // inserts itself) nor a local command's wrapper says: what the person or an assistant wrote.
    const std::optional<std::string>& firstWrittenText() const { return firstWrittenText_; }
    Date earliest() const { return earliest_; }
    Date latest() const { return latest_; }
    std::vector<MessageRecord>& messages() { return messages_; }

    // What the facts draw from the messages' JSON and the blobs' lines, as read.
    FactObservations& observations() { return observations_; }

    std::vector<RawSourceBlob> takeBlobs();

private:
    // What a run of consecutive lines of one transcript gave, read apart from the lines before it.
    struct Piece;
    void readPiece(Piece& piece, std::string_view text, bool startsFile, bool wholeFile,
                   const std::optional<std::string>& blobPath) const;
    void readLine(Piece& piece, std::string_view line, bool startsFile, bool wholeFile,
                  const std::optional<std::string>& blobPath) const;
    void take(Piece& piece, Json object, bool firstLine) const;
    void join(Piece& piece);

    std::string conversationID_;
    bool hidden_;
    bool severalFiles_;
    std::unordered_set<std::string> seenInEarlierFiles_;
    std::vector<std::string> uuidsOfThisFile_;
    bool readAny_ = false;
    std::size_t oversizedLines_ = 0;
    Date earliest_ = kDistantPast;
    Date latest_ = kDistantPast;
    std::optional<std::string> workingFolder_;
    std::optional<std::string> firstWrittenText_;
    std::vector<MessageRecord> messages_;
    std::vector<RawSourceBlob> blobs_;
    FactObservations observations_;
};

}  // namespace tolva
