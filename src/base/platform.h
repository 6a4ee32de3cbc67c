// What differs between the systems the program runs on, behind one contract: platform_posix.cpp
// for Linux and the other POSIX systems, platform_windows.cpp for Windows, the one chosen by CMake.
// Nothing else in the program asks which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>

// The sanitizer build marks the memory allocator's unused bytes as poisoned; elsewhere, and where the
// compiler ships no sanitizer headers, the marks do nothing.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace korven {

/// The separator that the system's own paths put between folder and name, as a text.
extern const char path_separator[];

/// Which file an existing one is: two names of one file (links, other spellings) have the same.
struct file_identity {
    bool known;                 // the file exists, and device and inode are its own
    unsigned long long device;  // the device or volume that holds it
    unsigned long long inode;   // its number on that device
};

enum class file_kind { regular, directory, other };  // other: a device, a pipe, a console

/// What the system says of a file.
struct file_status {
    file_identity identity;  // which file it is
    file_kind kind;          // a regular file, a folder, or something else
    unsigned long links;     // its names (hard links)
    unsigned owner;          // owner, group and permission bits, carried over to a file that replaces it
    unsigned group;
    unsigned mode;
};

/// open(2) of `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_EXCL, O_TRUNC), tried
/// again while a signal interrupts it: bytes read and written unchanged, the descriptor not inherited
/// by other programs, a terminal never made the controlling one, mode 0666 for a new file. The
/// descriptor, or -1 with errno set (ENOENT when the file or its folder does not exist).
int open_retrying(const char* path, int flags);
/// The status of an open file; false when it cannot be had.
bool status_of_open_file(int fd, file_status& status);
/// The status of the file a path names, its symlinks followed; false when there is none.
bool status_of_path(const char* path, file_status& status);
/// Gives a file that is to replace another the permission bits of the other, and its owner and group
/// where the system lets it (a file system without owners, a user who may not give files away).
void keep_owner_and_mode(int fd, const file_status& replaced);
/// Makes what was written to the file reach the disk; false, with errno set, when a write failed.
bool sync_file(int fd);
/// Puts the finished file `from`, open as `fd` (and locked), in the place of `to` in one step,
/// replacing it if it exists, the lock held until then; tried again for about a second while another
/// program (a virus scanner, an indexer) briefly holds either file. `fd` is closed in every case. False
/// when `to` keeps its previous file and `from` is still there.
bool put_in_place(int fd, const char* from, const char* to);

/// How taking a file's lock ended.
enum class lock_outcome { taken, held, unsupported };
/// Takes, without waiting, the exclusive lock that the system keeps on an open file until the
/// process closes it or ends: `held` when another process holds it, `unsupported` where the file
/// system keeps no locks.
lock_outcome lock_exclusively(int fd);
/// Removes every file of the folder that `ours` picks and whose lock can be taken at once: a file
/// of a process that has ended. A file of a live process anywhere stays, whatever its name says.
void remove_unlocked_files(const char* folder, bool (*ours)(const char* name));

/// The path with every symlink of its last part followed, then its folder made absolute and resolved:
/// where a file given this path ends up, whether it exists yet or not, in one spelling for every path
/// that names it (on Windows also without \\?\, short 8.3 names or trailing dots). False when there is
/// no such place, the path names a folder, it does not fit `size` bytes, or the system cannot hold such
/// a name, with errno set (EISDIR for a folder, ENAMETOOLONG for a path too long, EINVAL for a name
/// Windows cannot hold: one with <>"|?* or a device name such as CON in a folder).
bool resolve_path(const char* path, char* target, std::size_t size);
/// Whether two resolved paths are one name on a file system that ignores letter case: ASCII letters
/// compared without case on POSIX (FAT, exFAT, SMB, casefolded ext4); every script's letters as NTFS
/// and FAT compare them on Windows.
bool same_name_in_any_case(const char* a, const char* b);
/// The folder part of a resolved path (the root itself for a file in the root).
void folder_of(const char* target, char* folder, std::size_t size);
/// The absolute path of an open file, in the form resolve_path gives; empty when it cannot be had.
void name_of_open_file(int fd, char* name, std::size_t size);
/// The folder for temporary files of the user (TMPDIR, the system's own), without separator at its end.
const char* temporary_folder();
/// The room for the name of a file in a folder, its terminator included.
inline constexpr std::size_t file_name_size = 256;
/// When no file of the current folder has the name `name` but exactly one has it in other letter case
/// (ASCII letters compared without case), that one's name in `found`; false otherwise, and when a file
/// of the name itself is there though it cannot be read.
bool find_in_other_case(const char* name, char* found, std::size_t size);
/// Whether the folder keeps names apart that differ only in ASCII letter case: a probe file made
/// there under a name of this program's temporaries is not found under the name's other-case
/// spelling. False where the probe cannot be made, and always on Windows, whose folders fold case.
bool folder_keeps_case_apart(const char* folder);
/// A file for the program's own use, open for reading and writing bytes unchanged, in the user's
/// folder for temporary files, gone once it is closed or the process ends; nullptr when none can be made.
std::FILE* create_scratch_file();

/// A thread of the program's own, while `running`; it stays in its place while it runs.
struct program_thread {
    std::uintptr_t handle;  // the system's handle of it
    bool running;
    void (*body)(void*);  // what it runs, and with what
    void* argument;
};
/// Runs `body(argument)` on a thread of its own with a small stack, which takes no signal (they reach
/// the run's own thread, which holds them while the reports take their places); false when none can
/// be had. Its memory comes from where the run's own does, so that a limit of memory holds for both.
bool start_thread(program_thread& thread, void (*body)(void*), void* argument);
/// Waits for the thread's end.
void join_thread(program_thread& thread);

/// The local time of `time`; false when it cannot be had.
bool local_time(std::time_t time, std::tm& local);

/// This process's number, as the system gives it to other processes (unique on this machine at
/// this moment, not across machines or containers).
long current_process();

/// Makes the program end with `cleanup` called first, when it is interrupted or killed by a signal
/// or a console event that would end it; signals that are ignored or handled already stay as they are.
/// `cleanup` must be async-signal-safe.
void clean_up_on_interruption(void (*cleanup)());
/// Gives the signals and events that clean_up_on_interruption took their default action back, once
/// there is nothing to clean up: a run leaves the process's signals as it found them.
void stop_cleaning_up_on_interruption();
/// Holds back the interruptions until release_interruptions: what is done meanwhile is done whole.
/// Once an interruption has begun its clean-up, holding waits for ever (the process is ending), so
/// that nothing is begun that the clean-up would miss. Holds do not nest.
void hold_interruptions();
void release_interruptions();

enum class standard_stream { input = 0, output = 1, error = 2 };

/// Opens the null device on each of the standard streams that is closed, so that no file the program
/// opens is taken for one, and makes all three carry bytes unchanged.
void open_standard_streams();
/// Whether the stream is a terminal (a console on Windows).
bool is_terminal(standard_stream stream);
/// Whether the stream is a console that shows characters whatever its code page (Windows), to be
/// written with write_console_characters; false where a terminal takes bytes as they are.
bool console_shows_characters(std::FILE* stream);
/// Writes UTF-8 text on such a console, after what the stream holds; false when it fails.
bool write_console_characters(std::FILE* stream, const char* utf8, std::size_t length);
/// Whether the program has a console window of its own, which closes as it ends: on Windows, when
/// it was started from Explorer rather than from a console.
bool console_is_own();
/// Whether the system passes the pound sign (U+00A3) in an argument as this one byte: on Windows
/// the byte of the ANSI code page where it has one (0xA3 in code page 1252); no byte elsewhere.
bool is_pound_sign_of_arguments(unsigned char byte);
/// The next byte of the standard input, -1 at its end or when it fails; on Windows every carriage
/// return is skipped, so that a file of answers saved with CR LF answers once per line end.
int read_input_byte();
/// Waits for one key of the terminal and reads it without echo; -1 when no key can come any more.
int read_key_without_echo();
/// Waits until what was written has reached the terminal, then discards the keys typed meanwhile.
void discard_typed_keys();
/// Restores the terminal if a question left it changed; safe to call at any time.
void restore_keyboard();

/// The bytes of memory the system could still give this process: the memory it has available, or
/// the room below the process's own limit where that is less.
unsigned long long available_memory();
/// Asks the C library to give back to the system what it keeps of the memory released.
void give_back_free_memory();

}  // namespace korven
