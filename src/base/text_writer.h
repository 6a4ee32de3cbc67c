// Text files written as the program has always written them, on every platform: a carriage
// return before every line feed.
#pragma once

#include <cstddef>

namespace korven {

inline constexpr std::size_t text_buffer_size = 1 << 16;

/// A file open for writing as text; fd is -1 while nothing is open.
struct text_writer {
    /// Nothing open. Made by code, as a reader is, so that a writer of static storage lies in .bss.
    text_writer() noexcept;

    int fd = -1;                      // the open file, or -1
    const char* name = nullptr;       // the name it was opened under, for the error message
    char buffer[text_buffer_size];    // bytes waiting to be written
    std::size_t used = 0;             // number of bytes waiting in buffer
    bool failed = false;              // a write failed: the file is incomplete
    int temporary = -1;               // slot of the report temporary the writer fills, or -1
    unsigned shows = 0;               // the losses (loss_kind) that leave what the file shows incomplete
    bool on_standard_output = false;  // it writes through the program's own standard output
    bool failed_behind = false;       // a write by the writing thread failed (read once it has ended)
};

/// Creates or empties a file (not a directory) for writing; false when it cannot.
bool open_writer(text_writer& writer, const char* path);
/// Writes straight into a descriptor opened for writing, which the writer then owns.
void attach_writer(text_writer& writer, int fd, const char* name);
bool is_open(const text_writer& writer);
/// Writes `length` bytes; does nothing on a writer that is not open.
void write_text(text_writer& writer, const char* bytes, std::size_t length);
/// Writes bytes that are already as the file holds them (each line feed behind its carriage return),
/// unchanged; does nothing on a writer that is not open.
void write_as_stored(text_writer& writer, const char* bytes, std::size_t length);
/// Writes a printf-formatted text; does nothing on a writer that is not open.
void write_format(text_writer& writer, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Marks an open writer's file as incomplete, for a report that lost part of its contents (memory ran
/// out): closing it then drops its temporary, with the error message, and the previous report stays.
void mark_incomplete(text_writer& writer);
/// Makes the file incomplete when the run loses any of `losses` (loss_kind values or'ed together)
/// before it is closed: a report says so of the facts it shows (the costs, the transfers).
void shows_what_may_be_lost(text_writer& writer, unsigned losses);
/// Writes what is pending and closes; a report's temporary is finished, to take its target's place when
/// the run commits its reports. False, after the error message and with a lost report noted, when the
/// file is incomplete: any write or the close failed, it was marked incomplete, or the run lost what it
/// shows (a temporary is then removed).
bool close_writer(text_writer& writer);

/// write(2) of what fits, tried again while a signal interrupts it; how a test makes writes fail too.
long write_some(int fd, const char* bytes, std::size_t length);
/// Every byte written, or false once a write fails.
bool write_every_byte(int fd, const char* bytes, std::size_t length);
/// Makes the Nth write(2) from now on fail with `error` (ENOSPC, EIO), and every later one when
/// `from_then_on`; N = 0 disarms, and zeroes the count of writes failed. For tests.
void fail_write(long nth, int error, bool from_then_on);
/// Writes that were made to fail since fail_write armed them.
long writes_failed();

}  // namespace korven
