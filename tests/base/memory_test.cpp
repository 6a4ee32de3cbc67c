// Blocks from allocate_memory, small ones kept for reuse after release: every block live at once
// is its own memory, aligned for any record, and keeps what was written into it; the sanitizer
// sees a block that waits for reuse as released. Failures on purpose, and the standard
// containers' allocator that goes through allocate_memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <vector>

#include "base/memory.h"
#include "support/seeded.h"

namespace korven {
namespace {

using testing_support::seeded;

// Every byte of a block holds `fill`, so damage can be found later without keeping a copy of the
// contents.
struct live_block {
    unsigned char* bytes;
    std::size_t size;
    unsigned char fill;
};

bool intact(const live_block& block) {
    for (std::size_t i = 0; i < block.size; ++i) {
        if (block.bytes[i] != block.fill) {
            return false;
        }
    }
    return true;
}

// Random allocations and releases are mixed, and each block is checked just before its release.
// Overlapping blocks would overwrite each other's fill. Counts are compared with the starting
// value, so blocks held elsewhere do not matter.
TEST(Memory, BlocksStayApartAlignedAndIntactThroughReuse) {
    reset_memory_state();
    long outstanding = blocks_outstanding();
    std::mt19937 random = seeded(37);
    std::vector<live_block> live;
    for (int round = 0; round < 20000; ++round) {
        // Two rounds in five release a block and three allocate one, so the list grows by about
        // 0.2 a round, to roughly 4000 blocks at the end.
        if (!live.empty() && random() % 5 < 2) {
            std::size_t victim = random() % live.size();
            ASSERT_TRUE(intact(live[victim])) << "round " << round;
            release_memory(live[victim].bytes);
            // The last entry fills the gap, which avoids shifting the rest; order does not matter
            // here.
            live[victim] = live.back();
            live.pop_back();
            continue;
        }
        // Three quarters of the sizes are 0 to 139 and the rest 0 to 1999. Size 0 occurs too, and
        // must still give an aligned block that is not null.
        std::size_t size = random() % 4 == 0 ? random() % 2000 : random() % 140;
        auto* bytes = static_cast<unsigned char*>(allocate_memory(size));
        ASSERT_NE(nullptr, bytes);
        ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::max_align_t));
        auto fill = static_cast<unsigned char>(random());
        std::memset(bytes, fill, size);
        live.push_back({bytes, size, fill});
    }
    EXPECT_EQ(outstanding + static_cast<long>(live.size()), blocks_outstanding());
    for (const live_block& block : live) {
        EXPECT_TRUE(intact(block));
        release_memory(block.bytes);
    }
    EXPECT_EQ(outstanding, blocks_outstanding());
}

TEST(Memory, FailuresAreInjectedForReusedBlocksToo) {
    reset_memory_state();
    void* first = allocate_memory(24);
    release_memory(first);  // now waiting for reuse
    // The next request has the size just released, so the failure must be decided before a waiting
    // block is handed out. It applies once, and the second request succeeds.
    fail_allocation(1, failure_mode::once);
    EXPECT_EQ(nullptr, allocate_memory(24));
    void* again = allocate_memory(24);
    EXPECT_NE(nullptr, again);
    EXPECT_EQ(1, allocations_failed());
    release_memory(again);
    reset_memory_state();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer names poisoned memory in its report, not freed memory. `volatile` keeps the
// compiler from dropping the read.
TEST(MemoryDeathTest, ABlockWaitingForReuseCannotBeRead) {
    auto* block = static_cast<volatile char*>(allocate_memory(40));
    block[39] = 'x';
    release_memory(const_cast<char*>(block));
    EXPECT_DEATH(block[0] = block[39], "use-after-poison");
}

TEST(MemoryDeathTest, BytesPastTheSizeAskedForCannotBeRead) {
    auto* block = static_cast<volatile char*>(allocate_memory(40));
    EXPECT_DEATH(block[0] = block[40], "use-after-poison");
    // EXPECT_DEATH runs its statement in a child process, so the block is still held here and must
    // be released.
    release_memory(const_cast<char*>(block));
}
#endif

TEST(Memory, ContainersOfRecordsFailWithBadAllocAndKeepTheirState) {
    reset_memory_state();
    long outstanding = blocks_outstanding();
    {
        // The inner scope destroys the map before the final count, which then shows that its nodes
        // were given back.
        std::map<int, int, std::less<>, record_allocator<std::pair<const int, int>>> records;
        records[1] = 10;
        EXPECT_EQ(outstanding + 1, blocks_outstanding()) << "the node came from allocate_memory";
        fail_allocation(1, failure_mode::once);
        EXPECT_THROW(records[2] = 20, std::bad_alloc);
        // The records are copied into a plain map because maps with different allocators cannot be
        // compared directly. The failed insertion must have left no entry for 2.
        EXPECT_EQ((std::map<int, int>{{1, 10}}), (std::map<int, int>(records.begin(), records.end())));
        records[3] = 30;
        EXPECT_EQ(2u, records.size());
    }
    EXPECT_EQ(outstanding, blocks_outstanding());
    reset_memory_state();
}

}  // namespace
}  // namespace korven
