#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ReturnedMemory.h"

namespace tolva {
namespace {

// A mapping of our own, page-aligned like the large blocks the allocator hands out.
class Mapping {
public:
    explicit Mapping(std::size_t size) : size_(size) {
        data_ = static_cast<char*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (data_ == MAP_FAILED) data_ = nullptr;
    }
    ~Mapping() {
        if (data_) munmap(data_, size_);
    }
    char* data() const { return data_; }

    // How many of the pages of [offset, offset + length) are resident.
    std::size_t residentPages(std::size_t offset, std::size_t length) const {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> states((length + page - 1) / page);
        if (mincore(data_ + offset, length, states.data()) != 0) return SIZE_MAX;
        return static_cast<std::size_t>(
            std::count_if(states.begin(), states.end(), [](unsigned char s) { return s & 1; }));
    }

private:
    char* data_ = nullptr;
    std::size_t size_;
};

TEST(ReturnedMemoryTest, ALargeBlockGivesBackItsInnerPagesAndKeepsItsEnds) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = returnedMemory::kReturnedFrom + 3 * page;
    Mapping mapping(size);
    ASSERT_NE(mapping.data(), nullptr);
    // The block starts just before a page ends, so that its first bytes reach into the next page.
    char* block = mapping.data() + page - 16;
    const std::size_t blockSize = size - (page - 16);
    std::memset(block, 'x', blockSize);

    returnedMemory::returnPages(block, blockSize);

    // The pages holding its first and last bytes, where the allocator keeps its records: untouched.
    EXPECT_EQ(std::string(block, 64), std::string(64, 'x'));
    EXPECT_EQ(std::string(block + blockSize - 64, 64), std::string(64, 'x'));
    EXPECT_EQ(mapping.residentPages(page, page), 1u);
    EXPECT_EQ(mapping.residentPages(size - page, page), 1u);
    // Every page between went back to the system, and reads as zeros if touched again.
    EXPECT_EQ(mapping.residentPages(2 * page, size - 3 * page), 0u);
    EXPECT_EQ(block[2 * page], '\0');
    EXPECT_EQ(block[blockSize / 2], '\0');
}

// The resident size follows pages as they are touched and handed back.
TEST(ReturnedMemoryTest, ResidentBytesCountTouchedPages) {
    constexpr std::size_t size = 64u << 20;
    Mapping mapping(size);
    ASSERT_NE(mapping.data(), nullptr);
    const auto before = returnedMemory::residentBytes();
    ASSERT_TRUE(before);
    std::memset(mapping.data(), 1, size);
    const auto touched = returnedMemory::residentBytes();
    ASSERT_TRUE(touched);
    EXPECT_GE(*touched, *before + size * 3 / 4);
    madvise(mapping.data(), size, MADV_DONTNEED);
    const auto handedBack = returnedMemory::residentBytes();
    ASSERT_TRUE(handedBack);
    EXPECT_LE(*handedBack + size * 3 / 4, *touched);
}

TEST(ReturnedMemoryTest, ASmallerBlockIsLeftAsItIs) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = returnedMemory::kReturnedFrom - page;
    Mapping mapping(size);
    ASSERT_NE(mapping.data(), nullptr);
    std::memset(mapping.data(), 'x', size);

    returnedMemory::returnPages(mapping.data(), size);

    EXPECT_EQ(mapping.residentPages(0, size), size / page);
    EXPECT_EQ(mapping.data()[size / 2], 'x');
}

TEST(ReturnedMemoryTest, ReleaseEmptiesTheTextAndReportsItsRoom) {
    for (const std::size_t length :
         {std::size_t{10}, std::size_t{100'000}, returnedMemory::kReturnedFrom + 1}) {
        std::string text(length, 'x');
        const std::size_t room = text.capacity();
        EXPECT_EQ(returnedMemory::release(text), room) << length;
        EXPECT_TRUE(text.empty()) << length;
        EXPECT_LT(text.capacity(), 16u) << length;
    }
}

}  // namespace
}  // namespace tolva
