#pragma once
// The ChatGPT desktop application's per-conversation folders ("conversations-<id>"): the conversation
// objects in their files join the cache's, and the files holding plain text make a fallback
// conversation (one message per file, roles guessed from file names) for a conversation whose JSON
// was found nowhere. A blob lists each folder's files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Platform/Date.h"
#include "SourceAdapters/ChatGPT/ChatGPTCacheFiles.h"

namespace tolva::ChatGPTDesktopRecovery {

inline constexpr std::string_view desktopConversationDirectoryPrefix = "conversations-";

// The root alone when its own name begins with the prefix, else every folder up to 8 levels below
// it whose name does (hidden ones skipped, matches searched further), sorted by path. Throws
// tolva::Error when a folder below the root exists but cannot be listed.
std::vector<std::filesystem::path> desktopConversationDirectories(const std::filesystem::path& root);

// Every regular file below the folder, at any depth, hidden ones skipped, sorted by path. Throws
// as above.
std::vector<std::filesystem::path> desktopFiles(const std::filesystem::path& folder);

// The blob listing a folder's files ("<installation>:desktop:<folder name>", "desktop-files", the
// file names one a line); absent for a folder without files.
std::optional<RawSourceBlob> listingBlob(const std::filesystem::path& folder,
                                         const std::vector<std::filesystem::path>& files,
                                         const std::string& installationID, Date fallbackDate);

struct RecoveredDesktopConversation {
    std::string sourceConversationID;  // the folder name after the prefix
    ImportedConversation conversation;
};

// Reads each of the folder's `files` once: the conversation objects of those that hold JSON go to
// `visit`; the others' text, normalised, becomes one message each of the recovered conversation
// ("chatgpt:<id>", confidence 0.38), oldest file first. Absent when no file holds plain text. A
// file that is gone is passed over; one that exists but cannot be read throws tolva::Error naming it.
std::optional<RecoveredDesktopConversation> recoverDesktopConversationDirectory(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files,
    const std::string& installationID, Date fallbackDate, const ChatGPTCacheFiles::ObjectVisitor& visit);

// The role a file's name suggests: "user", "prompt", "question" give user; "assistant", "answer",
// "response" give assistant (first found in that order, case ignored); unknown otherwise.
ConversationRole inferredRole(const std::filesystem::path& file);

}  // namespace tolva::ChatGPTDesktopRecovery
