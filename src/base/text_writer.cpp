#include "base/text_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/losses.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report_files.h"
#include "base/text_reader.h"
#include "base/write_behind.h"

namespace korven {

namespace {

// Writes that a test makes fail.
struct write_failure_state {
    long countdown;     // writes left before the one that fails; 0 when disarmed
    int error;          // the errno it fails with
    bool from_then_on;  // every later write fails too
    long failed;        // writes made to fail
};

write_failure_state write_failure{};

bool this_write_fails() {
    if (write_failure.countdown == 0) {
        return false;
    }
    if (write_failure.countdown > 1) {
        --write_failure.countdown;
        return false;
    }
    if (!write_failure.from_then_on) {
        write_failure.countdown = 0;
    }
    ++write_failure.failed;
    return true;
}

// A report's temporary is written by the writing thread; a file that others may read as it grows
// (the standard output, one written straight into) by the run itself, in its order.
void write_all(text_writer& writer, const char* bytes, std::size_t length) {
    if (writer.failed) {
        return;
    }
    if (writer.temporary >= 0 && write_behind(writer, bytes, length)) {
        return;
    }
    if (!write_every_byte(writer.fd, bytes, length)) {
        writer.failed = true;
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

// Defined here, out of the callers' sight, so that no compiler makes it a constant stored whole.
text_writer::text_writer() noexcept = default;

void attach_writer(text_writer& writer, int fd, const char* name) {
    writer.fd = fd;
    writer.name = name;
    writer.used = 0;
    writer.failed = false;
    writer.temporary = -1;
    writer.shows = 0;
    writer.on_standard_output = false;
    writer.failed_behind = false;
}

long write_some(int fd, const char* bytes, std::size_t length) {
    if (this_write_fails()) {
        errno = write_failure.error;
        return -1;
    }
    ssize_t put;
    do {
        put = ::write(fd, bytes, length);
    } while (put < 0 && errno == EINTR);
    return put;
}

bool write_every_byte(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        long put = write_some(fd, bytes, length);
        if (put <= 0) {
            return false;
        }
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

void fail_write(long nth, int error, bool from_then_on) { write_failure = {nth, error, from_then_on, 0}; }

long writes_failed() { return write_failure.failed; }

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
    finish_writes_behind();
    writer.failed |= writer.failed_behind;
    if (lost_any(writer.shows)) {
        writer.failed = true;
    }
    // A report's temporary is handed over to take the target's place at the end of the run; only a
    // file written straight into, or a temporary already abandoned, is closed here.
    bool abandoned = writer.temporary >= 0 && temporary_abandoned(writer.temporary);
    if (writer.temporary < 0 || abandoned) {
        if (::close(writer.fd) != 0) {
            writer.failed = true;
        }
    } else if (!finish_temporary(writer.temporary, !writer.failed)) {
        writer.failed = true;
    }
    bool whole = !writer.failed && !abandoned;
    if (!whole && !abandoned) {
        print_error(msg::error_writing, writer.name);
        note_loss(lost_report);
    }
    attach_writer(writer, -1, nullptr);
    return whole;
}

void mark_incomplete(text_writer& writer) {
    if (is_open(writer)) {
        writer.failed = true;
    }
}

void shows_what_may_be_lost(text_writer& writer, unsigned losses) { writer.shows |= losses; }

}  // namespace korven
