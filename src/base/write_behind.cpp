#include "base/write_behind.h"

#include <cstring>

#include "base/block_worker.h"
#include "base/text_writer.h"

namespace korven {

namespace {

// The system's copying of a report's bytes into a file in memory costs about 0.5 s a GB, which the
// run's own thread no longer waits for: the split of the 1 GB log took 3.21 s written by the run
// itself, 2.65-2.83 s with this thread (cat 0.62 s). A few blocks in flight are enough: the thread
// writes far faster than a run makes its reports.
void write_block(void* tag, const char* bytes, std::size_t length) {
    text_writer& writer = *static_cast<text_writer*>(tag);
    if (!writer.failed_behind && !write_every_byte(writer.fd, bytes, length)) {
        writer.failed_behind = true;
    }
}

block_worker behind{write_block};

}  // namespace

bool write_behind(text_writer& writer, const char* bytes, std::size_t length) {
    while (length > 0) {
        char* block = claim_block(behind);
        if (block == nullptr) {
            return false;
        }
        std::size_t part = length < worker_block_size ? length : worker_block_size;
        std::memcpy(block, bytes, part);
        hand_over(behind, &writer, part);
        bytes += part;
        length -= part;
    }
    return true;
}

void finish_writes_behind() { end_worker(behind); }

}  // namespace korven
