#pragma once
// Letting go of an import's records once the library holds them: a large conversation's texts are
// not held beside the pages the write transaction makes of them. Internal to LibrarySync.
#include <cstddef>
#include <optional>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "AppCore/Records.h"

namespace tolva::StoredRecordRelease {

// Hands the memory this process's allocators hold unused back to the system. Each thread
// allocates from an arena of its own and keeps what it let go of: what one thread freed is not
// held while the others (the writer, the full-text side indexes) take theirs.
inline void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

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

// The message's texts and ids, and its raw JSON's stored form, emptied with their room: nothing of
// them is read once the message's rows are made. Its numbers, role and kind stay. Returns the
// room given up.
inline std::size_t releaseMessage(MessageRecord& message, std::optional<std::string>* rawJSONForm) {
    return releaseText(message.stableID) + releaseText(message.conversationID) + releaseText(message.text) +
           releaseText(message.sourceMessageID) + releaseText(message.rawJSON) +
           releaseText(message.metadataJSON) + (rawJSONForm ? releaseText(*rawJSONForm) : 0);
}

// Counts the room given up and hands it back to the system every few megabytes, so that a large
// conversation's texts make way for the pages written from them.
class ReleasedRoom {
public:
    void add(std::size_t bytes) {
        pending_ += bytes;
        if (pending_ < kReturnedEvery) return;
        pending_ = 0;
        returnFreedMemory();
    }

private:
    static constexpr std::size_t kReturnedEvery = 4u << 20;
    std::size_t pending_ = 0;
};

}  // namespace tolva::StoredRecordRelease
