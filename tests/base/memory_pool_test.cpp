// Blocks from allocate_memory, small ones kept for reuse after release: every block live at once
// is its own memory, aligned for any record, and keeps what was written into it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/memory.h"

namespace korven {
namespace {

// Fixed seeds: every run tests the same inputs.
std::mt19937 seeded(unsigned seed) { return std::mt19937(seed); }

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

TEST(MemoryPool, BlocksStayApartAlignedAndIntactThroughReuse) {
    reset_memory_state();
    long outstanding = blocks_outstanding();
    std::mt19937 random = seeded(37);
    std::vector<live_block> live;
    for (int round = 0; round < 20000; ++round) {
        if (!live.empty() && random() % 5 < 2) {
            std::size_t victim = random() % live.size();
            ASSERT_TRUE(intact(live[victim])) << "round " << round;
            release_memory(live[victim].bytes);
            live[victim] = live.back();
            live.pop_back();
            continue;
        }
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

TEST(MemoryPool, FailuresAreInjectedForReusedBlocksToo) {
    reset_memory_state();
    void* first = allocate_memory(24);
    release_memory(first);  // now waiting for reuse
    fail_allocation(1, failure_mode::once);
    EXPECT_EQ(nullptr, allocate_memory(24));
    void* again = allocate_memory(24);
    EXPECT_NE(nullptr, again);
    EXPECT_EQ(1, allocations_failed());
    release_memory(again);
    reset_memory_state();
}

}  // namespace
}  // namespace korven
