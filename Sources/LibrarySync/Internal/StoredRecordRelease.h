#pragma once
// Letting go of an import's records once the library holds them: a large conversation's texts are
// not held beside the pages the write transaction makes of them. Internal to LibrarySync.
#include <cstddef>
#include <optional>
#include <string>

#include "AppCore/Records.h"
#include "Platform/ReturnedMemory.h"

namespace tolva::StoredRecordRelease {

// What one thread freed is not held while the others (the writer, the full-text side indexes) take
// theirs.
using returnedMemory::returnFreedMemory;

// Once the process holds kResidentBytesWatched, what the allocators keep freed is handed back as
// records are let go of, checked every kFreedBytesBetweenChecks of them. At a first sync's peak
// nearly half of what was resident was memory freed and kept (about 150 MiB in use of 240–258 MiB
// resident), spread over the threads' arenas.
inline constexpr std::size_t kResidentBytesWatched = 200u << 20;
inline constexpr std::size_t kFreedBytesBetweenChecks = 8u << 20;
inline bool holdsMuchMemory() {
    const auto resident = returnedMemory::residentBytes();
    return resident && *resident >= kResidentBytesWatched;
}

// Off the caller's thread (the writer's, whose time bounds a first import).
using returnedMemory::returnFreedMemoryBeside;

// Empties the text and its room; returns the room's size.
inline std::size_t releaseText(std::string& text) {
    const std::size_t room = text.capacity();
    std::string().swap(text);
    return room;
}

inline std::size_t releaseText(std::optional<std::string>& text) {
    const std::size_t room = text ? text->capacity() : 0;
    text.reset();
    return room;
}

// The message's texts and its raw JSON's stored form, emptied with their room: most of its room, in
// three or four blocks. Its ids stay.
inline std::size_t releaseMessageTexts(MessageRecord& message, std::optional<std::string>* rawJSONForm) {
    return releaseText(message.text) + releaseText(message.rawJSON) + releaseText(message.metadataJSON) +
           (rawJSONForm ? releaseText(*rawJSONForm) : 0);
}

// The message's texts and ids, and its raw JSON's stored form, emptied with their room: nothing of
// them is read once the message's rows are made. Its numbers, role and kind stay. Returns the
// room given up.
inline std::size_t releaseMessage(MessageRecord& message, std::optional<std::string>* rawJSONForm) {
    return releaseText(message.stableID) + releaseText(message.conversationID) +
           releaseText(message.sourceMessageID) + releaseMessageTexts(message, rawJSONForm);
}

// Counts the room given up and has it handed back to the system every few megabytes, so that a large
// conversation's texts make way for the pages written from them.
class ReleasedRoom {
public:
    void add(std::size_t bytes) {
        pending_ += bytes;
        if (pending_ < kReturnedEvery) return;
        pending_ = 0;
        returnFreedMemoryBeside();
    }

private:
    static constexpr std::size_t kReturnedEvery = 4u << 20;
    std::size_t pending_ = 0;
};

}  // namespace tolva::StoredRecordRelease
