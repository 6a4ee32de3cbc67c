// Text files as the program has always read and written them, on every platform:
// reading drops every carriage return and stops at the byte 0x1A; writing puts a
// carriage return before every line feed.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace korven {

inline constexpr std::size_t text_buffer_size = 1 << 16;
inline constexpr char end_of_file_mark = 0x1A;

/// A file open for reading as text; fd is -1 while nothing is open.
struct text_reader {
    int fd = -1;                    // the open file, or -1
    char buffer[text_buffer_size];  // bytes read from the file and not yet handed out
    std::size_t next = 0;           // position of the first byte not handed out
    std::size_t filled = 0;         // number of valid bytes in buffer
    bool exhausted = false;         // end of file, 0x1A or a read error met: nothing more comes
};

/// A file open for writing as text; fd is -1 while nothing is open.
struct text_writer {
    int fd = -1;                    // the open file, or -1
    const char* name = nullptr;     // the name it was opened under, for the error message
    char buffer[text_buffer_size];  // bytes waiting to be written
    std::size_t used = 0;           // number of bytes waiting in buffer
    bool failed = false;            // a write failed: the file is incomplete
};

/// Opens an existing file (not a directory) for reading; false when it cannot.
bool open_reader(text_reader& reader, const char* path);
/// Reads like fgets into a buffer of `capacity` bytes: at most capacity - 1 characters, up to and
/// including a line feed, then a terminator. Returns the number of characters, 0 at the end.
std::size_t read_piece(text_reader& reader, char* out, std::size_t capacity);
/// Reads one whole line of any length, its line feed included; false at the end.
bool read_line(text_reader& reader, std::string& line);
/// Device and inode of the open file; false when they cannot be had.
bool identify_file(const text_reader& reader, dev_t& device, ino_t& inode);
void close_reader(text_reader& reader);

/// Creates or empties a file (not a directory) for writing; false when it cannot.
bool open_writer(text_writer& writer, const char* path);
bool is_open(const text_writer& writer);
/// Writes `length` bytes; does nothing on a writer that is not open.
void write_text(text_writer& writer, const char* bytes, std::size_t length);
/// Writes a printf-formatted text; does nothing on a writer that is not open.
void write_format(text_writer& writer, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Writes what is pending and closes; prints the error message when any write or the close failed.
void close_writer(text_writer& writer);

}  // namespace korven
