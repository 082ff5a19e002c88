#pragma once
// The task folders that the Cline and Roo Code editor extensions keep, one per agent task, turned
// into library records. A task folder holds up to four JSON files; each is read tolerantly (every
// field looked up under a list of alternative keys), and a missing file contributes nothing; one that
// is there but cannot be used is reported. Nothing here depends on which extension wrote the folder
// and nothing is written.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Platform/Json.h"

namespace tolva::EditorTaskHistorySupport {

// The files of a task folder, in the order they are read and their blobs are given: the task
// metadata (an object), then three message lists (arrays) of which the first non-empty one is used.
inline constexpr std::array<std::string_view, 4> taskFileNames = {
    "task_metadata.json", "ui_messages.json", "api_conversation_history.json", "taskHistory.json"};

// The folders up to 6 levels below the task root (never the root itself) in which anything named
// like a task file exists, sorted by path; hidden entries and links are not followed, and a task
// folder is searched further for nested ones. Cost: one walk and up to four status calls a folder.
// Throws tolva::Error when the task root or a folder below it exists but cannot be listed: the tasks
// it hides are not gone. A missing task root gives none.
std::vector<std::filesystem::path> taskDirectories(const std::filesystem::path& taskRoot);

// The conversation id that the task of a later folder takes when an earlier folder's task has the
// same one (a copied task folder), so that both are kept: the kind, ":", the task's id, ":" and the
// folder's path.
std::string distinctConversationID(SourceKind sourceKind, std::string_view conversationID,
                                   const std::filesystem::path& taskDirectory);

// Moves the conversation `conversationID` of the part (its record, messages and blobs) to
// `distinctID`, the message and blob ids made as importTaskDirectory makes them.
void moveToConversation(SourceImportBatch& part, SourceKind sourceKind, const std::string& conversationID,
                        const std::string& distinctID);

// A text that changes whenever what importTaskDirectory gives for the folder may: the modification
// time and size of each task file, in file order ("-" for one that is absent). Four status calls;
// no file is opened.
std::string taskDirectoryFingerprint(const std::filesystem::path& taskDirectory);

// A task file that is there but could not be read whole (permission, not a regular file, larger
// than SessionLogSupport::kMaximumSessionFileBytes) or is not whole JSON (cut short while the
// extension rewrites it): what the task holds is then not known.
struct UnreadableTaskFile {
    std::filesystem::path file;
    std::string reason;  // fit to follow "couldn't be read: "
};

// The conversation of one task folder with its messages (in ordinal order) and one blob per task
// file readable as UTF-8 text (in file order), for any folder, even one whose files are all
// unreadable. The conversation is read-only and beta; its id is the metadata's "id", "taskId" or
// "uuid" text, else the folder's name; its title the metadata's task, else the first user text
// (without the <task> tags the API history wraps it in), else the folder's name; its dates come
// from the metadata's ISO texts, else from the messages' own, else from a folder name that is a
// plausible time in milliseconds (not after the files were written), else from the files (birth
// times where the file system records them, modification times). The first task file
// that is there but cannot be used goes to `unreadable` when given. Cost: each task file read and
// parsed whole, once (size-capped; JSON nested deeper than the parser's cap counts as unreadable).
ImportedConversation importTaskDirectory(const std::filesystem::path& taskDirectory, SourceKind sourceKind,
                                         std::string_view installationID,
                                         UnreadableTaskFile* unreadable = nullptr);

// importTaskDirectory's conversation without messages: each list file is still read whole, once,
// to learn whether it can be used, then let go of; the blobs are those importTaskDirectory gives,
// without their content. What a batch needs of a task whose messages are read later, in pieces.
ImportedConversation taskOutline(const std::filesystem::path& taskDirectory, SourceKind sourceKind,
                                 std::string_view installationID, UnreadableTaskFile* unreadable = nullptr);

// importTaskDirectory's conversation stored as `conversationID` (the task's own, or the one a copied
// task folder takes: distinctConversationID), its messages handed to `piece` as they are read, a
// few thousand or a few megabytes at a time, in place of being returned. Absent when a task file
// cannot be used, said in `unreadable` when given: the reading then stops at once, some pieces
// perhaps handed over already.
std::optional<ImportedConversation> importTaskDirectoryInPieces(
    const std::filesystem::path& taskDirectory, SourceKind sourceKind, std::string_view installationID,
    const std::string& conversationID, const std::function<void(std::vector<MessageRecord>)>& piece,
    UnreadableTaskFile* unreadable = nullptr);

// The bytes of the task folder's three message list files together, from status calls.
std::size_t messageListBytes(const std::filesystem::path& taskDirectory);

// The messages of the first non-empty array of the three (elements of any type; a text holding a
// JSON object counts as that object), ordinals from 0 without gaps: entries without text are passed
// over. Each is dated by its ISO time text, else its "ts" number (milliseconds above 9999999999),
// else `fallbackDate`. An editor UI message ({"type": "say"|"ask", …}) takes its role from its
// subtype: the opening task and "user_feedback" are the user's, tools and commands a tool's, the rest
// the assistant's; any other entry's role is inferredRole's. The UI list's bookkeeping entries (API
// request records, reasoning, task progress, checkpoints) are marked as internal activity. An API
// history entry's content blocks make a message per run of said blocks and per activity block; in
// a user turn, a text handing back a tool's result ("[read_file for 'a.cs'] Result:") is a tool
// result with the said blocks after it, and "<environment_details>" is set-up context, the system's.
std::vector<MessageRecord> messageRecords(const Json& uiMessages, const Json& apiHistory,
                                          const Json& taskHistory, const std::string& conversationID,
                                          SourceKind sourceKind, Date fallbackDate);

// The role of a message from its kind word (role, type, say, …) lower-cased: one containing
// "user", "human" or "ask" is the user's; "tool", "command", "browser" or "mcp" a tool's; "cline",
// "roo", "assistant", "response" or "say" the assistant's; else a text beginning with "$ " or "> "
// is a tool's; else the word's role as AdapterSupport::roleFrom reads it, the assistant's by default.
ConversationRole inferredRole(std::optional<std::string_view> kindWord, std::string_view text);

}  // namespace tolva::EditorTaskHistorySupport
