// The platform seam on Linux and the other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/platform.h"

namespace korven {

const char path_separator[] = "/";

// ---------------------------------------------------------------- files

int open_retrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

file_status status_from(const struct stat& status) {
    file_kind kind = S_ISREG(status.st_mode)   ? file_kind::regular
                     : S_ISDIR(status.st_mode) ? file_kind::directory
                                               : file_kind::other;
    return {{true, status.st_dev, status.st_ino},
            kind,
            static_cast<unsigned long>(status.st_nlink),
            status.st_uid,
            status.st_gid,
            status.st_mode & 07777U};
}

}  // namespace

bool status_of_open_file(int fd, file_status& status) {
    struct stat found {};
    if (fstat(fd, &found) != 0) {
        return false;
    }
    status = status_from(found);
    return true;
}

bool status_of_path(const char* path, file_status& status) {
    struct stat found {};
    if (::stat(path, &found) != 0) {
        return false;
    }
    status = status_from(found);
    return true;
}

// The owner first: giving a file away clears its set-user and set-group bits, which the mode then
// restores. FAT and FUSE keep no owners, and a user may not give a file to another: the report then
// belongs to who wrote it.
void keep_owner_and_mode(int fd, const file_status& replaced) {
    if (fchown(fd, replaced.owner, replaced.group) != 0) {
        errno = 0;
    }
    if (fchmod(fd, replaced.mode) != 0) {
        errno = 0;
    }
}

bool sync_file(int fd) {
    int result;
    do {
        result = fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;  // EINVAL: a file that cannot be synced, such as a pipe
}

bool put_in_place(int fd, const char* from, const char* to) {
    bool renamed = std::rename(from, to) == 0;
    ::close(fd);
    return renamed;
}

lock_outcome lock_exclusively(int fd) {
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return lock_outcome::taken;
    }
    return errno == EWOULDBLOCK ? lock_outcome::held : lock_outcome::unsupported;
}

bool resolve_path(const char* path, char* target, std::size_t size) {
    char current[PATH_MAX + 64];
    if (path[0] == '\0' || std::strlen(path) >= sizeof current) {
        errno = path[0] == '\0' ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::strcpy(current, path);
    constexpr int most_links = 40;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (lstat(current, &status) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            break;  // a file yet to be made
        }
        if (!S_ISLNK(status.st_mode)) {
            break;
        }
        char link[sizeof current];
        ssize_t length = readlink(current, link, sizeof link - 1);
        if (links == most_links || length < 0 || static_cast<std::size_t>(length) >= sizeof link - 1) {
            return false;
        }
        link[length] = '\0';
        const char* slash = std::strrchr(current, '/');
        if (link[0] == '/' || slash == nullptr) {
            std::strcpy(current, link);
        } else {
            auto folder = static_cast<std::size_t>(slash - current) + 1;
            if (folder + static_cast<std::size_t>(length) >= sizeof current) {
                return false;
            }
            std::memcpy(current + folder, link, static_cast<std::size_t>(length) + 1);
        }
    }
    const char* slash = std::strrchr(current, '/');
    const char* name = slash == nullptr ? current : slash + 1;
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        errno = EISDIR;
        return false;  // a folder
    }
    char folder[sizeof current];
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else if (slash == current) {
        std::strcpy(folder, "/");
    } else {
        std::memcpy(folder, current, static_cast<std::size_t>(slash - current));
        folder[slash - current] = '\0';
    }
    char resolved[PATH_MAX];
    if (realpath(folder, resolved) == nullptr) {
        return false;
    }
    const char* separator = std::strcmp(resolved, "/") == 0 ? "" : "/";
    int length = std::snprintf(target, size, "%s%s%s", resolved, separator, name);
    if (length <= 0 || static_cast<std::size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

bool same_name_in_any_case(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; lower(*a) == lower(*b); ++a, ++b) {
        if (*a == '\0') {
            return true;
        }
    }
    return false;
}

void folder_of(const char* target, char* folder, std::size_t size) {
    const char* slash = std::strrchr(target, '/');
    auto length = static_cast<std::size_t>(slash - target);
    if (length == 0 || length >= size) {
        std::snprintf(folder, size, "/");
        return;
    }
    std::memcpy(folder, target, length);
    folder[length] = '\0';
}

void name_of_open_file(int fd, char* name, std::size_t size) {
    name[0] = '\0';
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, name, size - 1);
    name[length > 0 && name[0] == '/' ? length : 0] = '\0';
}

const char* temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

bool find_in_other_case(const char* name, char* found, std::size_t size) {
    struct stat status {};
    if (::stat(name, &status) == 0 || errno != ENOENT) {
        return false;  // the file is there, though it cannot be read
    }
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        return false;
    }
    int matches = 0;
    bool fits = false;
    while (const dirent* entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, name) == 0) {
            int length = std::snprintf(found, size, "%s", entry->d_name);
            fits = length > 0 && static_cast<std::size_t>(length) < size;
            ++matches;
        }
    }
    closedir(folder);
    return matches == 1 && fits;
}

bool folder_keeps_case_apart(const char* folder) {
    // Named as a temporary of this process that no report uses (number 0): a probe that a kill
    // leaves behind is removed as stale by a later run.
    char probe[PATH_MAX];
    char other[PATH_MAX];
    int length = std::snprintf(probe, sizeof probe, "%s/KORVEN-%ld-0.tmp", folder, current_process());
    std::snprintf(other, sizeof other, "%s/korven-%ld-0.TMP", folder, current_process());
    int fd = length > 0 && static_cast<std::size_t>(length) < sizeof probe
                 ? open_retrying(probe, O_RDWR | O_CREAT | O_EXCL)
                 : -1;
    if (fd < 0) {
        return false;
    }
    lock_exclusively(fd);  // a run that sweeps the folder meanwhile leaves it alone
    // Any file under the other spelling is the probe itself: FUSE may give it an inode number of its own
    // for each name it was looked up by, so the name alone decides.
    struct stat found {};
    bool apart = ::stat(other, &found) != 0 && errno == ENOENT;
    ::close(fd);
    ::unlink(probe);
    return apart;
}

std::FILE* create_scratch_file() { return std::tmpfile(); }

namespace {

// The stack of the program's threads: their deepest work is a report taking a call, a few KB.
constexpr std::size_t thread_stack_size = std::size_t{512} * 1024;

void* run_thread(void* started) {
    auto* thread = static_cast<program_thread*>(started);
    thread->body(thread->argument);
    return nullptr;
}

}  // namespace

bool start_thread(program_thread& thread, void (*body)(void*), void* argument) {
#if defined(__GLIBC__)
    // A thread of its own malloc arena would take 64 MB of address space at once: under a limit of it
    // (ulimit -v), the thread's every block would then take a mapping of its own.
    mallopt(M_ARENA_MAX, 1);
#endif
    thread.body = body;
    thread.argument = argument;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attributes, thread_stack_size);
    sigset_t every_signal;
    sigset_t before;
    sigfillset(&every_signal);
    pthread_sigmask(SIG_SETMASK, &every_signal, &before);
    pthread_t made{};
    thread.running = pthread_create(&made, &attributes, run_thread, &thread) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (!thread.running) {
        return false;
    }
    static_assert(sizeof made <= sizeof thread.handle);
    std::memcpy(&thread.handle, &made, sizeof made);
    return true;
}

void join_thread(program_thread& thread) {
    if (thread.running) {
        pthread_t made{};
        std::memcpy(&made, &thread.handle, sizeof made);
        pthread_join(made, nullptr);
        thread.running = false;
    }
}

// Closed before it is removed: FUSE keeps a file removed while open under a hidden name of its own.
// No live process can make a file of this name again meanwhile, as a name that exists is never taken.
void remove_unlocked_files(const char* folder, bool (*ours)(const char* name)) {
    DIR* entries = opendir(folder);
    if (entries == nullptr) {
        return;
    }
    int folder_fd = dirfd(entries);
    while (const dirent* entry = readdir(entries)) {
        if (!ours(entry->d_name)) {
            continue;
        }
        int fd = openat(folder_fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        bool dead = lock_exclusively(fd) == lock_outcome::taken && fstat(fd, &opened) == 0 &&
                    fstatat(folder_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
                    opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        ::close(fd);
        if (dead) {
            unlinkat(folder_fd, entry->d_name, 0);
        }
    }
    closedir(entries);
}

// ---------------------------------------------------------------- processes and signals

bool local_time(std::time_t time, std::tm& local) { return localtime_r(&time, &local) != nullptr; }

long current_process() { return static_cast<long>(getpid()); }

namespace {

// The signals whose default action ends the process.
constexpr int ending_signals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF,   SIGXCPU, SIGIO,  SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr std::size_t ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

struct interruption_state {
    void (*cleanup)();                // what must be done before the process ends, or nullptr
    bool installed;                   // the ending signals call it
    bool taken[ending_signal_count];  // which of them had their default action, and now call it
    sigset_t before_hold;             // the signal mask that release_interruptions restores
};

interruption_state interruption{};

void clean_up() {
    if (interruption.cleanup != nullptr) {
        interruption.cleanup();
    }
}

void clean_up_and_reraise(int signal_number) {
    clean_up();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

}  // namespace

// Leaves alone a signal that is ignored or already handled: the keyboard's handler cleans up itself.
void clean_up_on_interruption(void (*cleanup)()) {
    interruption.cleanup = cleanup;
    if (interruption.installed) {
        return;
    }
    for (std::size_t i = 0; i < ending_signal_count; ++i) {
        struct sigaction current {};
        interruption.taken[i] = sigaction(ending_signals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                                (current.sa_flags & SA_SIGINFO) == 0;
        if (interruption.taken[i]) {
            struct sigaction action {};
            action.sa_handler = clean_up_and_reraise;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_NODEFER;
            sigaction(ending_signals[i], &action, nullptr);
        }
    }
    interruption.installed = true;
}

// Only the signals that still call the clean-up get their default action back: the keyboard's
// handlers, put in place since, stay.
void stop_cleaning_up_on_interruption() {
    if (!interruption.installed) {
        return;
    }
    for (std::size_t i = 0; i < ending_signal_count; ++i) {
        struct sigaction current {};
        if (interruption.taken[i] && sigaction(ending_signals[i], nullptr, &current) == 0 &&
            current.sa_handler == clean_up_and_reraise) {
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(ending_signals[i], &action, nullptr);
        }
    }
    interruption.installed = false;
}

void hold_interruptions() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : ending_signals) {
        sigaddset(&ending, signal_number);
    }
    sigprocmask(SIG_BLOCK, &ending, &interruption.before_hold);
}

void release_interruptions() { sigprocmask(SIG_SETMASK, &interruption.before_hold, nullptr); }

// ---------------------------------------------------------------- standard streams and the keyboard

void open_standard_streams() {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (fcntl(standard, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is the closed one, since those below it are open by now.
        int fd = ::open("/dev/null", O_RDWR);
        if (fd >= 0 && fd != standard) {
            dup2(fd, standard);
            ::close(fd);
        }
    }
}

bool is_terminal(standard_stream stream) { return isatty(static_cast<int>(stream)) != 0; }

// A terminal here takes the bytes as they are, in whatever character set it was set to.
bool console_shows_characters(std::FILE* /*stream*/) { return false; }

bool write_console_characters(std::FILE* /*stream*/, const char* /*utf8*/, std::size_t /*length*/) { return false; }

// A terminal outlives the programs started in it.
bool console_is_own() { return false; }

// Arguments come as the terminal sends them: the pound sign is UTF-8's two bytes or code page 437's 0x9C.
bool is_pound_sign_of_arguments(unsigned char /*byte*/) { return false; }

int read_input_byte() {
    unsigned char key;
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, &key, 1);
        if (got == 1) {
            return key;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}

namespace {

struct keyboard_state {
    volatile sig_atomic_t changed;  // the terminal is in single-key mode and must be restored
    termios original;               // the settings found before the question
    termios single_key;             // the settings while the question waits for its key
    bool handlers_installed;        // the signal handlers that restore the terminal are in place
};

keyboard_state keyboard{};

constexpr int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void handle_with(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// A user must never be left with a terminal that does not echo: restore it, then let the signal
// do what it would have done. Only a stop (Ctrl-Z) comes back, once the job is continued: the
// question then goes on waiting for its key. Every other of these signals ends the process, which
// then cleans up first (this handler takes the place of the one that does).
void restore_and_reraise(int signal_number) {
    bool was_changed = keyboard.changed != 0;
    restore_keyboard();
    if (signal_number != SIGTSTP) {
        clean_up();
    }
    handle_with(signal_number, SIG_DFL);
    sigset_t this_signal;
    sigemptyset(&this_signal);
    sigaddset(&this_signal, signal_number);
    sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
    raise(signal_number);
    handle_with(signal_number, restore_and_reraise);
    if (was_changed && tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.single_key) == 0) {
        keyboard.changed = 1;
    }
}

void install_keyboard_handlers() {
    if (keyboard.handlers_installed) {
        return;
    }
    // A signal that was ignored when the run began (nohup) stays ignored: it ends nothing to clean up after.
    for (int signal_number : restoring_signals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            handle_with(signal_number, restore_and_reraise);
        }
    }
    keyboard.handlers_installed = true;
}

bool enter_single_key_mode() {
    if (tcgetattr(STDIN_FILENO, &keyboard.original) != 0) {
        return false;
    }
    install_keyboard_handlers();
    keyboard.single_key = keyboard.original;
    keyboard.single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyboard.single_key.c_cc[VMIN] = 1;
    keyboard.single_key.c_cc[VTIME] = 0;
    keyboard.changed = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.single_key) != 0) {
        restore_keyboard();
        return false;
    }
    return true;
}

}  // namespace

int read_key_without_echo() {
    bool single_key = enter_single_key_mode();
    int key = read_input_byte();
    if (single_key) {
        restore_keyboard();
    }
    return key;
}

// Only once the session's lines have reached the screen can the keys typed while they scrolled by
// be told from the answer.
void discard_typed_keys() {
    if (isatty(STDOUT_FILENO)) {
        tcdrain(STDOUT_FILENO);
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
}

void restore_keyboard() {
    if (keyboard.changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.original);
        keyboard.changed = 0;
    }
}

// ---------------------------------------------------------------- memory

namespace {

// Bytes the system reports available, from /proc/meminfo, or the free physical pages.
unsigned long long available_system_memory() {
    unsigned long long kilobytes = 0;
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        constexpr char available[] = "MemAvailable:";
        char line[128];
        while (std::fgets(line, sizeof line, info) != nullptr) {
            if (std::strncmp(line, available, sizeof available - 1) == 0) {
                kilobytes = std::strtoull(line + sizeof available - 1, nullptr, 10);
                break;
            }
        }
        std::fclose(info);
    }
    if (kilobytes > 0) {
        return kilobytes * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<unsigned long long>(pages) * page_size : 0;
}

// The room left below the process's address-space limit, or false when there is no limit.
bool address_space_room(unsigned long long& room) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    unsigned long long used = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        char sizes[128];
        if (std::fgets(sizes, sizeof sizes, statm) != nullptr) {
            used = std::strtoull(sizes, nullptr, 10) * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
        }
        std::fclose(statm);
    }
    room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    return true;
}

}  // namespace

unsigned long long available_memory() {
    unsigned long long bytes = available_system_memory();
    unsigned long long room;
    if (address_space_room(room) && room < bytes) {
        bytes = room;
    }
    return bytes;
}

// The C library keeps released blocks for reuse, and the blocks of a session fit its quick lists, which
// keep the rest of the heap from shrinking.
void give_back_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace korven
