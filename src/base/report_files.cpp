#include "base/report_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/messages.h"
#include "base/text_reader.h"

namespace korven {

namespace {

// Reports of a run that are kept apart from each other: as many as may be open at once.
constexpr std::size_t remembered_reports = temporary_slots;

struct file_identity {
    bool known;    // the file exists, and device and inode are its own
    dev_t device;  // the device that holds it
    ino_t inode;   // its inode on that device
};

struct report_identity {
    file_identity file;                // the report's file, when it existed or is written directly
    char target[temporary_path_size];  // its path, the folder and symlinks resolved
};

// A report is written into a temporary file beside it and renamed over it once complete, so that an
// interrupted or failed run leaves the previous report whole. The table of temporaries is fixed, so
// that a signal handler can remove them without touching the heap.
struct temporary_file {
    volatile sig_atomic_t in_use;      // the slot holds a temporary that is not renamed yet
    char path[temporary_path_size];    // the temporary
    char target[temporary_path_size];  // the file it replaces when complete
};

struct report_files_state {
    file_identity usage_log;                      // the usage log being read
    file_identity tariff_file;                    // the tariff file that was read
    report_identity reports[remembered_reports];  // the reports opened so far in this run
    std::size_t report_count;                     // how many of them
    temporary_file temporaries[temporary_slots];  // the temporaries of the writers open now
    unsigned long names_tried;                    // temporary names tried so far, each used once
    bool handlers_installed;                      // the signals below remove the temporaries
};

report_files_state files{};

file_identity identity_of(const struct stat& status) { return {true, status.st_dev, status.st_ino}; }

bool same_file(const file_identity& a, const file_identity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// Whether the file is one of the program's own standard streams (korven /T/dev/stdout >calls.txt):
// replacing it would leave the stream writing into a file that is gone.
bool is_standard_stream(const file_identity& file) {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        struct stat status {};
        if (fstat(standard, &status) == 0 && same_file(file, identity_of(status))) {
            return true;
        }
    }
    return false;
}

// The path with every symlink of its last part followed, then its folder resolved: where a report
// given this path ends up, whether it exists yet or not. False when there is no such place.
bool resolve_report_path(const char* path, char (&target)[temporary_path_size]) {
    char current[temporary_path_size];
    if (path[0] == '\0' || std::strlen(path) >= sizeof current) {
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
        char link[temporary_path_size];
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
        return false;  // a folder
    }
    char folder[temporary_path_size];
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
    int length = std::snprintf(target, sizeof target, "%s%s%s", resolved, separator, name);
    return length > 0 && static_cast<std::size_t>(length) < sizeof target;
}

// Why a report may not be written to this file or path, if it may not.
report_opening refusal_for(const file_identity& file, const char* target) {
    if (same_file(file, files.usage_log)) {
        return report_opening::usage_log;
    }
    if (same_file(file, files.tariff_file)) {
        return report_opening::tariff_file;
    }
    for (std::size_t i = 0; i < files.report_count; ++i) {
        const report_identity& earlier = files.reports[i];
        if (same_file(file, earlier.file) || std::strcmp(target, earlier.target) == 0) {
            return report_opening::earlier_report;
        }
    }
    return report_opening::opened;
}

void remember_report(const file_identity& file, const char* target) {
    if (files.report_count < remembered_reports) {
        report_identity& report = files.reports[files.report_count++];
        report.file = file;
        std::strcpy(report.target, target);
    }
}

int open_without_truncating(const char* path, int flags) { return open_retrying(path, flags | O_WRONLY | O_NOCTTY); }

// Writes straight into the open file, once it has proved to be no file that is kept apart; only then
// is it emptied.
report_opening write_directly(text_writer& writer, int fd, const char* path, const char* target) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return report_opening::cannot_open;
    }
    file_identity file = identity_of(status);
    // Two reports may share a device or a pipe (/dev/null, /dev/stdout); only files are kept apart.
    report_opening refusal = refusal_for(file, S_ISREG(status.st_mode) ? target : "");
    if (refusal != report_opening::opened) {
        ::close(fd);
        return refusal;
    }
    if (S_ISREG(status.st_mode)) {
        if (ftruncate(fd, 0) != 0) {
            ::close(fd);
            return report_opening::cannot_open;
        }
        remember_report(file, target);
    }
    attach_writer(writer, fd, path);
    return report_opening::opened;
}

// The signals that end the process, after which no temporary may be left behind.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

void remove_and_reraise(int signal_number) {
    remove_temporary_files();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// Leaves alone a signal that is ignored or already handled: the keyboard's handler removes the
// temporaries itself.
void install_removing_handlers() {
    if (files.handlers_installed) {
        return;
    }
    for (int signal_number : ending_signals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction action {};
            action.sa_handler = remove_and_reraise;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_NODEFER;
            sigaction(signal_number, &action, nullptr);
        }
    }
    files.handlers_installed = true;
}

int free_temporary_slot() {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot) {
        if (files.temporaries[slot].in_use == 0) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

// A new temporary file in the folder of `target`, its path in the slot; -1 when none can be made.
int create_temporary(temporary_file& temporary, const char* target) {
    const char* slash = std::strrchr(target, '/');
    auto folder_length = static_cast<int>(slash - target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int length = std::snprintf(temporary.path, sizeof temporary.path, "%.*s/KORVEN-%ld-%lu.tmp", folder_length,
                                   target, static_cast<long>(getpid()), ++files.names_tried);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary.path) {
            return -1;
        }
        // Marked in use before it exists, so that a signal arriving meanwhile removes it too.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        temporary.in_use = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int fd = open_retrying(temporary.path, O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0) {
            return fd;
        }
        temporary.in_use = 0;
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Renames a complete temporary over its target, or removes it; false when the target was not replaced.
bool rename_or_remove(temporary_file& temporary, bool complete) {
    bool replaced = complete && std::rename(temporary.path, temporary.target) == 0;
    if (!replaced) {
        ::unlink(temporary.path);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary.in_use = 0;
    return replaced;
}

// Writes into a new temporary file in the folder of `target` (a path whose folder is resolved), which
// replaces the target when closed whole and is removed otherwise, or when a signal ends the process.
// `existing` is the status of the target to take the owner and permission bits from, or nullptr for a
// new file (0666 less the umask). False, with nothing created, when no such temporary can be made.
bool open_replacing_writer(text_writer& writer, const char* target, const char* name, const struct stat* existing) {
    int slot = free_temporary_slot();
    if (slot < 0 || std::strchr(target, '/') == nullptr || std::strlen(target) >= temporary_path_size) {
        return false;
    }
    temporary_file& temporary = files.temporaries[slot];
    install_removing_handlers();
    int fd = create_temporary(temporary, target);
    if (fd < 0) {
        return false;
    }
    // The report keeps the owner and the permission bits of the file it replaces; where it cannot,
    // it is not replaced this way.
    if (existing != nullptr &&
        (fchown(fd, existing->st_uid, existing->st_gid) != 0 || fchmod(fd, existing->st_mode & 07777) != 0)) {
        ::close(fd);
        rename_or_remove(temporary, false);
        return false;
    }
    std::strcpy(temporary.target, target);
    attach_writer(writer, fd, name);
    writer.temporary = slot;
    return true;
}

}  // namespace

report_opening open_report(text_writer& writer, const char* path) {
    char target[temporary_path_size];
    if (!resolve_report_path(path, target)) {
        return report_opening::cannot_open;
    }
    int fd = open_without_truncating(path, 0);
    if (fd < 0) {
        struct stat status {};
        if (errno != ENOENT) {
            // A file kept apart is refused as such even where it could not be written anyway; any
            // other file that may not be written stays one that cannot be opened.
            bool exists = ::stat(path, &status) == 0;
            report_opening refusal = exists ? refusal_for(identity_of(status), target) : report_opening::opened;
            return refusal != report_opening::opened ? refusal : report_opening::cannot_open;
        }
        report_opening refusal = refusal_for(file_identity{}, target);
        if (refusal != report_opening::opened) {
            return refusal;
        }
        if (open_replacing_writer(writer, target, path, nullptr)) {
            remember_report(file_identity{}, target);
            return report_opening::opened;
        }
        fd = open_without_truncating(path, O_CREAT);
        return fd < 0 ? report_opening::cannot_open : write_directly(writer, fd, path, target);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        ::close(fd);
        return report_opening::cannot_open;
    }
    file_identity file = identity_of(status);
    // A file with other names keeps them only if it is written in place.
    bool replaceable = S_ISREG(status.st_mode) && status.st_nlink == 1 && !is_standard_stream(file);
    if (!replaceable) {
        return write_directly(writer, fd, path, target);
    }
    report_opening refusal = refusal_for(file, target);
    if (refusal != report_opening::opened) {
        ::close(fd);
        return refusal;
    }
    if (!open_replacing_writer(writer, target, path, &status)) {
        return write_directly(writer, fd, path, target);
    }
    ::close(fd);
    remember_report(file, target);
    return report_opening::opened;
}

const char* refusal_message(report_opening opening) {
    switch (opening) {
        case report_opening::usage_log: return msg::refusing_log;
        case report_opening::tariff_file: return msg::refusing_tariff_file;
        case report_opening::earlier_report: return msg::refusing_second_report;
        default: return nullptr;
    }
}

void protect_usage_log(const text_reader& log) {
    files.usage_log.known = identify_file(log, files.usage_log.device, files.usage_log.inode);
}

void protect_tariff_file(const text_reader& tariff_file) {
    files.tariff_file.known = identify_file(tariff_file, files.tariff_file.device, files.tariff_file.inode);
}

bool temporary_abandoned(int slot) { return files.temporaries[slot].in_use == 0; }

bool finish_temporary(int slot, bool complete) { return rename_or_remove(files.temporaries[slot], complete); }

void remove_temporary_files() {
    for (temporary_file& temporary : files.temporaries) {
        if (temporary.in_use != 0) {
            ::unlink(temporary.path);
        }
    }
}

void abandon_temporary_files() {
    remove_temporary_files();
    for (temporary_file& temporary : files.temporaries) {
        temporary.in_use = 0;
    }
}

void reset_report_files() {
    abandon_temporary_files();
    report_files_state fresh{};
    fresh.names_tried = files.names_tried;
    fresh.handlers_installed = files.handlers_installed;
    files = fresh;
}

}  // namespace korven
