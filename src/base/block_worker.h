// A thread that takes blocks of bytes in the order they are handed over and does one piece of work on
// each, while the run's own thread goes on. The blocks are few and of one size; a producer that finds
// every block in flight waits for one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "base/platform.h"

namespace korven {

/// Blocks waiting or being worked on at once, and the size of each.
inline constexpr std::size_t blocks_in_flight = 4;
inline constexpr std::size_t worker_block_size = std::size_t{1} << 16;

/// One worker: its thread, its blocks and what it does with each (`work`, given the tag it was handed
/// with). A worker of static storage starts its thread at the first block claimed.
struct block_worker {
    using work_function = void (*)(void* tag, const char* bytes, std::size_t length);
    explicit block_worker(work_function on_block) noexcept : work(on_block) {}
    ~block_worker();

    struct job {
        void* tag;
        std::size_t length;
    };
    work_function work;
    std::mutex lock;
    std::condition_variable changed;
    program_thread thread{};
    char* blocks = nullptr;  // blocks_in_flight blocks of worker_block_size bytes
    job queue[blocks_in_flight]{};
    std::size_t first = 0;  // the block worked on next
    std::size_t count = 0;  // blocks handed over and not yet done
    bool claimed = false;   // the block after them is being filled
    bool stopping = false;
    bool no_thread = false;  // none could be had: the callers do the work themselves until end_worker
};

/// The block to fill next, once one is free, claimed until hand_over; nullptr when no thread can be had,
/// and then nothing is in flight. Producers on several threads take turns.
char* claim_block(block_worker& worker);
/// Hands the claimed block over with its first `length` bytes filled.
void hand_over(block_worker& worker, void* tag, std::size_t length);
/// Waits until every block handed over is done; the thread goes on.
void wait_for_blocks(block_worker& worker);
/// Waits until every block handed over is done, ends the thread and gives its blocks back.
void end_worker(block_worker& worker);
/// For tests: while refused, no worker starts a thread, as where none can be had.
void refuse_threads(bool refused);

}  // namespace korven
