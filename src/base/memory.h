// The one door through which the program allocates memory for its own records.
#pragma once

#include <cstddef>

namespace korven {

/// Room for `size` bytes, or nullptr when memory is exhausted (or a test made this allocation fail).
void* allocate_memory(std::size_t size);
/// Gives back what allocate_memory gave; nullptr is allowed and does nothing.
void release_memory(void* block);

/// How a test makes allocations fail: the Nth allocation from the arming on (counted from 1).
enum class failure_mode {
    once,         ///< only the Nth allocation fails
    from_then_on  ///< the Nth and every later allocation fail
};

/// Arms the failure of the Nth allocation; N = 0 disarms.
void fail_allocation(long nth, failure_mode mode);
/// Allocations that were made to fail since the last reset_memory_state.
long allocations_failed();
/// Blocks given out and not yet released.
long blocks_outstanding();
/// Disarms any failure and zeroes the failure counters; blocks still given out stay counted.
void reset_memory_state();

}  // namespace korven
