// Text files read as the program has always read them, on every platform: every carriage return
// dropped, the text ending at the byte 0x1A. A file of gzip data is read as the text it holds, when
// the program is built with zlib (KORVEN_ZLIB).
#pragma once

#include <cstddef>

#include "base/platform.h"

namespace korven {

inline constexpr char end_of_file_mark = 0x1A;

// The fuzz build reads with a small block (its CMake gives KORVEN_READ_BLOCK_SIZE), so that each input
// costs less and its pieces cross the end of a block often.
#ifndef KORVEN_READ_BLOCK_SIZE
#define KORVEN_READ_BLOCK_SIZE (std::size_t{1} << 20)
#endif

/// Bytes a reader reads at once: pieces are handed out from this block where they lie.
inline constexpr std::size_t read_block_size = KORVEN_READ_BLOCK_SIZE;
/// Bytes behind every piece's terminator that stay readable (their values mean nothing): a search
/// that reads a round of bytes at a time may run on past the end of a piece by this much.
inline constexpr std::size_t piece_slack = 64;

/// A piece handed out in place: `length` characters, terminated by a NUL at text[length], with
/// piece_slack readable bytes behind it. Valid until the next read from its reader.
struct text_piece {
    char* text;          // first character, inside the reader's buffer
    std::size_t length;  // characters, not counting the terminator
};

/// Room before a block read ahead for the bytes of a piece begun in the block before it.
inline constexpr std::size_t carried_room = 4096;

/// A file open for reading as text; fd is -1 while nothing is open.
struct text_reader {
    /// Nothing open. Made by code, not stored in the program file: a reader with static storage then
    /// lies in zero-filled memory (.bss) instead of taking its blocks' size in the program's file.
    text_reader() noexcept;

    int fd = -1;  // the open file, or -1
    // Blocks of the file, each with room for the bytes carried over, a terminator and the slack; the
    // second is read into while pieces are taken from the first, when the reader reads ahead.
    char blocks[2][carried_room + read_block_size + 1 + piece_slack];
    char* buffer = blocks[0] + carried_room;  // the bytes handed out: in a block, at most carried_room in
    std::size_t next = 0;                     // position of the first byte not handed out
    std::size_t filled = 0;                   // valid bytes in buffer; they end before any 0x1A
    bool exhausted = false;                   // end of file, 0x1A or a read error met: nothing more comes
    std::size_t held = 0;                     // position of the byte a terminator stands on, if holding
    bool holding = false;                     // the last piece's terminator stands on a byte of the next
    char held_byte = 0;                       // that byte, put back before the next read
    const char* name = nullptr;               // the path it was opened by, valid while that is
    void* gzip = nullptr;                     // zlib's handle of the file, when built with zlib
    bool reads_ahead = false;                 // the next block is read while this one is handed out
    bool ahead_pending = false;               // a read ahead is under way, or done and not yet taken
    long ahead_got = 0;                       // what it gave: bytes, 0 at the end, -1 on an error
};

/// Where the first line among some bytes ends: its line feed, and the first carriage return before it.
struct line_end {
    const char* feed;          // the first line feed, or nullptr when there is none
    const char* first_return;  // the first carriage return before that line feed, or nullptr
};
/// The line end of the `length` bytes from `bytes`, in one pass where the processor has vector
/// instructions (SSE2); the same as find_line_end_portable.
line_end find_line_end(const char* bytes, std::size_t length);
/// The same with two searches of the C library, on every processor.
line_end find_line_end_portable(const char* bytes, std::size_t length);

/// open_retrying for a file, never a directory: a directory given as a path is a path that cannot
/// be opened (-1).
int open_file(const char* path, int flags);
/// Opens an existing file (not a directory), or for nullptr a descriptor of the standard input; false when it cannot.
bool open_reader(text_reader& reader, const char* path);
/// From now on the reader reads the next block of a regular file while the pieces of the one before
/// are taken: for a file read through, in pieces shorter than carried_room.
void read_ahead(text_reader& reader);
/// The next piece of the text in place: at most `longest` characters (below read_block_size), up
/// to and including a line feed, carriage returns dropped, the text ending at the first 0x1A.
/// False at the end.
bool next_piece(text_reader& reader, std::size_t longest, text_piece& piece);
/// Reads like fgets into a buffer of `capacity` bytes: at most capacity - 1 characters, up to and
/// including a line feed, then a terminator. Returns the number of characters, 0 at the end.
std::size_t read_piece(text_reader& reader, char* out, std::size_t capacity);
void close_reader(text_reader& reader);

}  // namespace korven
