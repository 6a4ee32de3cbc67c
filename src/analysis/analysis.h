// Reading the usage log: the call being rebuilt, the session buffer with its keep/remove split,
// and the completion of a call into the one record that every report takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "base/text_reader.h"
#include "base/text_writer.h"
#include "report/reports.h"

namespace korven {

/// One piece of the log: at most 89 characters, the line feed included, and the terminator.
inline constexpr std::size_t line_buffer_size = 90;

/// The call being rebuilt; every field is a text cut to its capacity.
struct call_fields {
    char name[50];        // system connected to, as logged, leading blank included
    char phone[30];       // number dialled
    char date[9];         // date of the connection
    char time[9];         // clock time of the connection
    char online[9];       // online time, HH:MM:SS (or "error" when nothing gave one)
    char hangup_time[9];  // clock time of the hang-up command
    char exit_time[10];   // clock time of the program's exit
};

/// The transfer being logged; each value stays until the next line of its kind.
struct transfer_values {
    char file_name[line_buffer_size];  // file being transferred
    char protocol[line_buffer_size];   // protocol used
    std::int16_t cps;                  // characters per second
};

enum class direction { none, download, upload };

struct analysis_state {
    /// The state of a run's start. Made by code, so that the reader's block lies in zero-filled memory
    /// (.bss) rather than in the program's file, as a reader does.
    analysis_state() noexcept;

    call_fields call_record{};                       // the call being rebuilt
    transfer_values pending_transfer{};              // the transfer being logged
    direction transfer_direction = direction::none;  // where the next transfer goes
    bool call_finished = true;                       // no call is open
    bool session_has_no_call = true;                 // the current session has shown no call activity yet
    long undated_calls = 0;                          // calls left out of a limited period: their date cannot be read
    date_span log_dates{};                           // the dates of every call of the log, for the reports
    long sessions_closed = 0;                        // sessions closed so far, for manual mode's count
    bool keep_every_later = false;                   // manual mode on a terminal: `a` kept this and every later one
    long replaced_calls = 0;                         // open calls that a later connect line replaced
    long lines_with_marker = 0;                      // lines that held a marker: none in a file that is no log
    // A hash of every completed call, to find repeats: a table open to linear probing, at most half full,
    // 0 for a free place. Node by node, a set of them took 85 MB and half the time of a 1 GB log.
    std::vector<std::uint64_t, record_allocator<std::uint64_t>> calls_seen;
    std::size_t calls_seen_count = 0;  // places of calls_seen taken
    bool repeats_unchecked = false;    // memory ran out for calls_seen: later calls are unchecked
    bool repeats_looked_for = false;   // a report shows the repeats or leaves them out
    run_settings settings{};           // the settings of the run
    text_reader log;                   // the usage log
};

extern analysis_state analysis;

/// A piece of memory that holds a run of the current session's bytes: whole lines one after the
/// other, each line feed already written as CR LF, so that the session goes into its file as it lies.
struct session_block {
    session_block* next;   // the block filled after this one, or nullptr
    std::size_t capacity;  // bytes it can hold right behind this record
    std::size_t used;      // bytes it holds
};

/// Bytes taken from the heap for one session block, its own record included: a little under 1 KiB,
/// so that with the headers in front of it the block still comes from the C library's quick lists.
inline constexpr std::size_t session_block_size = 1008;

/// The bytes of the current session in reading order. A line never straddles two blocks: it costs
/// one heap allocation only when it does not fit in what is left of the newest block.
struct session_buffer {
    session_block* first;  // the oldest block, or nullptr before the first line
    session_block* last;   // the newest block, or nullptr
};

extern session_buffer sess1;

/// How the pass over the log ended.
enum class log_outcome {
    read,        // the whole log was read and the reports written
    not_opened,  // the log could not be opened: nothing was read or written
    not_a_log,   // the file holds no line of a usage log: the reports are to be dropped (said already)
};

/// Reads the whole log and writes the reports.
log_outcome analyse_log(const run_settings& settings);

/// The number of rows in the marker table, and the marker of a row.
std::size_t marker_rows();
std::string_view marker_text(std::size_t row);
/// The row of the first marker, in table order, that the line holds up to its first NUL, or
/// marker_rows() for none. It may read up to piece_slack bytes past that NUL: the line lies where
/// a reader hands out its pieces, or in a buffer with as much room behind it. With SSE2 the search
/// runs sixteen bytes at a time; marker_row_portable is the form of other targets.
std::size_t marker_row(const char* line);
std::size_t marker_row_portable(const char* line);
/// Does what the first marker of the line says; a line without a marker does nothing.
void recognise_line(const char* line);

/// Appends a copy of a piece as next_piece gives them (no carriage return, a line feed only as its
/// last character) to sess1; false (and sess1 unchanged) when memory runs out.
bool append_session_line(const char* line, std::size_t length);
/// Routes the session to the kept or removed file when the split is on, asking in manual mode.
void close_session();
/// Releases the session, with the memory report around it, and starts the next one.
void release_session();
/// Prints the session's lines on the standard output stream as they were read: unchanged, or with
/// control bytes made visible (^X) when it is a terminal.
void show_session_lines(const session_buffer& lines);
/// Writes the session's lines, unchanged, into the file.
void write_session_lines(text_writer& file, const session_buffer& lines);
/// Releases every line of the buffer, with the blocks that hold them, and empties it.
void free_session_lines(session_buffer& lines);
/// With the memory report on, prints how many bytes the system could still give this process.
void report_free_memory();
/// The number of bytes the system could still give this process.
unsigned long long free_memory_bytes();

/// Discards the keys typed ahead.
void flush_keyboard();
/// Waits for one key and reads it without echo; -1 when no key can come any more.
int read_key();
/// Restores the terminal if a question left it changed; safe to call at any time.
void restore_terminal();

/// Completes the open call once: settles it and, when it lies in the period, hands it to the reports.
void finish_call();
/// Empties the call record and both transfer lists for the next call.
void reset_call();

/// Empties every piece of analysis state, closing what is open; for tests and the end of a run.
void reset_analysis_state();

}  // namespace korven
