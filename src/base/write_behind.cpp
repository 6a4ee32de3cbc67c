#include "base/write_behind.h"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include "base/text_writer.h"

namespace korven {

namespace {

// The system's copying of a report's bytes into a file in memory costs about 0.5 s a GB, which the
// run's own thread no longer waits for: the split of the 1 GB log took 3.21 s written by the run
// itself, 2.65-2.83 s with this thread (cat 0.62 s). A few blocks in flight are enough: the thread
// writes far faster than a run makes its reports.
constexpr std::size_t blocks_in_flight = 4;

struct queued_write {
    text_writer* writer;
    std::size_t length;
};

struct write_behind_state {
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    char* blocks = nullptr;  // blocks_in_flight blocks of text_buffer_size bytes
    queued_write queue[blocks_in_flight]{};
    std::size_t first = 0;  // the block written next
    std::size_t count = 0;  // blocks waiting or being written
    bool stopping = false;

    ~write_behind_state() { finish_writes_behind(); }
};

write_behind_state behind{};

// The thread's loop: each block in turn, until told to stop with nothing left.
void write_blocks() {
    std::unique_lock<std::mutex> held(behind.lock);
    for (;;) {
        behind.changed.wait(held, [] { return behind.count > 0 || behind.stopping; });
        if (behind.count == 0) {
            return;
        }
        queued_write job = behind.queue[behind.first];
        const char* bytes = behind.blocks + behind.first * text_buffer_size;
        held.unlock();
        text_writer& writer = *job.writer;
        if (!writer.failed_behind && !write_every_byte(writer.fd, bytes, job.length)) {
            writer.failed_behind = true;
        }
        held.lock();
        behind.first = (behind.first + 1) % blocks_in_flight;
        --behind.count;
        behind.changed.notify_all();
    }
}

// Starts the thread with every signal blocked: the ending signals reach the run's own thread, which
// holds them while the reports take their places.
bool thread_started() {
    if (behind.thread.joinable()) {
        return true;
    }
    if (behind.blocks == nullptr) {
        behind.blocks = static_cast<char*>(std::malloc(blocks_in_flight * text_buffer_size));
        if (behind.blocks == nullptr) {
            return false;
        }
    }
#if !defined(_WIN32)
    sigset_t every_signal;
    sigset_t before;
    sigfillset(&every_signal);
    pthread_sigmask(SIG_SETMASK, &every_signal, &before);
#endif
    bool started = true;
    try {
        behind.thread = std::thread(write_blocks);
    } catch (const std::system_error&) {
        started = false;  // no thread to be had: the run writes its reports itself
    } catch (const std::bad_alloc&) {
        started = false;
    }
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    return started;
}

}  // namespace

bool write_behind(text_writer& writer, const char* bytes, std::size_t length) {
    if (!thread_started()) {
        return false;
    }
    while (length > 0) {
        std::size_t part = length < text_buffer_size ? length : text_buffer_size;
        std::unique_lock<std::mutex> held(behind.lock);
        behind.changed.wait(held, [] { return behind.count < blocks_in_flight; });
        std::size_t slot = (behind.first + behind.count) % blocks_in_flight;
        std::memcpy(behind.blocks + slot * text_buffer_size, bytes, part);
        behind.queue[slot] = {&writer, part};
        ++behind.count;
        behind.changed.notify_all();
        bytes += part;
        length -= part;
    }
    return true;
}

void finish_writes_behind() {
    if (behind.thread.joinable()) {
        {
            std::lock_guard<std::mutex> held(behind.lock);
            behind.stopping = true;
        }
        behind.changed.notify_all();
        behind.thread.join();
        behind.stopping = false;
    }
    std::free(behind.blocks);
    behind.blocks = nullptr;
}

}  // namespace korven
