#pragma once
// Large texts let go of with their pages handed back to the system. The command keeps freed memory
// for reuse (a page handed out again costs a fault); a freed block of megabytes, though, stays
// resident where the allocator keeps it, and the next large text seldom fits there: it is
// allocated beside, and both count in the process's peak.
#include <cstddef>
#include <optional>
#include <string>

namespace tolva::returnedMemory {

// From this size on, a block's pages go back to the system as it is let go of. Each page handed
// back costs a fault once the memory is used again: only a block of megabytes is worth it.
inline constexpr std::size_t kReturnedFrom = 4u << 20;

// Hands the whole pages inside [data, data + size), a block about to be freed, back to the system
// when the block is at least kReturnedFrom long. The block's contents are lost.
void returnPages(void* data, std::size_t size);

// Empties the text and its room, a large room's pages handed back first; returns the room's size.
std::size_t release(std::string& text);

// Hands the memory this process's allocators hold unused back to the system. Each thread allocates
// from an arena of its own and keeps what it let go of; this goes through them all, which takes
// milliseconds (tens of them after an import): best off a thread whose time counts.
void returnFreedMemory();
// returnFreedMemory on the worker pool, off the caller's thread: once queued, it is not queued again
// until it has started.
void returnFreedMemoryBeside();

// The process's resident memory, in bytes; absent where the system does not tell it.
std::optional<std::size_t> residentBytes();

}  // namespace tolva::returnedMemory
