#pragma once
// AdapterSupport: the stateless operations every source adapter shares, so that the same raw value
// gives the same date, text, role, title, identifier or JSON text in every source: values and text,
// identifiers, JSON text and whole-file loaders. The other helpers of Support/ each have a header
// of their own: JSON lines (JSONLineReader.h), file fingerprints (FileFingerprint.h) and flat
// cursor payloads of them (FingerprintPayload.h), folder scans (FileScanner.h), Markdown import
// (MarkdownConversationImport.h), recovered text (RecoveredText.h) and the order of a batch's
// records (BatchOrdering.h). Every operation is safe to call from any thread; none throws.
//
// Namespaces in this module: a header of functions declares them, with the types and constants
// that go with them, in the namespace of its file's name (tolva::JSONLineReader::forEachFileLine,
// tolva::FileScanner::FileHead); a header named after a class declares that class in tolva. A record
// that many files pass around in its own right keeps a name of its own in tolva (SQLiteRow).
//
// Loose values are JSON values passed by pointer: nullptr stands for an absent value, so
// `dateFrom(jsonMember(line, "timestamp"), fallback)` reads a member that may be missing.
// Optional texts are `std::optional<std::string_view>`: pass a std::string, a literal, the result
// of `jsonString(object, key)` or std::nullopt.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "Platform/Date.h"
#include "Platform/Files.h"
#include "Platform/Json.h"

namespace tolva::AdapterSupport {

// ---- Where a source is looked for ---------------------------------------------------------------

// The places a source looks in: its folder override alone when the settings hold one that is not
// blank, else `defaults`; each resolved by the environment ("~/" under the home folder).
std::vector<std::filesystem::path> overrideOrDefaultLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment, SourceKind kind,
    const std::vector<std::filesystem::path>& defaults);

// `components` joined below an installation's root, for the places to watch; empty when the root
// is not absolute, since a relative one would name places relative to the working folder.
std::filesystem::path belowAbsoluteRoot(std::string_view root,
                                        std::initializer_list<std::string_view> components);

// ---- Dates --------------------------------------------------------------------------------------
//
// Every date read from a source passes through the readers below, and none of them gives a date
// outside 1990 to 2100 (UTC): no conversation these tools kept is older, and a number far outside
// that span (a microsecond count, 1e18, a date meant as a sentinel) dates nothing real. Such a
// date counts as absent, as a value of another type does.

// 1990-01-01T00:00:00Z and 2101-01-01T00:00:00Z: the first plausible instant and the first after.
inline constexpr Date kEarliestPlausibleDate = 631152000.0;
inline constexpr Date kEndOfPlausibleDates = 4133980800.0;

// Within 1990 to 2100; false for NaN and infinities.
bool isPlausibleDate(Date date);

// A number read as a date: above 9999999999 it is milliseconds since 1970, otherwise seconds since
// 1970 (fractions kept); a result that is not plausible (zero, negative, NaN, infinite, or outside
// 1990 to 2100 in its unit) gives `defaultDate`.
Date dateFrom(double number, Date defaultDate);

// A loose value read as a date: a number or a text that is wholly a number in the C locale
// ("1700000000", "1.7e9"; no blanks) goes through the numeric rule above; anything else (absent,
// booleans, other text such as ISO dates, arrays, objects, null) gives `defaultDate`.
Date dateFrom(const Json* value, Date defaultDate);

// An internet date-time with or without fractional seconds ("2025-01-02T03:04:05.123Z",
// "…05+02:00"), or "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-dd HH:mm:ss.SSS" read as UTC. The text is not
// trimmed. Absent for an absent text, for anything else, and for a date that is not plausible.
std::optional<Date> dateFromISO8601(std::optional<std::string_view> text);

// The date a line of a log carries, in either form sources write it: a number or a text that is
// wholly a number, by the numeric rule above, or an internet date-time text (dateFromISO8601).
// Absent for anything else (booleans too), and for a date either rule refuses: the line has no date
// then.
std::optional<Date> carriedDate(const Json* value);

// ---- Text, roles, titles ------------------------------------------------------------------------

// The text a loose value carries, searched recursively: a text as is; an array's element texts
// that are not blank, joined with "\n\n"; an image block (an object whose "type" is "image",
// "input_image" or "image_url", or Gemini's part with "inlineData" of an image media type)
// ImagePayloads::kPlaceholder, never its payload; an object's
// "text", else "value", else "content" when it is a text, else the first present key of
// "input_text", "output_text", "content", "message", "delta" (whatever it holds, even when that
// gives ""), else its values' non-blank texts joined with "\n\n" in key order; a number as its
// shortest decimal text, a boolean as "true"/"false", null as "null"; absent gives "". Cost is
// linear in the size of the value.
std::string extractText(const Json* value);
inline std::string extractText(const Json& value) { return extractText(&value); }

// The role a word names, trimmed and lower-cased, matched whole: "user"/"human" → user;
// "assistant", "model", "ai", "gemini", "cline", "roo", "roo code", "copilot" → assistant;
// "system", "info", "warning", "error" → system; "tool", "tool_use", "tool_result" → tool.
// An absent or blank text, or any other word, gives `fallback`.
ConversationRole roleFrom(std::optional<std::string_view> text, ConversationRole fallback);

// The first candidate that is not blank, trimmed, else `fallback` untouched; then cut to its first
// `limit` user-perceived characters (no ellipsis, not trimmed again).
std::string titleFrom(const std::vector<std::optional<std::string>>& candidates, std::string_view fallback,
                      std::size_t limit);

// The user's words a title is drawn from: the first user message that is not only a slash command
// ("/init", "/model x" name what the tool was told to do, not what was asked), else the first user
// message; nothing without one.
std::optional<std::string> firstUserText(const std::vector<MessageRecord>& messages);

// ---- Identifiers --------------------------------------------------------------------------------

// "<kind raw value>:<sourceID>", the source's id unchanged (no escaping, trimming or hashing).
std::string stableConversationID(SourceKind kind, std::string_view sourceID);

// "<kind raw value>:<conversationID>:message:<ordinal>". Callers pass the conversation's stable id,
// so the kind appears twice ("codex:codex:T:message:0"); a negative ordinal keeps its minus sign.
std::string stableMessageID(SourceKind kind, std::string_view conversationID, std::int64_t ordinal);

// Gives back a record list's unused room when that is more than an eighth: a conversation's
// records are held until they are written, and growth by doubling leaves up to as much again unused.
template <class Record>
void shrinkToFit(std::vector<Record>& records) {
    if (records.capacity() - records.size() > records.size() / 8) records.shrink_to_fit();
}

// ---- JSON text and whole-file loaders ----------------------------------------------------------

// The compact, sorted-key JSON text of an object or array (no white space, "/" written as "\/",
// integral numbers as integers; the form of writeJsonCompact). Absent for a scalar at the top
// level, a value holding a NaN or infinite number, or one nested deeper than 1024 levels.
// Callers needing text in any case substitute their own fallback (cursors use "{}").
std::optional<std::string> jsonString(const Json& value);

// A message's metadata JSON that marks it as internal activity of `kind` (one of
// TolvaTranscriptMetadata's kinds), for the transcript to fold away from the dialogue.
std::string activityMetadataJSON(std::string_view kind);

// Whole-file reads cap the size so a huge or hostile file cannot exhaust memory: a larger file
// counts as unreadable. Large line-delimited logs are streamed with JSONLineReader.h instead.
inline constexpr std::size_t kMaximumLoadedFileBytes = std::size_t{512} << 20;

// The bytes of a regular file (links followed; a FIFO or device never blocks the read), or absent
// when it is missing, not a regular file, unreadable or larger than `maximumBytes`; `problem`
// (when given) then says which.
std::optional<std::string> loadDataFile(const std::filesystem::path& file,
                                        std::size_t maximumBytes = kMaximumLoadedFileBytes,
                                        files::ReadProblem* problem = nullptr);

// ---- Stores that exist but cannot be read ------------------------------------------------------
//
// Absent is not unreadable: a store file or folder that is gone means its conversations are gone,
// but one that exists and cannot be read says nothing about them, so the import fails (the sync
// degrades the installation and keeps what it holds) with an error naming the path and the cause.

// Throws tolva::Error "The file “<path>” couldn't be read: <reason>.".
[[noreturn]] void throwUnreadableFile(const std::filesystem::path& file, const std::string& reason);

// A file of the store read whole: absent when it is gone; throws as above when it exists but
// cannot be read whole (permission denied, I/O error, not a regular file, larger than the cap).
std::optional<std::string> loadStoreFile(const std::filesystem::path& file,
                                         std::size_t maximumBytes = kMaximumLoadedFileBytes);

// Throws as above unless the path is gone or is a non-empty regular file that can be opened: for
// a source's database, where a folder, a FIFO or a zero-byte file stands for a store that is
// being replaced or was damaged, never for one with no conversations.
void requireReadableDatabaseFile(const std::filesystem::path& file);

// The file's content when it is valid UTF-8 (a byte-order mark is kept; line ends untouched);
// absent when loadDataFile gives nothing or the bytes are not valid UTF-8.
std::optional<std::string> loadTextFile(const std::filesystem::path& file,
                                        std::size_t maximumBytes = kMaximumLoadedFileBytes);

// The file's JSON document when its top level is an object (respectively an array); absent when
// the file is unreadable, does not parse (depth and UTF-8 rules of parseJsonDocument) or holds the
// other kind.
std::optional<Json> loadJSONObject(const std::filesystem::path& file,
                                   std::size_t maximumBytes = kMaximumLoadedFileBytes);
std::optional<Json> loadJSONArray(const std::filesystem::path& file,
                                  std::size_t maximumBytes = kMaximumLoadedFileBytes);

}  // namespace tolva::AdapterSupport
