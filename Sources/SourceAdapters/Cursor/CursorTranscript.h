#pragma once
// One Cursor agent transcript (a line-delimited JSON file under ~/.cursor/projects/<project>/
// agent-transcripts/<id>/) turned into one conversation with its messages and one raw blob. A
// transcript that Cursor's membership map ties to a live project takes that project's stable id,
// name, archive flag and workspace. Pure functions of the file and the maps; nothing is written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/FactObservations.h"
#include "AppCore/Records.h"
#include "Platform/Json.h"
#include "SourceAdapters/Cursor/CursorWorkspaceLocations.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva::CursorTranscript {

// What one import knows of Cursor's workspaces and live projects, keyed by text.
struct Maps {
    std::map<std::string, std::string> workspacePathsByTranscriptDirectory;
    std::map<std::string, std::string> localProjectMembership;  // transcript id → project id
    std::map<std::string, Json> localProjectsByID;              // project id → live project object
    CursorWorkspaceLocations::WorkspaceMap workspaceMap;
};

struct Transcript {
    std::string transcriptID;  // the file's name without its extension
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;  // at least one
    RawSourceBlob blob;
};

// The conversation of the transcript file; absent when the file cannot be read as UTF-8, holds no
// JSON-object line, or none of its lines gives a message with text.
std::optional<Transcript> projectTranscript(const std::filesystem::path& file,
                                            const std::string& installationID, const Maps& maps);
// The same from the file's contents, already read (valid UTF-8); the file is asked only for its
// dates. Lines longer than JSONLineReader::kMaximumJSONLineBytes are skipped, and counted in
// `oversizedLines` when given. Linear in the contents.
std::optional<Transcript> projectTranscript(const std::filesystem::path& file, std::string contents,
                                            const std::string& installationID, const Maps& maps,
                                            std::size_t* oversizedLines = nullptr);

// How a transcript is read when its messages are handed over as they are made rather than kept.
struct PieceReading {
    // The messages of the transcript, in order, in pieces of at most kPieceMessages messages or about
    // kPieceBytes; the Transcript returned then holds none.
    std::function<void(std::vector<MessageRecord> piece)> messages;
    // The transcript under its own id ("cursor:<transcript id>") rather than its project's.
    bool ownID = false;
    // When given, what the facts draw from the blob's lines, drawn from the lines as they are read.
    FactObservations* blobObservations = nullptr;
    // Lines this long or longer whose content is an array are read one item at a time, never
    // standing parsed whole.
    std::size_t itemByItemFrom = std::size_t{64} << 10;
    // When given, takes the pieces in place of `messages`, each with what the facts draw from its
    // messages' raw and metadata JSON (AnalyticsFactExtractor::observeMessageJSON), observed from
    // the lines as they were read where a line stands for a message's raw JSON, and `firstIndex`,
    // the place of the piece's first message in the conversation's list.
    std::function<void(std::vector<MessageRecord> piece, std::size_t firstIndex, FactObservations observed)>
        observedMessages = nullptr;
    // When given, shown the file's contents with the id of the blob made of them before any line is
    // read; when it returns true (it has made the blob's stored form), the contents are let go of as
    // soon as the last line is parsed, and the blob comes with its content empty.
    std::function<bool(const std::string& blobID, std::string_view contents)> contentsAhead = nullptr;
    // The messages are only counted: made without their raw JSON, the contents let go of as soon as
    // the last line is parsed (the blob comes with its content empty).
    bool onlyCounted = false;
};
inline constexpr std::size_t kPieceMessages = 4096;
inline constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

// The same read in pieces; the conversation is the one projectTranscript would give, with the
// messages given to `reading.messages` rather than held, and without its last message's preview
// (which the library takes from the last message given).
std::optional<Transcript> projectTranscript(const std::filesystem::path& file, std::string contents,
                                            const std::string& installationID, const Maps& maps,
                                            const PieceReading& reading,
                                            std::size_t* oversizedLines = nullptr);

// Gives a transcript's conversation, messages and blobs the stable id "cursor:<sourceID>", for a
// transcript that must not share the id of the project it belongs to.
void reassignStableID(ConversationRecord& conversation, std::vector<MessageRecord>& messages,
                      std::vector<RawSourceBlob>& blobs, const std::string& sourceID);

// A live project's archive flag: "isArchived" when it is a boolean, else "archived" when it is
// one, else false.
bool isArchived(const Json& project);

// The folder name under which Cursor keeps a workspace's transcripts: the normalised path's
// components joined with "-" ("/Users/me/src/app" → "Users-me-src-app").
std::string transcriptDirectoryName(const std::string& projectPath);

// The messages of one transcript line, ordinals from `startingOrdinal`, dated `timestamp`: one per
// content item whose display text is not blank.
std::vector<MessageRecord> importedMessages(const Json& line, const std::string& conversationID,
                                            std::int64_t startingOrdinal, Date timestamp);
// The same messages appended to `messages`, ordinals from `startingOrdinal`. The line's content
// items are emptied as their messages are made: what the line holds besides stays.
void appendMessages(Json& line, const std::string& conversationID, std::int64_t startingOrdinal,
                    Date timestamp, std::vector<MessageRecord>& messages);

// A prompt with Cursor's wrappers taken off: the text inside the first <user_query> tags when that
// is not blank, else the text without <image_files> blocks and "[Image]" markers, trimmed.
std::string cleanedTranscriptTitleCandidate(std::string_view text);

}  // namespace tolva::CursorTranscript
