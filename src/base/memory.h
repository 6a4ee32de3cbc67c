// The one door through which the program allocates memory for its own records.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace korven {

/// Room for `size` bytes, or nullptr when memory is exhausted (or a test made this allocation fail).
void* allocate_memory(std::size_t size);
/// Gives back what allocate_memory gave; nullptr is allowed and does nothing.
void release_memory(void* block);

/// An allocator for the standard containers that hold the program's records: every block comes
/// from allocate_memory. When it gives none, std::bad_alloc is thrown, and the container's owner
/// catches it where it inserts: no exception leaves the program's own functions.
template <typename record>
struct record_allocator {
    using value_type = record;

    record_allocator() = default;
    template <typename other>
    explicit record_allocator(const record_allocator<other>& /*unused*/) noexcept {}

    record* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(record)) {
            throw std::bad_array_new_length();
        }
        void* block = allocate_memory(count * sizeof(record));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<record*>(block);
    }
    void deallocate(record* block, std::size_t /*count*/) noexcept { release_memory(block); }

    friend bool operator==(const record_allocator& /*a*/, const record_allocator& /*b*/) { return true; }
};

/// Makes a state of the program as new, in its place. Assigning a fresh one would build it on the stack
/// first: for a state that holds a writer's buffer, tens of kilobytes of frame, which the stack probes
/// of a hardened build touch page by page on every call of the function that holds the assignment.
template <typename state>
void renew(state& old) {
    std::destroy_at(&old);
    std::construct_at(&old);
}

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
