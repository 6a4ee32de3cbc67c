/*
 * Passes filled blocks from producers to one background thread through a ring of slots. A producer
 * claims a slot, fills it without the lock and hands it over; the thread works through the slots
 * in order. One mutex guards the ring's indices and flags, and one condition variable wakes both
 * sides.
 */
#include "base/block_worker.h"

#include <cstdlib>

namespace korven {

namespace {

bool threads_refused = false;  // a test's

// The thread's loop: each block in turn, until told to stop with nothing left.
void work_on_blocks(block_worker& worker) {
    std::unique_lock<std::mutex> held(worker.lock);
    for (;;) {
        worker.changed.wait(held, [&] { return worker.count > 0 || worker.stopping; });
        if (worker.count == 0) {
            return;
        }
        block_worker::job job = worker.queue[worker.first];
        const char* bytes = worker.blocks + worker.first * worker_block_size;
        // Producers can claim and hand over during the work. The block stays in `count` until the
        // work returns, so its slot is not refilled too early.
        held.unlock();
        worker.work(job.tag, bytes, job.length);
        held.lock();
        worker.first = (worker.first + 1) % blocks_in_flight;
        --worker.count;
        worker.changed.notify_all();
    }
}

// Starts the thread, with the lock held.
bool thread_started(block_worker& worker) {
    if (worker.thread.running || worker.no_thread) {
        return !worker.no_thread;
    }
    if (worker.blocks == nullptr) {
        worker.blocks = static_cast<char*>(std::malloc(blocks_in_flight * worker_block_size));
    }
    worker.no_thread =
        threads_refused || worker.blocks == nullptr ||
        !start_thread(
            worker.thread, [](void* started) { work_on_blocks(*static_cast<block_worker*>(started)); }, &worker);
    return !worker.no_thread;
}

}  // namespace

void refuse_threads(bool refused) { threads_refused = refused; }

block_worker::~block_worker() { end_worker(*this); }

char* claim_block(block_worker& worker) {
    std::unique_lock<std::mutex> held(worker.lock);
    if (!thread_started(worker)) {
        return nullptr;
    }
    // One claim at a time: `count` grows only in hand_over, so a second claim before it would get
    // the same block.
    worker.changed.wait(held, [&] { return worker.count < blocks_in_flight && !worker.claimed; });
    worker.claimed = true;
    // With first 3 and count 2, slot (3 + 2) % 4 = 1, at byte 65536.
    return worker.blocks + (worker.first + worker.count) % blocks_in_flight * worker_block_size;
}

void hand_over(block_worker& worker, void* tag, std::size_t length) {
    {
        std::lock_guard<std::mutex> held(worker.lock);
        // Still the claimed slot: a block finished meanwhile raises `first` and lowers `count`,
        // leaving their sum the same modulo the ring.
        worker.queue[(worker.first + worker.count) % blocks_in_flight] = {tag, length};
        ++worker.count;
        worker.claimed = false;
    }
    worker.changed.notify_all();
}

void wait_for_blocks(block_worker& worker) {
    std::unique_lock<std::mutex> held(worker.lock);
    worker.changed.wait(held, [&] { return worker.count == 0; });
}

void end_worker(block_worker& worker) {
    if (worker.thread.running) {
        {
            std::lock_guard<std::mutex> held(worker.lock);
            worker.stopping = true;
        }
        worker.changed.notify_all();
        // Joined without the lock, which the thread needs to finish its blocks.
        join_thread(worker.thread);
    }
    std::lock_guard<std::mutex> held(worker.lock);
    worker.stopping = false;
    worker.no_thread = false;
    std::free(worker.blocks);
    worker.blocks = nullptr;
}

}  // namespace korven
