#pragma once
// Reads the transcripts of one Claude Code session into one conversation's messages, blobs and
// fact observations. Internal to the Claude Code adapter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AppCore/FactObservations.h"
#include "AppCore/Records.h"
#include "Platform/Date.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"

namespace tolva {

class ClaudeCodeSessionReader {
public:
    // `severalFiles`: the session has more than one transcript, and a line an earlier one already
    // holds (same "uuid", as when a resumed session starts with a copy of its history) is read once.
    ClaudeCodeSessionReader(std::string conversationID, bool hiddenByIndex, bool severalFiles)
        : conversationID_(std::move(conversationID)), hidden_(hiddenByIndex), severalFiles_(severalFiles) {}

    // Reads one transcript; false when it could not be opened, with `problem` saying whether it is
    // gone or why it cannot be read.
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
    // The session's first and last activity: its messages' own dates when any of their lines carries
    // one (so that a copy of the files dates it alike), else those of its other lines, else its
    // files' modification times.
    Date earliest() const { return earliestLine_.value_or(earliestAnyLine_.value_or(earliestFile_)); }
    Date latest() const { return latestLine_.value_or(latestAnyLine_.value_or(latestFile_)); }
    std::vector<MessageRecord>& messages() { return messages_; }

    // What the facts draw from the messages' JSON and the blobs' lines, as read.
    FactObservations& observations() { return observations_; }

    std::vector<RawSourceBlob> takeBlobs();

private:
    void take(Json object, bool firstLine);

    std::string conversationID_;
    bool hidden_;
    bool severalFiles_;
    std::unordered_set<std::string> seenInEarlierFiles_;
    std::vector<std::string> uuidsOfThisFile_;
    bool readAny_ = false;
    std::size_t oversizedLines_ = 0;
    Date earliestFile_ = kDistantPast;
    Date latestFile_ = kDistantPast;
    std::optional<Date> earliestLine_, latestLine_;        // of the lines that gave messages
    std::optional<Date> earliestAnyLine_, latestAnyLine_;  // of every line
    std::int64_t nextOrdinal_ = 0;
    std::optional<std::string> workingFolder_;
    std::optional<std::string> firstWrittenText_;
    std::vector<MessageRecord> messages_;
    std::vector<RawSourceBlob> blobs_;
    FactObservations observations_;
};

}  // namespace tolva
