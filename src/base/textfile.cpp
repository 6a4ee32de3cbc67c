#include "base/textfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/bytescan.h"
#include "base/messages.h"
#include "base/text.h"

namespace korven {

// ---------------------------------------------------------------- reading

namespace {

bool is_directory(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// Opens a file, never a directory: a directory given as a path is a path that cannot be opened.
int open_file(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && is_directory(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes sure at least one byte is waiting; false when the file has nothing more.
bool refill(text_reader& reader) {
    if (reader.next < reader.filled) {
        return true;
    }
    if (reader.exhausted || reader.fd < 0) {
        return false;
    }
    ssize_t got;
    do {
        got = ::read(reader.fd, reader.buffer, sizeof reader.buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        reader.exhausted = true;
        return false;
    }
    reader.next = 0;
    reader.filled = static_cast<std::size_t>(got);
    return true;
}

// Takes the next character of the text, carriage returns dropped; false at the end.
bool next_char(text_reader& reader, char& c) {
    for (;;) {
        if (!refill(reader)) {
            return false;
        }
        c = reader.buffer[reader.next++];
        if (c == end_of_file_mark) {
            reader.exhausted = true;
            reader.next = reader.filled;
            return false;
        }
        if (c != '\r') {
            return true;
        }
    }
}

// Copies the bytes at `from` into `to` up to the first one below 0x20, at most `length` of them,
// and returns how many it copied. The bytes the reader must act on (line feed, carriage return,
// 0x1A) are all below 0x20, so everything before such a byte is text to be taken as it stands.
// Bytes are tested and copied sixteen or thirty-two at a time; they are stored whole, and the bytes
// behind the run are overwritten later or left unused.
std::size_t copy_plain_run(char* to, const char* from, std::size_t length) {
    std::size_t run = 0;
    // Thirty-two bytes a round while they last: most lines then take the same number of rounds,
    // which keeps the end of the loop predictable.
    for (; run + 2 * scan_width <= length; run += 2 * scan_width) {
        std::memcpy(to + run, from + run, 2 * scan_width);
        std::uint32_t controls = control_mask(from + run) | control_mask(from + run + scan_width) << 16;
        if (controls != 0) {
            return run + static_cast<std::size_t>(std::countr_zero(controls));
        }
    }
    for (; run + scan_width <= length; run += scan_width) {
        std::memcpy(to + run, from + run, scan_width);
        if (unsigned controls = control_mask(from + run)) {
            return run + static_cast<std::size_t>(std::countr_zero(controls));
        }
    }
    for (; run < length && static_cast<unsigned char>(from[run]) >= 0x20; ++run) {
        to[run] = from[run];
    }
    return run;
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
    return true;
}

std::size_t read_piece(text_reader& reader, char* out, std::size_t capacity) {
    std::size_t count = 0;
    while (count + 1 < capacity && (reader.next < reader.filled || refill(reader))) {
        // Copy the text up to the next control byte in one go, as far as room and buffer allow;
        // then act on that byte alone.
        const char* from = reader.buffer + reader.next;
        std::size_t limit = std::min(reader.filled - reader.next, capacity - 1 - count);
        std::size_t run = copy_plain_run(out + count, from, limit);
        count += run;
        reader.next += run;
        if (run == limit) {
            continue;  // the piece is full, or the buffer is empty and is refilled
        }
        char c = reader.buffer[reader.next++];
        if (c == '\r' && reader.next < reader.filled && reader.buffer[reader.next] == '\n') {
            c = reader.buffer[reader.next++];  // the usual CR LF in one step: the CR is dropped
        }
        if (c == '\r') {
            continue;
        }
        if (c == end_of_file_mark) {
            reader.exhausted = true;
            reader.next = reader.filled;
            break;
        }
        out[count++] = c;
        if (c == '\n') {
            break;
        }
    }
    out[count] = '\0';
    return count;
}

bool read_line(text_reader& reader, std::string& line) {
    line.clear();
    char c;
    while (next_char(reader, c)) {
        line.push_back(c);
        if (c == '\n') {
            break;
        }
    }
    return !line.empty();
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
}

// ---------------------------------------------------------------- writing

namespace {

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

void put_bytes(text_writer& writer, const char* bytes, std::size_t length) {
    while (length > 0) {
        if (writer.used == sizeof writer.buffer) {
            flush_writer(writer);
        }
        std::size_t part = std::min(length, sizeof writer.buffer - writer.used);
        std::memcpy(writer.buffer + writer.used, bytes, part);
        writer.used += part;
        bytes += part;
        length -= part;
    }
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
    writer.fd = fd;
    writer.name = path;
    writer.used = 0;
    writer.failed = false;
    return true;
}

bool is_open(const text_writer& writer) { return writer.fd >= 0; }

void write_text(text_writer& writer, const char* bytes, std::size_t length) {
    if (!is_open(writer)) {
        return;
    }
    // Lines are short: nearly always a text fits the buffer whole, converted, in one pass.
    if (2 * length <= sizeof writer.buffer - writer.used) {
        put_converted(writer, bytes, length);
        return;
    }
    const char* end = bytes + length;
    while (bytes < end) {
        const auto* feed = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)));
        if (feed == nullptr) {
            put_bytes(writer, bytes, static_cast<std::size_t>(end - bytes));
            return;
        }
        put_bytes(writer, bytes, static_cast<std::size_t>(feed - bytes));
        put_bytes(writer, "\r\n", 2);
        bytes = feed + 1;
    }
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
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    va_start(arguments, format);
    std::vsnprintf(longer.data(), longer.size(), format, arguments);
    va_end(arguments);
    write_text(writer, longer.data(), static_cast<std::size_t>(length));
}

void close_writer(text_writer& writer) {
    if (!is_open(writer)) {
        return;
    }
    flush_writer(writer);
    if (::close(writer.fd) != 0) {
        writer.failed = true;
    }
    if (writer.failed) {
        print_error(msg::error_writing, writer.name);
    }
    writer.fd = -1;
    writer.used = 0;
    writer.failed = false;
}

}  // namespace korven
