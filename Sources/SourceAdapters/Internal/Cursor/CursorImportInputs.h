#pragma once
// What the Cursor import keeps between imports, and the choice of one conversation per stable id.
//
// Each export or transcript file is an input with the fingerprint it had when last read and what it
// gave: the stable id it asked for (its group), the id it was given and what the choice between the
// records of one group weighs. An unchanged file is not read again; it takes part in the choice
// with the weights it had. The state database's two values and the workspace map are kept as JSON
// text, so that the folder watcher, which looks for paths in cursors, sees only the input files.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AppCore/Records.h"
#include "SourceAdapters/Cursor/CursorWorkspaceLocations.h"

namespace tolva::CursorImportInputs {

enum class InputKind { markdownExport, liveProject, transcript };

struct InputRecord {
    std::string fingerprint;
    std::optional<std::string> group;         // absent: the file gave no conversation
    std::optional<std::string> conversation;  // the id given; absent: the record was not kept
    std::optional<std::string> transcriptID;
    std::int64_t messageCount = 0;
    double confidence = 0;
    Date updatedAt = 0;

    bool operator==(const InputRecord&) const = default;
};

// The state database's values and the workspace map, with the fingerprints of the files they came
// from (the database, its log, the workspace.json files and the workspace files they named).
struct StateInputs {
    std::map<std::string, std::string> files;
    std::optional<std::string> projects;
    std::optional<std::string> membership;
    CursorWorkspaceLocations::WorkspaceMap workspaceMap;
};

struct PreviousImport {
    std::optional<StateInputs> state;
    std::map<std::string, InputRecord> inputs;  // by file path

    const InputRecord* find(const std::string& path) const;
};

// What the previous cursor recorded; empty for another key or a payload of another shape.
PreviousImport previousImport(const std::optional<ImportCursor>& cursor, std::string_view cursorKey);

// One record that asks for a stable id: read now (conversation, messages, blobs) or retained.
struct Candidate {
    InputKind kind = InputKind::liveProject;
    std::string inputPath;  // empty for a live project
    std::string fingerprint;
    std::optional<std::string> group;
    std::optional<std::string> transcriptID;
    std::int64_t messageCount = 0;
    double confidence = 0;
    Date updatedAt = 0;
    std::optional<std::string> retainedAs;  // of a file not read: the id it was given before
    std::optional<std::string> finalID;     // set by assignStableIDs; absent: left out

    // What was read, held apart so that a candidate not read costs little. A live project keeps its
    // object's JSON text alone, from which its record is made again when it is given.
    std::unique_ptr<ConversationRecord> conversation;
    std::vector<MessageRecord> messages;
    std::vector<RawSourceBlob> blobs;
    std::string liveProject;
    // A transcript too large to hold: its conversation alone is kept, its file read again in
    // pieces when it is given.
    bool inPieces = false;

    // The weights from the conversation read.
    void summarize();
    // The weights and id recorded for an unchanged file.
    void retainFrom(const InputRecord& record);
    // What the cursor records of it.
    InputRecord record() const;
};

// One record per stable id: in each group (in gathering order) the one with the most messages,
// then the higher confidence, then the later update, then the first gathered keeps the group's id.
// A transcript that loses keeps an id of its own ("cursor:<transcript id>") unless that id is
// taken; every other loser is left out.
void assignStableIDs(std::vector<Candidate>& candidates);

// The cursor payload: the named fingerprints, the state as JSON text and the inputs by path.
std::string payload(const std::map<std::string, std::string>& namedFingerprints, StateInputs state,
                    const std::vector<std::pair<std::string, InputRecord>>& inputs);

}  // namespace tolva::CursorImportInputs
