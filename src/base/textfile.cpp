#include "base/textfile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/messages.h"

namespace korven {

// ---------------------------------------------------------------- reading

int open_retrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

bool is_directory(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// Opens a file, never a directory: a directory given as a path is a path that cannot be opened.
int open_file(const char* path, int flags) {
    int fd = open_retrying(path, flags);
    if (fd >= 0 && is_directory(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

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

// Moves the bytes from `keep` on to the front of the buffer and reads more behind them; false
// when nothing more came. The data ends at a 0x1A: nothing behind it is ever read.
bool read_more(text_reader& reader, std::size_t keep) {
    if (reader.exhausted || reader.fd < 0) {
        return false;
    }
    std::memmove(reader.buffer, reader.buffer + keep, reader.filled - keep);
    reader.next -= keep;
    reader.filled -= keep;
    ssize_t got;
    do {
        got = ::read(reader.fd, reader.buffer + reader.filled, read_block_size - reader.filled);
    } while (got < 0 && errno == EINTR);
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

bool open_reader(text_reader& reader, const char* path) {
    int fd = open_file(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    reader.fd = fd;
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
    auto* feed = static_cast<char*>(std::memchr(start, '\n', std::min(left, window)));
    if (feed != nullptr) {
        auto raw = static_cast<std::size_t>(feed - start) + 1;
        const void* first_return = std::memchr(start, '\r', raw - 1);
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

bool identify_file(const text_reader& reader, dev_t& device, ino_t& inode) {
    struct stat status {};
    if (reader.fd < 0 || fstat(reader.fd, &status) != 0) {
        return false;
    }
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

void close_reader(text_reader& reader) {
    if (reader.fd >= 0) {
        ::close(reader.fd);
    }
    reader.fd = -1;
    reader.next = reader.filled = 0;
    reader.exhausted = true;
    reader.holding = false;
}

// ---------------------------------------------------------------- writing

namespace {

// A report is written into a temporary file beside it and renamed over it once complete, so that an
// interrupted or failed run leaves the previous report whole. The table of temporaries is fixed, so
// that a signal handler can remove them without touching the heap.
struct temporary_file {
    volatile sig_atomic_t in_use;      // the slot holds a temporary that is not renamed yet
    char path[temporary_path_size];    // the temporary
    char target[temporary_path_size];  // the file it replaces when complete
};

struct writer_state {
    temporary_file temporaries[temporary_slots];  // the temporaries of the writers open now
    unsigned long names_tried;                    // temporary names tried so far, each used once
    long incomplete;                              // files closed that were not written whole
    bool handlers_installed;                      // the signals below remove the temporaries
};

writer_state writers{};

// The signals that end the process, after which no temporary may be left behind.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

void remove_and_reraise(int signal_number) {
    remove_temporary_files();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// Leaves alone a signal that is ignored or already handled: the keyboard's handler removes the
// temporaries itself.
void install_removing_handlers() {
    if (writers.handlers_installed) {
        return;
    }
    for (int signal_number : ending_signals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction action {};
            action.sa_handler = remove_and_reraise;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_NODEFER;
            sigaction(signal_number, &action, nullptr);
        }
    }
    writers.handlers_installed = true;
}

int free_temporary_slot() {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot) {
        if (writers.temporaries[slot].in_use == 0) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

// A new temporary file in the folder of `target`, its path in the slot; -1 when none can be made.
int create_temporary(temporary_file& temporary, const char* target) {
    const char* slash = std::strrchr(target, '/');
    auto folder_length = static_cast<int>(slash - target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int length = std::snprintf(temporary.path, sizeof temporary.path, "%.*s/KORVEN-%ld-%lu.tmp", folder_length,
                                   target, static_cast<long>(getpid()), ++writers.names_tried);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary.path) {
            return -1;
        }
        // Marked in use before it exists, so that a signal arriving meanwhile removes it too.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        temporary.in_use = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int fd = open_retrying(temporary.path, O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0) {
            return fd;
        }
        temporary.in_use = 0;
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Renames a complete temporary over its target, or removes it; false when the target was not replaced.
bool finish_temporary(temporary_file& temporary, bool complete) {
    bool replaced = complete && std::rename(temporary.path, temporary.target) == 0;
    if (!replaced) {
        ::unlink(temporary.path);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary.in_use = 0;
    return replaced;
}

void write_all(text_writer& writer, const char* bytes, std::size_t length) {
    while (length > 0 && !writer.failed) {
        ssize_t put = ::write(writer.fd, bytes, length);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            writer.failed = true;
            return;
        }
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
}

void flush_writer(text_writer& writer) {
    write_all(writer, writer.buffer, writer.used);
    writer.used = 0;
}

// The text with CR LF for every line feed, straight into the buffer, which must have room for it
// even if every byte were a line feed.
void put_converted(text_writer& writer, const char* bytes, std::size_t length) {
    char* out = writer.buffer + writer.used;
    const char* end = bytes + length;
    while (bytes < end) {
        auto left = static_cast<std::size_t>(end - bytes);
        const auto* feed = static_cast<const char*>(std::memchr(bytes, '\n', left));
        std::size_t plain = feed == nullptr ? left : static_cast<std::size_t>(feed - bytes);
        std::memcpy(out, bytes, plain);
        out += plain;
        bytes += plain;
        if (feed != nullptr) {
            *out++ = '\r';
            *out++ = '\n';
            ++bytes;
        }
    }
    writer.used = static_cast<std::size_t>(out - writer.buffer);
}

}  // namespace

bool open_writer(text_writer& writer, const char* path) {
    int fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        return false;
    }
    attach_writer(writer, fd, path);
    return true;
}

void attach_writer(text_writer& writer, int fd, const char* name) {
    writer.fd = fd;
    writer.name = name;
    writer.used = 0;
    writer.failed = false;
    writer.temporary = -1;
}

bool open_replacing_writer(text_writer& writer, const char* target, const char* name, const struct stat* existing) {
    int slot = free_temporary_slot();
    if (slot < 0 || std::strchr(target, '/') == nullptr || std::strlen(target) >= temporary_path_size) {
        return false;
    }
    temporary_file& temporary = writers.temporaries[slot];
    install_removing_handlers();
    int fd = create_temporary(temporary, target);
    if (fd < 0) {
        return false;
    }
    // The report keeps the owner and the permission bits of the file it replaces; where it cannot,
    // it is not replaced this way.
    if (existing != nullptr &&
        (fchown(fd, existing->st_uid, existing->st_gid) != 0 || fchmod(fd, existing->st_mode & 07777) != 0)) {
        ::close(fd);
        finish_temporary(temporary, false);
        return false;
    }
    std::strcpy(temporary.target, target);
    attach_writer(writer, fd, name);
    writer.temporary = slot;
    return true;
}

bool is_open(const text_writer& writer) { return writer.fd >= 0; }

void write_text(text_writer& writer, const char* bytes, std::size_t length) {
    if (!is_open(writer)) {
        return;
    }
    // Converted, a text takes at most twice its length: it goes into the buffer in parts that
    // fit, nearly always in one.
    while (length > 0) {
        std::size_t part = std::min(length, sizeof writer.buffer / 2);
        if (2 * part > sizeof writer.buffer - writer.used) {
            flush_writer(writer);
        }
        put_converted(writer, bytes, part);
        bytes += part;
        length -= part;
    }
}

void write_as_stored(text_writer& writer, const char* bytes, std::size_t length) {
    if (!is_open(writer)) {
        return;
    }
    if (length > sizeof writer.buffer - writer.used) {
        flush_writer(writer);
        if (length > sizeof writer.buffer) {
            write_all(writer, bytes, length);
            return;
        }
    }
    std::memcpy(writer.buffer + writer.used, bytes, length);
    writer.used += length;
}

void write_format(text_writer& writer, const char* format, ...) {
    if (!is_open(writer)) {
        return;
    }
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof line) {
        write_text(writer, line, static_cast<std::size_t>(length));
        return;
    }
    // Through the allocation seam: memory that runs out costs the file its completeness, never the run.
    auto size = static_cast<std::size_t>(length) + 1;
    auto* longer = static_cast<char*>(allocate_memory(size));
    if (longer == nullptr) {
        writer.failed = true;
        return;
    }
    va_start(arguments, format);
    std::vsnprintf(longer, size, format, arguments);
    va_end(arguments);
    write_text(writer, longer, static_cast<std::size_t>(length));
    release_memory(longer);
}

bool close_writer(text_writer& writer) {
    if (!is_open(writer)) {
        return true;
    }
    flush_writer(writer);
    if (::close(writer.fd) != 0) {
        writer.failed = true;
    }
    bool abandoned = writer.temporary >= 0 && writers.temporaries[writer.temporary].in_use == 0;
    if (writer.temporary >= 0 && !abandoned &&
        !finish_temporary(writers.temporaries[writer.temporary], !writer.failed)) {
        writer.failed = true;
    }
    bool whole = !writer.failed && !abandoned;
    if (!whole && !abandoned) {
        print_error(msg::error_writing, writer.name);
        ++writers.incomplete;
    }
    writer.fd = -1;
    writer.used = 0;
    writer.failed = false;
    writer.temporary = -1;
    return whole;
}

void remove_temporary_files() {
    for (temporary_file& temporary : writers.temporaries) {
        if (temporary.in_use != 0) {
            ::unlink(temporary.path);
        }
    }
}

void abandon_temporary_files() {
    remove_temporary_files();
    for (temporary_file& temporary : writers.temporaries) {
        temporary.in_use = 0;
    }
}

long files_not_written_whole() { return writers.incomplete; }

void reset_writer_state() {
    abandon_temporary_files();
    writers.incomplete = 0;
}

}  // namespace korven
