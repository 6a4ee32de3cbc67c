#include "run/memory.h"

#include <cstdlib>

namespace korven {

namespace {

struct memory_state {
    long fail_at;            // number of the allocation that fails first, 0 for none
    failure_mode mode;       // whether failures stop after the first one
    long attempts;           // allocations asked for since the reset, failed ones included
    long failed;             // allocations refused on purpose
    long outstanding;        // blocks given out and not yet released
};

memory_state memory{};

bool injected_failure() {
    ++memory.attempts;
    bool fails = memory.mode == failure_mode::once ? memory.attempts == memory.fail_at
                                                   : memory.attempts >= memory.fail_at;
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
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++memory.outstanding;
    }
    return block;
}

void release_memory(void* block) {
    if (block != nullptr) {
        --memory.outstanding;
        std::free(block);
    }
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
