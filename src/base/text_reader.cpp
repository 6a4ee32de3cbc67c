#include "base/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if KORVEN_ZLIB
#include <zlib.h>
#endif

#include "base/block_worker.h"
#include "base/platform.h"

namespace korven {

namespace {

bool is_directory(int fd) {
    file_status status{};
    return status_of_open_file(fd, status) && status.kind == file_kind::directory;
}

}  // namespace

int open_file(const char* path, int flags) {
    int fd = open_retrying(path, flags);
    if (fd >= 0 && is_directory(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Puts back the byte of the next piece that the last piece's terminator stood on.
void put_back_held_byte(text_reader& reader) {
    if (reader.holding) {
        reader.buffer[reader.held] = reader.held_byte;
        reader.holding = false;
    }
}

// Ends a piece with a NUL at `at`; a byte not handed out yet is held until the next read.
void terminate_at(text_reader& reader, std::size_t at) {
    if (at == reader.next) {
        reader.held = at;
        reader.held_byte = reader.buffer[at];
        reader.holding = true;
    }
    reader.buffer[at] = '\0';
}

// At most `room` bytes of the file into `into`; 0 at its end, -1 on an error.
long read_bytes(text_reader& reader, char* into, std::size_t room) {
#if KORVEN_ZLIB
    // zlib hands a file that is no gzip data on as it lies, read straight into the buffer.
    return gzread(static_cast<gzFile>(reader.gzip), into, static_cast<unsigned>(room));
#else
    ssize_t got;
    do {
        got = ::read(reader.fd, into, room);
    } while (got < 0 && errno == EINTR);
    return got;
#endif
}

// The block that is not handed out from, where the reader reads ahead.
char* other_block(text_reader& reader) {
    return reader.blocks[reader.buffer < reader.blocks[1] ? 1 : 0] + carried_room;
}

// Reading a log held in memory is the system's copying of its bytes, which the pass no longer waits
// for: on the 1 GB log, four cores, the default run 2.32 s reading itself, 2.19 s with this thread;
// the split 2.86 s and 2.77 s (best of five, interleaved).
void read_block_ahead(void* tag, const char* /*bytes*/, std::size_t /*length*/) {
    auto& reader = *static_cast<text_reader*>(tag);
    reader.ahead_got = read_bytes(reader, other_block(reader), read_block_size);
}

block_worker reading_ahead{read_block_ahead};

void start_reading_ahead(text_reader& reader) {
    if (reader.reads_ahead && !reader.exhausted && claim_block(reading_ahead) != nullptr) {
        reader.ahead_pending = true;
        hand_over(reading_ahead, &reader, 0);
    }
}

// Kept bytes longer than the room in front of the block read ahead: the file goes back to where the
// block was read from, and the reader reads no more ahead (a file that cannot go back ends there).
void stop_reading_ahead(text_reader& reader) {
    end_worker(reading_ahead);
    reader.reads_ahead = false;
#if KORVEN_ZLIB
    bool back = gzseek(static_cast<gzFile>(reader.gzip), -reader.ahead_got, SEEK_CUR) >= 0;
#else
    bool back = ::lseek(reader.fd, -reader.ahead_got, SEEK_CUR) >= 0;
#endif
    reader.exhausted = !back;
}

// Waits for the block read ahead. When it holds bytes and the `kept` bytes from `keep` fit in the room
// in front of it, they are copied there and it becomes the block handed out: true. Else the reader reads
// as without it.
bool take_block_read_ahead(text_reader& reader, std::size_t keep, std::size_t kept) {
    wait_for_blocks(reading_ahead);
    reader.ahead_pending = false;
    if (reader.ahead_got > 0 && kept > carried_room) {
        stop_reading_ahead(reader);
    }
    if (reader.ahead_got <= 0 || kept > carried_room) {
        return false;
    }
    char* fresh = other_block(reader);
    std::memcpy(fresh - kept, reader.buffer + keep, kept);
    reader.buffer = fresh - kept;
    return true;
}

// Moves the bytes from `keep` on to the front of the buffer and reads more behind them; false
// when nothing more came. The data ends at a 0x1A: nothing behind it is ever read.
bool read_more(text_reader& reader, std::size_t keep) {
    if (reader.exhausted || reader.fd < 0) {
        return false;
    }
    std::size_t kept = reader.filled - keep;
    long got;
    if (reader.ahead_pending && take_block_read_ahead(reader, keep, kept)) {
        got = reader.ahead_got;
    } else {
        std::memmove(reader.buffer, reader.buffer + keep, kept);
        got = reader.exhausted ? -1 : read_bytes(reader, reader.buffer + kept, read_block_size - kept);
    }
    reader.next -= keep;
    reader.filled = kept;
    if (got <= 0) {
        reader.exhausted = true;
        return false;
    }
    char* fresh = reader.buffer + reader.filled;
    const auto* mark = static_cast<const char*>(std::memchr(fresh, end_of_file_mark, static_cast<std::size_t>(got)));
    if (mark != nullptr) {
        reader.exhausted = true;
        got = mark - fresh;
    }
    reader.filled += static_cast<std::size_t>(got);
    start_reading_ahead(reader);
    return got > 0;
}

// A piece byte by byte, for what the quick path leaves: a carriage return that is not part of a
// CR LF, a line longer than a piece, the last bytes of the file. The piece is built in place over
// the bytes it was read from, which it never overtakes, as carriage returns only drop out.
bool piece_byte_by_byte(text_reader& reader, std::size_t longest, text_piece& piece) {
    std::size_t begin = reader.next;
    std::size_t length = 0;
    while (length < longest) {
        if (reader.next == reader.filled) {
            reader.next = reader.filled = begin + length;  // the dropped bytes go
            bool more = read_more(reader, begin);
            begin = reader.next - length;
            if (!more) {
                break;
            }
            continue;
        }
        char c = reader.buffer[reader.next++];
        if (c == '\r') {
            continue;
        }
        reader.buffer[begin + length++] = c;
        if (c == '\n') {
            break;
        }
    }
    if (length == 0) {
        return false;
    }
    terminate_at(reader, begin + length);
    piece = {reader.buffer + begin, length};
    return true;
}

}  // namespace

line_end find_line_end_portable(const char* bytes, std::size_t length) {
    const auto* feed = static_cast<const char*>(std::memchr(bytes, '\n', length));
    if (feed == nullptr) {
        return {nullptr, nullptr};
    }
    return {feed, static_cast<const char*>(std::memchr(bytes, '\r', static_cast<std::size_t>(feed - bytes)))};
}

#if defined(__SSE2__)
// Sixteen bytes at a time, looking for a line feed and a carriage return at once: a line of the log
// is a few dozen bytes, and two calls of memchr per line cost more than the search itself (the
// default run on a 1 GB log: 2.92 s with memchr, 2.76 s with this, medians of five). A carriage return that is not
// the line's last byte is rare; the line feed is then found behind it.
line_end find_line_end(const char* bytes, std::size_t length) {
    const __m128i feeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    std::size_t at = 0;
    for (; at + 16 <= length; at += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, feeds), _mm_cmpeq_epi8(block, returns))));
        if (hits != 0) {
            at += static_cast<std::size_t>(__builtin_ctz(hits));
            break;
        }
    }
    for (; at < length && bytes[at] != '\n' && bytes[at] != '\r'; ++at) {
    }
    if (at == length) {
        return {nullptr, nullptr};
    }
    if (bytes[at] == '\n') {
        return {bytes + at, nullptr};
    }
    if (at + 1 < length && bytes[at + 1] == '\n') {
        return {bytes + at + 1, bytes + at};  // CR LF, the log's own line end
    }
    const auto* feed = static_cast<const char*>(std::memchr(bytes + at + 1, '\n', length - at - 1));
    return {feed, feed != nullptr ? bytes + at : nullptr};
}
#else
line_end find_line_end(const char* bytes, std::size_t length) { return find_line_end_portable(bytes, length); }
#endif

// Defined here, out of the callers' sight, so that no compiler makes it a constant stored whole.
text_reader::text_reader() noexcept = default;

bool open_reader(text_reader& reader, const char* path) {
    int fd = path != nullptr ? open_file(path, O_RDONLY) : ::dup(STDIN_FILENO);
    if (fd < 0) {
        return false;
    }
#if KORVEN_ZLIB
    // zlib reads through the descriptor, which stays open, and the reader's to look at, until gzclose.
    reader.gzip = gzdopen(fd, "rb");
    if (reader.gzip == nullptr) {
        ::close(fd);
        return false;
    }
    gzbuffer(static_cast<gzFile>(reader.gzip), 1 << 16);
#endif
    reader.fd = fd;
    reader.name = path;
    reader.buffer = reader.blocks[0] + carried_room;
    reader.reads_ahead = false;
    reader.ahead_pending = false;
    reader.next = 0;
    reader.filled = 0;
    reader.exhausted = false;
    reader.holding = false;
    return true;
}

bool next_piece(text_reader& reader, std::size_t longest, text_piece& piece) {
    put_back_held_byte(reader);
    // The quick path: a line that ends in LF or CR LF within the raw bytes one piece can take.
    std::size_t window = longest + 1;
    while (reader.filled - reader.next < window && read_more(reader, reader.next)) {
    }
    char* start = reader.buffer + reader.next;
    std::size_t left = reader.filled - reader.next;
    line_end end = find_line_end(start, std::min(left, window));
    if (end.feed != nullptr) {
        char* feed = start + (end.feed - start);
        auto raw = static_cast<std::size_t>(feed - start) + 1;
        const char* first_return = end.first_return;
        if (first_return == nullptr && raw <= longest) {
            reader.next += raw;
            terminate_at(reader, reader.next);
            piece = {start, raw};
            return true;
        }
        if (first_return == feed - 1) {
            feed[-1] = '\n';  // the CR of CR LF is dropped: the line feed moves onto it
            feed[0] = '\0';
            reader.next += raw;
            piece = {start, raw - 1};
            return true;
        }
    }
    return piece_byte_by_byte(reader, longest, piece);
}

std::size_t read_piece(text_reader& reader, char* out, std::size_t capacity) {
    text_piece piece{};
    if (!next_piece(reader, capacity - 1, piece)) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, piece.text, piece.length + 1);
    return piece.length;
}

void read_ahead(text_reader& reader) {
    file_status status{};
    reader.reads_ahead = reader.fd >= 0 && status_of_open_file(reader.fd, status) && status.kind == file_kind::regular;
}

void close_reader(text_reader& reader) {
    if (reader.reads_ahead) {  // the thread is this reader's
        end_worker(reading_ahead);
        reader.reads_ahead = false;
        reader.ahead_pending = false;
    }
#if KORVEN_ZLIB
    if (reader.gzip != nullptr) {
        gzclose(static_cast<gzFile>(reader.gzip));  // closes the descriptor too
        reader.gzip = nullptr;
        reader.fd = -1;
    }
#endif
    if (reader.fd >= 0) {
        ::close(reader.fd);
    }
    reader.fd = -1;
    reader.next = reader.filled = 0;
    reader.exhausted = true;
    reader.holding = false;
}

}  // namespace korven
