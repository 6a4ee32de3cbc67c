#include "base/memory.h"

#include <cstdlib>

#include "base/platform.h"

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

// Small blocks (the records and short texts of every transfer and of every new system) are cut
// from slabs and kept for reuse when released: one list of free blocks per size class of 16 bytes,
// up to 128 bytes. A call gives back nine or more blocks of a size at once, more than the C
// library keeps at hand, and going back to malloc and free for them cost 6 % of a run. A header in
// front of each block holds its class; class 0 is a block of any size, from malloc and back to
// free. The sanitizer build runs the same code: a block's bytes are poisoned while it is not
// given out, so a use after release is still caught (the poisoning does nothing in other builds).
constexpr std::size_t class_step = 16;
constexpr std::size_t small_classes = 8;
constexpr std::size_t slab_size = std::size_t{64} * 1024;  // kept for the rest of the run once taken

struct block_header {
    std::size_t size_class;   // 1 to small_classes, or 0 for a block that goes back to free
    block_header* next_free;  // while the block waits for reuse, the next one of its class
};

struct slab {
    slab* older;  // the slab taken before this one, so that every slab stays reachable
};

block_header* free_blocks[small_classes + 1];  // by class; index 0 unused
slab* slabs = nullptr;                         // the newest slab
char* slab_rest = nullptr;                     // the part of the newest slab not cut yet
std::size_t slab_room = 0;                     // its size

// A new block of a small class with its header, cut from the newest slab.
block_header* cut_block(std::size_t size_class) {
    std::size_t bytes = sizeof(block_header) + size_class * class_step;
    if (slab_room < bytes) {
        auto* fresh = static_cast<slab*>(std::malloc(slab_size));
        if (fresh == nullptr) {
            return nullptr;
        }
        fresh->older = slabs;
        slabs = fresh;
        slab_rest = reinterpret_cast<char*>(fresh) + sizeof(block_header);  // keeps blocks aligned
        slab_room = slab_size - sizeof(block_header);
        ASAN_POISON_MEMORY_REGION(slab_rest, slab_room);
    }
    auto* header = reinterpret_cast<block_header*>(slab_rest);
    slab_rest += bytes;
    slab_room -= bytes;
    ASAN_UNPOISON_MEMORY_REGION(header, sizeof(block_header));
    return header;
}

block_header* new_block(std::size_t size_class, std::size_t size) {
    if (size_class == 0) {
        return static_cast<block_header*>(std::malloc(sizeof(block_header) + size));
    }
    block_header* header = free_blocks[size_class];
    if (header != nullptr) {
        free_blocks[size_class] = header->next_free;
        return header;
    }
    return cut_block(size_class);
}

std::size_t size_class_of(std::size_t size) {
    if (size > small_classes * class_step) {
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
    block_header* header = new_block(size_class, size);
    if (header == nullptr) {
        return nullptr;
    }
    header->size_class = size_class;
    ++memory.outstanding;
    ASAN_UNPOISON_MEMORY_REGION(header + 1, size);  // the bytes asked for; the rest of the class stays poisoned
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
    ASAN_POISON_MEMORY_REGION(block, header->size_class * class_step);
    header->next_free = free_blocks[header->size_class];
    free_blocks[header->size_class] = header;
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
