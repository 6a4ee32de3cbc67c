#include "base/memory.h"

#include <cstdlib>

namespace korven {

namespace {

struct memory_state {
    long fail_at;       // number of the allocation that fails first, 0 for none
    failure_mode mode;  // whether failures stop after the first one
    long attempts;      // allocations asked for since the reset, failed ones included
    long failed;        // allocations refused on purpose
    long outstanding;   // blocks given out and not yet released
};

memory_state memory{};

// Small blocks (the records and short texts that make up most of what the program allocates,
// a few for every transfer) are cut from slabs and kept for reuse when released, instead of going
// to and from the C library each time: one list of free blocks per size class of 16 bytes, up to
// 128 bytes. A header in front of each block holds its class; class 0 is a block of any size, from
// malloc and back to free. Under AddressSanitizer every block goes to free, so that a use after
// release is caught.
constexpr std::size_t class_step = 16;
constexpr std::size_t small_classes = 8;
constexpr std::size_t slab_size = std::size_t{64} * 1024;  // kept for the rest of the run once taken

struct block_header {
    std::size_t size_class;  // 1 to small_classes, or 0 for a block that goes back to free
    std::size_t unused;      // keeps the block behind the header aligned as malloc aligns
};

struct free_block {
    free_block* next;
};

free_block* free_blocks[small_classes + 1];  // by class; index 0 unused
char* slab_rest = nullptr;                   // the part of the newest slab not cut yet
std::size_t slab_room = 0;                   // its size

// GCC says so with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KORVEN_ADDRESS_SANITIZER)
constexpr bool keeps_small_blocks = false;
#else
constexpr bool keeps_small_blocks = true;
#endif

// A new block with its header: cut from the newest slab, or from malloc for class 0.
block_header* new_block(std::size_t size_class, std::size_t size) {
    if (size_class == 0) {
        return static_cast<block_header*>(std::malloc(sizeof(block_header) + size));
    }
    std::size_t bytes = sizeof(block_header) + size_class * class_step;
    if (slab_room < bytes) {
        auto* slab = static_cast<char*>(std::malloc(slab_size));
        if (slab == nullptr) {
            return nullptr;
        }
        slab_rest = slab;
        slab_room = slab_size;
    }
    auto* header = reinterpret_cast<block_header*>(slab_rest);
    slab_rest += bytes;
    slab_room -= bytes;
    return header;
}

std::size_t size_class_of(std::size_t size) {
    if (!keeps_small_blocks || size > small_classes * class_step) {
        return 0;
    }
    return size == 0 ? 1 : (size + class_step - 1) / class_step;
}

bool injected_failure() {
    ++memory.attempts;
    bool fails =
        memory.mode == failure_mode::once ? memory.attempts == memory.fail_at : memory.attempts >= memory.fail_at;
    if (fails) {
        ++memory.failed;
    }
    return fails;
}

}  // namespace

void* allocate_memory(std::size_t size) {
    if (memory.fail_at != 0 && injected_failure()) {
        return nullptr;
    }
    std::size_t size_class = size_class_of(size);
    if (size_class != 0 && free_blocks[size_class] != nullptr) {
        free_block* block = free_blocks[size_class];
        free_blocks[size_class] = block->next;
        ++memory.outstanding;
        return block;
    }
    block_header* header = new_block(size_class, size);
    if (header == nullptr) {
        return nullptr;
    }
    header->size_class = size_class;
    ++memory.outstanding;
    return header + 1;
}

void release_memory(void* block) {
    if (block == nullptr) {
        return;
    }
    --memory.outstanding;
    auto* header = static_cast<block_header*>(block) - 1;
    if (header->size_class == 0) {
        std::free(header);
        return;
    }
    auto* released = static_cast<free_block*>(block);
    released->next = free_blocks[header->size_class];
    free_blocks[header->size_class] = released;
}

void fail_allocation(long nth, failure_mode mode) {
    memory.fail_at = nth;
    memory.mode = mode;
    memory.attempts = 0;
    memory.failed = 0;
}

long allocations_failed() { return memory.failed; }
long blocks_outstanding() { return memory.outstanding; }

void reset_memory_state() {
    long outstanding = memory.outstanding;
    memory = memory_state{};
    memory.outstanding = outstanding;
}

}  // namespace korven
