#include "Platform/ReturnedMemory.h"

#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "Platform/WorkerPool.h"

namespace tolva::returnedMemory {
namespace {

// Left alone at each end of a block: the allocator keeps its own records there once it is freed
// (a free chunk's links after its header, the next chunk's size before its end).
constexpr std::uintptr_t kKeptAtEnds = 64;

}  // namespace

void returnPages(void* data, std::size_t size) {
    if (size < kReturnedFrom) return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kKeptAtEnds + page - 1) & ~(page - 1);
    const std::uintptr_t end = (begin + size - kKeptAtEnds) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

std::size_t release(std::string& text) {
    const std::size_t room = text.capacity();
    returnPages(text.data(), room);
    std::string().swap(text);
    return room;
}

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void returnFreedMemoryBeside() {
    static std::atomic<bool> queued{false};
    if (queued.exchange(true)) return;
    WorkerPool::shared().submit([] {
        queued = false;
        returnFreedMemory();
    });
}

std::optional<std::size_t> residentBytes() {
    // statm: the program's size, then its resident size, in pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return std::nullopt;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%lu %lu", &size, &resident) == 2;
    std::fclose(file);
    if (!read) return std::nullopt;
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return static_cast<std::size_t>(resident) * page;
}

}  // namespace tolva::returnedMemory
