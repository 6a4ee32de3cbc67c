// Text files as the program has always read and written them, on every platform:
// reading drops every carriage return and stops at the byte 0x1A; writing puts a
// carriage return before every line feed.
#pragma once

#include <climits>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace korven {

inline constexpr std::size_t text_buffer_size = 1 << 16;
inline constexpr char end_of_file_mark = 0x1A;
/// Temporary files open at once (a report each), and the room for the path of one.
inline constexpr std::size_t temporary_slots = 16;
inline constexpr std::size_t temporary_path_size = PATH_MAX + 64;

/// Bytes a reader reads at once: pieces are handed out from this block where they lie.
inline constexpr std::size_t read_block_size = std::size_t{1} << 20;
/// Bytes behind every piece's terminator that stay readable (their values mean nothing): a search
/// that reads a round of bytes at a time may run on past the end of a piece by this much.
inline constexpr std::size_t piece_slack = 64;

/// A piece handed out in place: `length` characters, terminated by a NUL at text[length], with
/// piece_slack readable bytes behind it. Valid until the next read from its reader.
struct text_piece {
    char* text;          // first character, inside the reader's buffer
    std::size_t length;  // characters, not counting the terminator
};

/// A file open for reading as text; fd is -1 while nothing is open.
struct text_reader {
    int fd = -1;                                       // the open file, or -1
    char buffer[read_block_size + 1 + piece_slack]{};  // a block of the file, room for a terminator, the slack
    std::size_t next = 0;                              // position of the first byte not handed out
    std::size_t filled = 0;                            // valid bytes in buffer; they end before any 0x1A
    bool exhausted = false;                            // end of file, 0x1A or a read error met: nothing more comes
    std::size_t held = 0;                              // position of the byte a terminator stands on, if holding
    bool holding = false;                              // the last piece's terminator stands on a byte of the next
    char held_byte = 0;                                // that byte, put back before the next read
};

/// A file open for writing as text; fd is -1 while nothing is open.
struct text_writer {
    int fd = -1;                    // the open file, or -1
    const char* name = nullptr;     // the name it was opened under, for the error message
    char buffer[text_buffer_size];  // bytes waiting to be written
    std::size_t used = 0;           // number of bytes waiting in buffer
    bool failed = false;            // a write failed: the file is incomplete
    int temporary = -1;             // slot of the temporary that replaces the file when closed, or -1
};

/// open(2) of `path` with `flags` and O_CLOEXEC (mode 0666 for a new file), tried again while a
/// signal interrupts it; the descriptor, or -1.
int open_retrying(const char* path, int flags);
/// Opens an existing file (not a directory) for reading; false when it cannot.
bool open_reader(text_reader& reader, const char* path);
/// The next piece of the text in place: at most `longest` characters (below read_block_size), up
/// to and including a line feed, carriage returns dropped, the text ending at the first 0x1A.
/// False at the end.
bool next_piece(text_reader& reader, std::size_t longest, text_piece& piece);
/// Reads like fgets into a buffer of `capacity` bytes: at most capacity - 1 characters, up to and
/// including a line feed, then a terminator. Returns the number of characters, 0 at the end.
std::size_t read_piece(text_reader& reader, char* out, std::size_t capacity);
/// Device and inode of the open file; false when they cannot be had.
bool identify_file(const text_reader& reader, dev_t& device, ino_t& inode);
void close_reader(text_reader& reader);

/// Creates or empties a file (not a directory) for writing; false when it cannot.
bool open_writer(text_writer& writer, const char* path);
/// Writes straight into a descriptor opened for writing, which the writer then owns.
void attach_writer(text_writer& writer, int fd, const char* name);
/// Writes into a new temporary file in the folder of `target` (a path whose folder is resolved), which
/// replaces the target when closed whole and is removed otherwise, or when a signal ends the process.
/// `existing` is the status of the target to take the owner and permission bits from, or nullptr for a
/// new file (0666 less the umask). False, with nothing created, when no such temporary can be made.
bool open_replacing_writer(text_writer& writer, const char* target, const char* name, const struct stat* existing);
bool is_open(const text_writer& writer);
/// Writes `length` bytes; does nothing on a writer that is not open.
void write_text(text_writer& writer, const char* bytes, std::size_t length);
/// Writes bytes that are already as the file holds them (each line feed behind its carriage return),
/// unchanged; does nothing on a writer that is not open.
void write_as_stored(text_writer& writer, const char* bytes, std::size_t length);
/// Writes a printf-formatted text; does nothing on a writer that is not open.
void write_format(text_writer& writer, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Writes what is pending and closes, putting a temporary in its target's place; false, after the error
/// message, when any write, the close or the rename failed (a temporary is then removed).
bool close_writer(text_writer& writer);
/// Removes every temporary not renamed yet; async-signal-safe, for the handlers of ending signals.
void remove_temporary_files();
/// Removes every temporary not renamed yet, for a run that stops short: closing its writer then
/// replaces nothing and prints nothing.
void abandon_temporary_files();
/// Files closed since the last reset that were not written whole.
long files_not_written_whole();
/// Removes any temporary left and zeroes the count; for tests and a fresh run.
void reset_writer_state();

}  // namespace korven
