#pragma once
// What the adapters of sources that keep their sessions as files share (Claude Code, Aider,
// Gemini CLI, GitHub Copilot CLI): finding a source's one data folder and importing a store of
// session files incrementally.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/ImportValues.h"

namespace tolva::SessionLogSupport {

// The source's folder override as stored (untrimmed) when there is one, else `defaultFolder`,
// resolved against the home folder; absent when nothing (file or folder) exists there (a path that
// cannot be looked at is not absent: its import then says why). An override
// naming nothing gives absent: the default is not tried in its place.
std::optional<std::filesystem::path> existingDataFolder(SourceKind kind, std::string_view defaultFolder,
                                                        const AppSettingsSnapshot& settings,
                                                        const AppRuntimeEnvironment& environment);

// The installation of such a folder: id "<kind>:<path>", writable, not beta, enabled, healthy,
// with no health message, sync time or metadata.
SourceInstallation writableInstallation(SourceKind kind, const std::filesystem::path& root,
                                        std::string displayName);

// What reading one session file gave. `gone`: the file vanished before it was read, so what it held
// is gone with it. `kept`: it exists but could not be read or no longer parses (cut short while its
// tool rewrites it, past a size cap): the conversations it gave at the previous import stay as they
// are and it is read again at the next one; the reader adds a warning saying why.
enum class FileRead { read, gone, kept };

// The warning of a session file that is kept (FileRead::kept): id `idPrefix` + the file's path.
DiagnosticRecord keptFileWarning(std::string_view idPrefix, const std::string& installationID,
                                 const std::filesystem::path& file, const std::string& reason);

// The largest session file that a source reading its files whole (Gemini CLI, GitHub Copilot CLI,
// Aider) parses: a larger one is kept unread with a warning, since its records, their raw JSON and
// the facts drawn from them would take many times its size.
inline constexpr std::size_t kMaximumSessionFileBytes = std::size_t{64} << 20;

// A session file read whole: its bytes, or absent after adding to `part` the warning of a file that
// exists but cannot be read (or is larger than `maximumBytes`); `outcome` says which FileRead the
// reader returns when the bytes are absent.
std::optional<std::string> loadSessionFile(const std::filesystem::path& file, std::size_t maximumBytes,
                                           std::string_view idPrefix, const std::string& installationID,
                                           SourceImportBatch& part, FileRead& outcome);

// A source whose store is a list of session files, each read on its own into conversations.
struct SessionFileSource {
    // The cursor's key; a cursor of any other key counts as absent.
    std::string cursorKey;
    // The info diagnostic of a store that yields no conversation: id `emptyPrefix` + the
    // installation id, with `emptyMessage`.
    std::string emptyPrefix;
    std::string emptyMessage;
    // Appends what one file holds (conversations, messages, blobs, diagnostics) to `part`, and says
    // whether the file was read. What it appends must follow from the file's path and content alone.
    std::function<FileRead(const std::filesystem::path& file, SourceImportBatch& part)> read;
    // Files that are listed (and kept in the cursor) but never read; may be empty.
    std::function<bool(const std::filesystem::path& file)> isPassedOver;
    // For a source whose listed entries are folders: the folder's fingerprint, which must change
    // whenever what `read` gives may. Empty: each entry is a file, fingerprinted by its
    // modification time and size, and only a regular file is ever left unread.
    std::function<std::string(const std::filesystem::path& folder)> folderFingerprint = {};
    // For a source whose files may give one conversation id to conversations that are not one (a
    // copied task folder): a later file (in listing order) whose conversation has an id an earlier
    // file gives too gets `distinctID(id, file)` instead, and `moveToID(part, id, distinct)` moves
    // the records `read` gave to it. Unset: copies of one id merge into one conversation.
    std::function<std::string(const std::string& conversationID, const std::filesystem::path& file)>
        distinctID = {};
    std::function<void(SourceImportBatch& part, const std::string& conversationID,
                       const std::string& distinct)>
        moveToID = {};
    // False for a source whose files give no blobs: a conversation rebuilt without one then leaves
    // no stale blob behind, and the files left unread stay unread.
    bool givesBlobs = true;
};

// The batch of `files` (in listing order) that the library turns into exactly what reading every
// file would give, while reading only what changed. Each file's fingerprint (modification time and
// size) is taken before it is read, so a change made during the import is seen at the next one. A
// file whose fingerprint matches the previous cursor and that gave conversations then is not read:
// its conversations are retained. Files sharing a conversation id with a file that is read (now or
// at the previous import) are read with it, so duplicated ids merge as in a full read. Files that
// gave nothing are read again, as is everything when a rebuilt conversation lacks the blob a kept
// copy may still have. The batch holds the conversations newest first, messages in conversation
// order, the readers' diagnostics, the empty-store diagnostic when nothing was built or retained,
// and a cursor mapping every file's path to its fingerprint and conversation ids (a kept file's
// previous ones, so that it is read again). Cost: one status call per file and one
// read per changed file.
SourceImportBatch importSessionFiles(const SourceInstallation& installation,
                                     const std::optional<ImportCursor>& previousCursor,
                                     const std::vector<std::filesystem::path>& files,
                                     const SessionFileSource& source);

}  // namespace tolva::SessionLogSupport
