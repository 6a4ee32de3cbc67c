// The platform seam on Windows. Paths are those of the command line, in the ANSI code page, and go
// to the ANSI functions of the system. Files are opened with every sharing mode, so that a temporary
// may be removed or renamed while it is open, as on POSIX.
#include <windows.h>

#include <conio.h>
#include <io.h>
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

}  // namespace

int open_retrying(const char* path, int flags) {
    int access_mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = access_mode == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                   : access_mode == O_WRONLY ? GENERIC_WRITE
                                             : GENERIC_READ;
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

// A file replaced by ReplaceFile keeps its attributes and its access rights.
void keep_owner_and_mode(int /*fd*/, const file_status& /*replaced*/) {}

bool sync_file(int fd) {
    HANDLE file = handle_of(fd);
    return file != INVALID_HANDLE_VALUE && (FlushFileBuffers(file) != 0 || GetLastError() == ERROR_INVALID_HANDLE);
}

// Closed first: ReplaceFile opens the new file itself.
bool put_in_place(int fd, const char* from, const char* to) {
    _close(fd);
    if (ReplaceFileA(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) {
        return true;
    }
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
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

}  // namespace

bool resolve_path(const char* path, char* target, std::size_t size) {
    if (path[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    if (is_separator(path[std::strlen(path) - 1])) {
        errno = EISDIR;
        return false;
    }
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
    return true;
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
    volatile LONG held;          // nonzero while interruptions wait
};

interruption_state interruption{};

// Runs on a thread of its own that the system starts for the event; returning FALSE lets the next
// handler, in the end the system's, end the process.
BOOL WINAPI clean_up_on_event(DWORD /*event*/) {
    while (interruption.held != 0) {
        Sleep(10);
    }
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

void hold_interruptions() { InterlockedExchange(&interruption.held, 1); }

void release_interruptions() { InterlockedExchange(&interruption.held, 0); }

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

int read_input_byte() {
    unsigned char key;
    return _read(0, &key, 1) == 1 ? key : -1;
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
