// The platform seam on Windows. Paths are those of the command line and go to the ANSI functions of
// the system, in the process's code page: UTF-8 where Windows honours korven.exe's manifest (Windows 10
// version 1903 and later), so that a name may hold any character; the ANSI code page on older ones.
// Files are opened with every sharing mode, so that a temporary may be removed or renamed while it is
// open, as on POSIX.
#include <windows.h>

#include <conio.h>
#include <io.h>
#include <malloc.h>
#include <process.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "base/platform.h"

namespace korven {

const char path_separator[] = "\\";

// ---------------------------------------------------------------- files

namespace {

void set_errno_from_last_error() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE: errno = ENOENT; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        default: errno = EIO; break;
    }
}

DWORD creation_of(int flags) {
    if ((flags & O_CREAT) != 0) {
        if ((flags & O_EXCL) != 0) {
            return CREATE_NEW;
        }
        return (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
    return (flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Room for a path in UTF-16, its terminator and a prefix included.
constexpr int wide_path_size = MAX_PATH + 64;

// The text in UTF-16, from the code page that the ANSI functions take it in; false when it does not
// fit or is no text of that code page.
bool to_wide(const char* text, wchar_t* wide, int size) {
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, size) > 0;
}

}  // namespace

int open_retrying(const char* path, int flags) {
    int access_mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = access_mode == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                   : access_mode == O_WRONLY ? GENERIC_WRITE
                                             : GENERIC_READ;
    // A file made here (a report's temporary) may be renamed through its own handle into its target's
    // place, with its lock still held.
    if ((flags & O_EXCL) != 0) {
        access |= DELETE;
    }
    // No security attributes: the handle is not inherited by other programs.
    HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              creation_of(flags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), access_mode | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        errno = EMFILE;
    }
    return fd;
}

namespace {

bool status_of_handle(HANDLE file, file_status& status) {
    status = file_status{};
    DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return false;
    }
    status.kind = file_kind::other;
    status.links = 1;
    BY_HANDLE_FILE_INFORMATION information{};
    if (type != FILE_TYPE_DISK || GetFileInformationByHandle(file, &information) == 0) {
        return true;  // a console, a pipe, the null device: not one of the files kept apart
    }
    status.identity = {true, information.dwVolumeSerialNumber,
                       (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    status.kind =
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory : file_kind::regular;
    status.links = information.nNumberOfLinks;
    status.mode = information.dwFileAttributes;
    return true;
}

}  // namespace

bool status_of_open_file(int fd, file_status& status) {
    HANDLE file = handle_of(fd);
    return file != INVALID_HANDLE_VALUE && status_of_handle(file, status);
}

bool status_of_path(const char* path, file_status& status) {
    // No access asked for: the status of a file that may be neither read nor written.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool known = status_of_handle(file, status);
    CloseHandle(file);
    return known;
}

// The attributes that Explorer shows and a backup reads; the access rights are those that the folder
// gives a new file. A read-only file stays: renaming over it fails.
void keep_owner_and_mode(int fd, const file_status& replaced) {
    constexpr DWORD kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // times of 0: left as they are
    basic.FileAttributes = (replaced.mode & kept) != 0 ? replaced.mode & kept : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &basic, sizeof basic);
}

bool sync_file(int fd) {
    HANDLE file = handle_of(fd);
    return file != INVALID_HANDLE_VALUE && (FlushFileBuffers(file) != 0 || GetLastError() == ERROR_INVALID_HANDLE);
}

namespace {

// A virus scanner or an indexer opens a file just written for a moment, without letting it be renamed
// or replaced meanwhile: the rename is tried again for about a second.
constexpr int rename_attempts = 20;
constexpr DWORD rename_pause_ms = 50;

bool is_passing_refusal(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Renames the open file over `to` in one step (the file system's rename with replacement, as rename(2)),
// through its own handle: its lock stays held throughout, and the old target is there until the new
// file has its name, so that no failure leaves neither.
bool rename_open_file(HANDLE file, const char* to) {
    // The system's own form of the name: \??\C:\... or \??\UNC\server\share\...
    bool network = to[0] == '\\' && to[1] == '\\';
    wchar_t name[wide_path_size + 8] = L"\\??\\";
    std::size_t prefix = 4;
    if (network) {
        std::wcscpy(name + prefix, L"UNC");
        prefix += 3;
    }
    if (!to_wide(network ? to + 1 : to, name + prefix, wide_path_size)) {
        return false;
    }
    std::size_t bytes = std::wcslen(name) * sizeof(wchar_t);
    alignas(FILE_RENAME_INFO) unsigned char buffer[sizeof(FILE_RENAME_INFO) + sizeof name]{};
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(rename->FileName, name, bytes);
    for (int attempt = 1;; ++attempt) {
        if (SetFileInformationByHandle(file, FileRenameInfo, rename, sizeof buffer) != 0) {
            return true;
        }
        if (attempt == rename_attempts || !is_passing_refusal(GetLastError())) {
            return false;
        }
        Sleep(rename_pause_ms);
    }
}

}  // namespace

bool put_in_place(int fd, const char* /*from*/, const char* to) {
    HANDLE file = handle_of(fd);
    bool placed = file != INVALID_HANDLE_VALUE && rename_open_file(file, to);
    _close(fd);
    return placed;
}

namespace {

// The byte that a run's lock covers: far past the end of any report, so that the lock never stands in
// the way of reading or writing the file.
constexpr DWORD locked_byte_high = 0x7FFFFFFF;

lock_outcome lock_handle(HANDLE file) {
    OVERLAPPED where{};
    where.OffsetHigh = locked_byte_high;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0) {
        return lock_outcome::taken;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? lock_outcome::held : lock_outcome::unsupported;
}

}  // namespace

lock_outcome lock_exclusively(int fd) {
    HANDLE file = handle_of(fd);
    return file == INVALID_HANDLE_VALUE ? lock_outcome::unsupported : lock_handle(file);
}

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The last separator of a path, or nullptr.
const char* last_separator(const char* path) {
    const char* last = nullptr;
    for (const char* c = path; *c != '\0'; ++c) {
        if (is_separator(*c)) {
            last = c;
        }
    }
    return last;
}

// The folder and the name with a separator between them, unless the folder ends in one already.
bool join_path(const char* folder, const char* name, char* path, std::size_t size) {
    std::size_t length = std::strlen(folder);
    const char* separator = length > 0 && is_separator(folder[length - 1]) ? "" : "\\";
    int written = std::snprintf(path, size, "%s%s%s", folder, separator, name);
    return written > 0 && static_cast<std::size_t>(written) < size;
}

// The reserved names of devices, which name the device in any folder and with any extension.
constexpr const char* device_names[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                        "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                        "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool is_device_name(const char* name, std::size_t length) {
    while (length > 0 && name[length - 1] == ' ') {
        --length;
    }
    for (const char* device : device_names) {
        if (std::strlen(device) == length && _strnicmp(name, device, length) == 0) {
            return true;
        }
    }
    return false;
}

// Whether Windows can hold a file of this name: none of <>"|?*, no control character, no colon but
// the drive's (a colon names a stream of a file), and no device name but the device itself ("NUL",
// "\\.\NUL"): "REPORTS\CON.TLC" would be the console.
bool is_name_for_a_file(const char* path) {
    if (std::strncmp(path, "\\\\.\\", 4) == 0) {
        return true;  // the devices' own folder
    }
    for (const char* c = path; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || std::strchr("<>\"|?*", byte) != nullptr || (byte == ':' && c != path + 1)) {
            return false;
        }
    }
    const char* separator = last_separator(path);
    const char* name = separator != nullptr ? separator + 1 : path[0] != '\0' && path[1] == ':' ? path + 2 : path;
    const char* dot = std::strchr(name, '.');
    std::size_t base = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    return !is_device_name(name, base) || (name == path && dot == nullptr);
}

// The path without the \\?\ that turns off the system's reading of paths: "\\?\C:\x" as "C:\x" and
// "\\?\UNC\server\share" as "\\server\share", so that it is read, and compared, as every other path.
const char* without_verbatim_prefix(const char* path, char* plain, std::size_t size) {
    if (std::strncmp(path, "\\\\?\\UNC\\", 8) == 0) {
        std::snprintf(plain, size, "\\%s", path + 7);
        return plain;
    }
    return std::strncmp(path, "\\\\?\\", 4) == 0 ? path + 4 : path;
}

// The long name of every part that exists, in place of a short 8.3 name (CALLS~1.TLC).
void lengthen(char* target, std::size_t size) {
    char long_name[MAX_PATH + 64];
    DWORD length = GetLongPathNameA(target, long_name, sizeof long_name);
    if (length > 0 && length < sizeof long_name && length < size) {
        std::strcpy(target, long_name);
        return;
    }
    char* separator = const_cast<char*>(last_separator(target));
    if (separator == nullptr || separator == target) {
        return;
    }
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%s", separator + 1);
    char saved = separator[1];
    separator[1] = '\0';
    length = GetLongPathNameA(target, long_name, sizeof long_name);
    separator[1] = saved;
    if (length > 0 && length < sizeof long_name) {
        const char* between = is_separator(long_name[length - 1]) ? "" : "\\";
        char joined[MAX_PATH + 64];
        int written = std::snprintf(joined, sizeof joined, "%s%s%s", long_name, between, name);
        if (written > 0 && static_cast<std::size_t>(written) < size &&
            static_cast<std::size_t>(written) < sizeof joined) {
            std::strcpy(target, joined);
        }
    }
}

}  // namespace

bool resolve_path(const char* path, char* target, std::size_t size) {
    char unprefixed[MAX_PATH + 64];
    path = without_verbatim_prefix(path, unprefixed, sizeof unprefixed);
    if (path[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    if (is_separator(path[std::strlen(path) - 1])) {
        errno = EISDIR;
        return false;
    }
    if (!is_name_for_a_file(path)) {
        errno = EINVAL;
        return false;
    }
    // The full path also loses the dots and blanks at the end of its name, as every file name does.
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(size), target, nullptr);
    if (length == 0 || length >= size) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    if (std::strncmp(target, "\\\\.\\", 4) == 0) {
        return true;  // a device: NUL, CON, COM1
    }
    const char* separator = last_separator(target);
    if (separator == nullptr || separator[1] == '\0') {
        errno = EISDIR;
        return false;
    }
    char folder[MAX_PATH + 64];
    folder_of(target, folder, sizeof folder);
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOENT;
        return false;
    }
    lengthen(target, size);
    return true;
}

// Compared as NTFS and FAT compare names: each character of any script in its upper case.
bool same_name_in_any_case(const char* a, const char* b) {
    wchar_t wide_a[wide_path_size];
    wchar_t wide_b[wide_path_size];
    if (!to_wide(a, wide_a, wide_path_size) || !to_wide(b, wide_b, wide_path_size)) {
        return _stricmp(a, b) == 0;
    }
    return CompareStringOrdinal(wide_a, -1, wide_b, -1, TRUE) == CSTR_EQUAL;
}

void folder_of(const char* target, char* folder, std::size_t size) {
    const char* separator = last_separator(target);
    auto length = separator == nullptr ? 0 : static_cast<std::size_t>(separator - target);
    if (length == 2 && target[1] == ':') {
        ++length;  // the root of a drive keeps its separator: "C:\"
    }
    if (separator == nullptr || length >= size) {
        std::snprintf(folder, size, ".");
        return;
    }
    std::memcpy(folder, target, length);
    folder[length] = '\0';
}

void name_of_open_file(int fd, char* name, std::size_t size) {
    name[0] = '\0';
    HANDLE file = handle_of(fd);
    char full[MAX_PATH + 64];
    DWORD length = file == INVALID_HANDLE_VALUE
                       ? 0
                       : GetFinalPathNameByHandleA(file, full, sizeof full, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof full) {
        return;
    }
    // "\\?\C:\..." as "C:\...", and "\\?\UNC\server\share\..." as "\\server\share\...", as the paths
    // that resolve_path gives.
    const char* plain = full;
    if (std::strncmp(full, "\\\\?\\UNC\\", 8) == 0) {
        full[6] = '\\';
        plain = full + 6;
    } else if (std::strncmp(full, "\\\\?\\", 4) == 0) {
        plain = full + 4;
    }
    std::snprintf(name, size, "%s", plain);
}

const char* temporary_folder() {
    static char folder[MAX_PATH + 2];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        return ".";
    }
    if (length > 3 && is_separator(folder[length - 1])) {
        folder[length - 1] = '\0';
    }
    return folder;
}

// Most Windows folders ignore letter case, and there the name itself is found first; this finds the
// file in a folder that keeps case apart.
bool find_in_other_case(const char* name, char* found, std::size_t size) {
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;  // the file is there, though it cannot be read
    }
    WIN32_FIND_DATAA entry{};
    HANDLE entries = FindFirstFileA("*", &entry);
    if (entries == INVALID_HANDLE_VALUE) {
        return false;
    }
    int matches = 0;
    bool fits = false;
    do {
        if (_stricmp(entry.cFileName, name) == 0) {
            int length = std::snprintf(found, size, "%s", entry.cFileName);
            fits = length > 0 && static_cast<std::size_t>(length) < size;
            ++matches;
        }
    } while (FindNextFileA(entries, &entry) != 0);
    FindClose(entries);
    return matches == 1 && fits;
}

bool folder_keeps_case_apart(const char*) { return false; }

// The C library's tmpfile makes its file in the root of the drive, which a user may not write to.
std::FILE* create_scratch_file() {
    char path[MAX_PATH + 64];
    if (GetTempFileNameA(temporary_folder(), "kor", 0, path) == 0) {
        return nullptr;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(path);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "w+b");
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

namespace {

// The stack of the program's threads: their deepest work is a report taking a call, a few KB.
constexpr unsigned thread_stack_size = 512 * 1024;

unsigned __stdcall run_thread(void* started) {
    auto* thread = static_cast<program_thread*>(started);
    thread->body(thread->argument);
    return 0;
}

}  // namespace

// A console's events reach a thread of their own on Windows: there is no signal to hold here.
bool start_thread(program_thread& thread, void (*body)(void*), void* argument) {
    thread.body = body;
    thread.argument = argument;
    thread.handle =
        _beginthreadex(nullptr, thread_stack_size, run_thread, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    thread.running = thread.handle != 0;
    return thread.running;
}

void join_thread(program_thread& thread) {
    if (thread.running) {
        auto handle = reinterpret_cast<HANDLE>(thread.handle);
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
        thread.running = false;
    }
}

void remove_unlocked_files(const char* folder, bool (*ours)(const char* name)) {
    char pattern[MAX_PATH + 64];
    if (!join_path(folder, "*", pattern, sizeof pattern)) {
        return;
    }
    WIN32_FIND_DATAA entry{};
    HANDLE entries = FindFirstFileA(pattern, &entry);
    if (entries == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        char path[MAX_PATH + 64];
        if (!ours(entry.cFileName) || !join_path(folder, entry.cFileName, path, sizeof path)) {
            continue;
        }
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        bool dead = lock_handle(file) == lock_outcome::taken;
        CloseHandle(file);
        if (dead) {
            DeleteFileA(path);
        }
    } while (FindNextFileA(entries, &entry) != 0);
    FindClose(entries);
}

// ---------------------------------------------------------------- processes and console events

bool local_time(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

long current_process() { return static_cast<long>(GetCurrentProcessId()); }

namespace {

struct interruption_state {
    void (*volatile cleanup)();  // what must be done before the process ends, or nullptr
    bool installed;              // the console events call it
    SRWLOCK hold;                // held while what must be done whole runs; the event's handler takes it for good
};

interruption_state interruption{};  // all zero: the lock is free

// Runs on a thread of its own that the system starts for the event, beside the program's own: it
// waits for a commit under way to finish, and keeps the lock, so that none starts after it. Returning
// FALSE lets the next handler, in the end the system's, end the process.
BOOL WINAPI clean_up_on_event(DWORD /*event*/) {
    AcquireSRWLockExclusive(&interruption.hold);
    if (interruption.cleanup != nullptr) {
        interruption.cleanup();
    }
    return FALSE;
}

}  // namespace

void clean_up_on_interruption(void (*cleanup)()) {
    interruption.cleanup = cleanup;
    if (!interruption.installed) {
        SetConsoleCtrlHandler(clean_up_on_event, TRUE);
        interruption.installed = true;
    }
}

void stop_cleaning_up_on_interruption() {
    if (interruption.installed) {
        SetConsoleCtrlHandler(clean_up_on_event, FALSE);
        interruption.installed = false;
    }
}

void hold_interruptions() { AcquireSRWLockExclusive(&interruption.hold); }

void release_interruptions() { ReleaseSRWLockExclusive(&interruption.hold); }

// ---------------------------------------------------------------- standard streams and the keyboard

void open_standard_streams() {
    for (int standard = 0; standard <= 2; ++standard) {
        if (_get_osfhandle(standard) < 0) {
            int fd = _open("NUL", _O_RDWR | _O_BINARY);
            if (fd >= 0 && fd != standard) {
                _dup2(fd, standard);
                _close(fd);
            }
        }
        // The C library would put a carriage return before every line feed, and take 0x1A for the end.
        _setmode(standard, _O_BINARY);
    }
}

// A console, not merely a character device: the null device is one too.
bool is_terminal(standard_stream stream) {
    DWORD mode = 0;
    HANDLE handle = handle_of(static_cast<int>(stream));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

namespace {

HANDLE console_of(std::FILE* stream) {
    DWORD mode = 0;
    HANDLE handle = handle_of(_fileno(stream));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : INVALID_HANDLE_VALUE;
}

}  // namespace

bool console_shows_characters(std::FILE* stream) { return console_of(stream) != INVALID_HANDLE_VALUE; }

// A console window shows UTF-16 characters, whatever the code page it takes bytes in.
bool write_console_characters(std::FILE* stream, const char* utf8, std::size_t length) {
    std::fflush(stream);
    HANDLE console = console_of(stream);
    constexpr std::size_t piece = 1024;
    while (length > 0) {
        std::size_t taken = length < piece ? length : piece;
        while (taken < length && taken > 1 && (static_cast<unsigned char>(utf8[taken]) & 0xC0) == 0x80) {
            --taken;  // a character stays whole
        }
        wchar_t wide[piece];
        int count = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(taken), wide, piece);
        for (int written_so_far = 0; written_so_far < count;) {
            DWORD written = 0;
            if (WriteConsoleW(console, wide + written_so_far, static_cast<DWORD>(count - written_so_far), &written,
                              nullptr) == 0 ||
                written == 0) {
                return false;
            }
            written_so_far += static_cast<int>(written);
        }
        utf8 += taken;
        length -= taken;
    }
    return true;
}

// A console started for the program alone is the window Explorer opened for a double-click.
bool console_is_own() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

bool is_pound_sign_of_arguments(unsigned char byte) {
    char text = static_cast<char>(byte);
    wchar_t character = 0;
    return byte >= 0x80 && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &text, 1, &character, 1) == 1 &&
           character == 0x00A3;
}

// Notepad ends every line with CR LF: the carriage return is no answer of its own.
int read_input_byte() {
    unsigned char key = '\r';
    while (key == '\r') {
        if (_read(0, &key, 1) != 1) {
            return -1;
        }
    }
    return key;
}

// A function or arrow key comes as two codes, the first 0 or 0xE0: the second is read with it.
// _getch takes Ctrl-C for a key (3): it interrupts the program as it would anywhere else.
int read_key_without_echo() {
    int key = _getch();
    if (key == 3) {
        clean_up_on_event(CTRL_C_EVENT);
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    if (key == 0 || key == 0xE0) {
        _getch();
    }
    return key;
}

void discard_typed_keys() {
    while (_kbhit() != 0) {
        _getch();
    }
}

// _getch leaves the console as it found it.
void restore_keyboard() {}

// ---------------------------------------------------------------- memory

unsigned long long available_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) {
        return 0;
    }
    return status.ullAvailPhys < status.ullAvailVirtual ? status.ullAvailPhys : status.ullAvailVirtual;
}

void give_back_free_memory() { _heapmin(); }

}  // namespace korven
