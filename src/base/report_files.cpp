#include "base/report_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/losses.h"
#include "base/messages.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/text_reader.h"

namespace korven {

namespace {

// Reports of a run that are kept apart from each other: as many as may be open at once.
constexpr std::size_t remembered_reports = temporary_slots;

struct report_identity {
    file_identity file;                // the report's file, when it existed or is written directly
    char target[temporary_path_size];  // its path, the folder and symlinks resolved
};

// Every report is written whole into a temporary beside its target and takes the target's place by
// rename at the end of the run, once every report is complete (commit_reports): a run that is
// interrupted or fails leaves the previous reports whole. The temporary is named, and held under an
// exclusive lock for as long as its run lives, so that a later run can tell the temporary of a run
// that was killed (whose lock it can take) from one of a live run anywhere. Only a target whose folder
// may not be written is written in place: its temporary lies in the folder for temporary files, and
// its bytes are copied into the target at the end. The table is fixed, so that a signal handler can
// remove the temporaries without touching the heap.
enum temporary_stage : sig_atomic_t {
    stage_free = 0,  // holds nothing
    stage_writing,   // its writer is open and owns the temporary's descriptor
    stage_complete,  // its writer was closed whole: the temporary waits for commit_reports
};

struct report_temporary {
    volatile sig_atomic_t stage;       // a temporary_stage
    volatile sig_atomic_t named;       // `path` names the temporary on disk, to be removed if the run stops
    volatile int fd = -1;              // the temporary, open and locked until it has taken its place
    volatile int target_fd = -1;       // the target, open since the report was opened, when written in place
    bool other_names = false;          // the target has other names (hard links), which keep the previous report
    const char* name = nullptr;        // the report's path as given, for the messages
    char path[temporary_path_size];    // the temporary's name while it has one
    char target[temporary_path_size];  // the file it replaces
};

struct report_files_state {
    file_identity usage_logs[most_usage_logs];      // the usage logs read
    std::size_t usage_log_count;                    // how many of them
    file_identity tariff_file;                      // the tariff file that was read
    report_identity reports[remembered_reports];    // the reports opened so far in this run
    std::size_t report_count;                       // how many of them
    report_temporary temporaries[temporary_slots];  // the temporaries of the reports of this run
    unsigned long names_tried;                      // temporary names tried so far, each used once
};

report_files_state files{};

bool same_file(const file_identity& a, const file_identity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// Whether the file is one of the program's own standard streams (korven /T/dev/stdout >calls.txt):
// replacing it would leave the stream writing into a file that is gone.
bool is_standard_stream(int standard, const file_identity& file) {
    file_status status{};
    return status_of_open_file(standard, status) && same_file(file, status.identity);
}

bool is_standard_stream(const file_identity& file) {
    return is_standard_stream(STDIN_FILENO, file) || is_standard_stream(STDOUT_FILENO, file) ||
           is_standard_stream(STDERR_FILENO, file);
}

// Whether two resolved report paths name one file, whether it exists yet or not: the same name in one
// folder (the same folder by device and inode), or, in a folder that folds case (FAT, exFAT, SMB,
// casefolded ext4, always on Windows), the same name in other letter case.
bool same_report_path(const char* a, const char* b) {
    const char* name_a = std::strrchr(a, path_separator[0]);
    const char* name_b = std::strrchr(b, path_separator[0]);
    if (name_a == nullptr || name_b == nullptr || !same_name_in_any_case(name_a, name_b)) {
        return false;
    }
    char folder_a[temporary_path_size];
    char folder_b[temporary_path_size];
    folder_of(a, folder_a, sizeof folder_a);
    folder_of(b, folder_b, sizeof folder_b);
    file_status status_a{};
    file_status status_b{};
    bool one_folder = status_of_path(folder_a, status_a) && status_of_path(folder_b, status_b) &&
                      same_file(status_a.identity, status_b.identity);
    return std::strcmp(a, b) == 0 ||
           (one_folder && (std::strcmp(name_a, name_b) == 0 || !folder_keeps_case_apart(folder_a)));
}

// Why a report may not be written to this file or path, if it may not. `target` is empty for a
// device or a pipe, which is compared by its identity alone. An input is compared by its identity
// alone: in a folder that folds case, its name in other letter case opens the input itself.
report_opening refusal_for(const file_identity& file, const char* target) {
    for (std::size_t i = 0; i < files.usage_log_count; ++i) {
        if (same_file(file, files.usage_logs[i])) {
            return report_opening::usage_log;
        }
    }
    if (same_file(file, files.tariff_file)) {
        return report_opening::tariff_file;
    }
    for (std::size_t i = 0; i < files.report_count; ++i) {
        const report_identity& earlier = files.reports[i];
        if (same_file(file, earlier.file) || (target[0] != '\0' && same_report_path(target, earlier.target))) {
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

int free_temporary_slot() {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot) {
        if (files.temporaries[slot].stage == stage_free) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

constexpr char temporary_prefix[] = "KORVEN-";
constexpr char temporary_suffix[] = ".tmp";

// Gives the temporary a fresh name in `folder`: false when it does not fit.
bool name_temporary(report_temporary& temporary, const char* folder) {
    std::size_t folder_length = std::strlen(folder);
    bool ends_in_separator = folder_length > 0 && folder[folder_length - 1] == path_separator[0];
    int length = std::snprintf(temporary.path, sizeof temporary.path, "%s%s%s%ld-%lu%s", folder,
                               ends_in_separator ? "" : path_separator, temporary_prefix, current_process(),
                               ++files.names_tried, temporary_suffix);
    return length > 0 && static_cast<std::size_t>(length) < sizeof temporary.path;
}

// Whether a name is one that name_temporary gives (KORVEN-digits-digits.tmp), of this run or another.
bool is_temporary_name(const char* name) {
    if (std::strncmp(name, temporary_prefix, sizeof temporary_prefix - 1) != 0) {
        return false;
    }
    const char* rest = name + sizeof temporary_prefix - 1;
    for (int number = 0; number < 2; ++number) {
        const char* digits = rest;
        while (is_digit(*rest)) {
            ++rest;
        }
        if (rest == digits || *rest != (number == 0 ? '-' : '.')) {
            return false;
        }
        rest += number == 0 ? 1 : 0;
    }
    return std::strcmp(rest, temporary_suffix) == 0;
}

// Whether the name still names the open file: a run that found its lock free may have removed it.
bool names_open_file(const char* path, int fd) {
    file_status named{};
    file_status opened{};
    return status_of_path(path, named) && status_of_open_file(fd, opened) && same_file(named.identity, opened.identity);
}

// A new temporary in `folder`, open for reading and writing and locked; -1, with errno set, when none
// can be made. The temporaries of runs that have ended are removed from the folder first.
int create_temporary(report_temporary& temporary, const char* folder) {
    clean_up_on_interruption(remove_temporary_files);
    remove_unlocked_files(folder, is_temporary_name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!name_temporary(temporary, folder)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // Marked named before it exists, so that a signal arriving meanwhile removes it too; on
        // Windows the console's handler runs beside this thread and waits for the hold instead.
        hold_interruptions();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        temporary.named = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int fd = open_retrying(temporary.path, O_RDWR | O_CREAT | O_EXCL);
        release_interruptions();
        if (fd >= 0 && lock_exclusively(fd) != lock_outcome::held && names_open_file(temporary.path, fd)) {
            return fd;
        }
        int reason = errno;
        if (fd >= 0) {
            ::close(fd);  // another run took it for the temporary of a run that ended, and removes it
            reason = EEXIST;
        }
        temporary.named = 0;
        if (reason != EEXIST) {
            errno = reason;
            return -1;
        }
    }
    return -1;
}

// Closes what the slot holds, then removes its temporary's name, if it has one; the slot is free then.
void drop_temporary(report_temporary& temporary) {
    for (volatile int* fd : {&temporary.fd, &temporary.target_fd}) {
        if (*fd >= 0) {
            ::close(*fd);
        }
        *fd = -1;
    }
    if (temporary.named != 0) {
        ::unlink(temporary.path);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary.named = 0;
    temporary.stage = stage_free;
}

// Whether creating a file in a folder failed because the folder may not be written.
bool folder_refused(int reason) { return reason == EACCES || reason == EPERM; }

// Writes into a new temporary that takes the target's place at the end. `replaced` is the status of an
// existing target, whose owner and permission bits the report keeps, or nullptr for a new file (0666
// less the umask); `target_fd` is that target open for writing, or -1, and is closed here unless its
// folder may not be written: then the report is written into it at the end, from a temporary in the
// folder for temporary files. False, with nothing left and errno set, when no temporary can be made.
bool write_to_temporary(text_writer& writer, const char* path, const char* target, const file_status* replaced,
                        int target_fd) {
    int slot = free_temporary_slot();
    if (slot < 0) {
        if (target_fd >= 0) {
            ::close(target_fd);
        }
        errno = EMFILE;
        return false;
    }
    report_temporary& temporary = files.temporaries[slot];
    char folder[temporary_path_size];
    folder_of(target, folder, sizeof folder);
    int fd = create_temporary(temporary, folder);
    bool in_place = fd < 0 && target_fd >= 0 && folder_refused(errno);
    if (in_place) {
        fd = create_temporary(temporary, temporary_folder());
    }
    if (fd < 0 || !in_place) {
        if (target_fd >= 0) {
            int reason = errno;
            ::close(target_fd);
            errno = reason;
        }
        target_fd = -1;
    }
    if (fd < 0) {
        return false;
    }
    if (replaced != nullptr && !in_place) {
        keep_owner_and_mode(fd, *replaced);
    }
    temporary.fd = fd;
    temporary.target_fd = target_fd;
    temporary.other_names = replaced != nullptr && !in_place && replaced->links > 1;
    temporary.name = path;
    std::strcpy(temporary.target, target);
    temporary.stage = stage_writing;
    attach_writer(writer, fd, path);
    writer.temporary = slot;
    return true;
}

// Takes the open file as the report once it has proved to be no file that is kept apart: two reports
// may share a device or a pipe (/dev/null, /dev/stdout); only files are kept apart, and a file is
// emptied, when `empty_it`, only after that proof.
report_opening take_open_file(text_writer& writer, int fd, const char* name, const char* target, bool empty_it) {
    file_status status{};
    if (!status_of_open_file(fd, status) || status.kind == file_kind::directory) {
        ::close(fd);
        errno = EISDIR;
        return report_opening::cannot_open;
    }
    const file_identity& file = status.identity;
    bool regular = status.kind == file_kind::regular;
    report_opening refusal = refusal_for(file, regular ? target : "");
    if (refusal != report_opening::opened) {
        ::close(fd);
        return refusal;
    }
    if (regular) {
        if (empty_it && ftruncate(fd, 0) != 0) {
            ::close(fd);
            return report_opening::cannot_open;
        }
        remember_report(file, target);
    }
    attach_writer(writer, fd, name);
    return report_opening::opened;
}

void protect_input(file_identity& input, const text_reader& reader) {
    file_status status{};
    input = reader.fd >= 0 && status_of_open_file(reader.fd, status) ? status.identity : file_identity{};
}

// Every byte of the temporary into the target, from its start, then the target cut to their length:
// the one case in which a report is not replaced in one step.
bool copy_into_target(report_temporary& temporary) {
    int from = temporary.fd;
    int to = temporary.target_fd;
    temporary.target_fd = -1;
    off_t length = lseek(from, 0, SEEK_END);
    bool copied = length >= 0 && lseek(from, 0, SEEK_SET) == 0 && lseek(to, 0, SEEK_SET) == 0;
    char buffer[1 << 16];
    for (ssize_t got = 1; copied && got > 0;) {
        do {
            got = ::read(from, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        copied = got >= 0 && write_every_byte(to, buffer, static_cast<std::size_t>(got));
    }
    copied = copied && ftruncate(to, length) == 0 && sync_file(to);
    return ::close(to) == 0 && copied;
}

// Puts a complete temporary in its target's place; false when the target keeps its previous file.
bool commit_temporary(report_temporary& temporary) {
    if (temporary.target_fd >= 0) {
        return copy_into_target(temporary);
    }
    int fd = temporary.fd;
    temporary.fd = -1;
    if (!put_in_place(fd, temporary.path, temporary.target)) {
        return false;
    }
    temporary.named = 0;
    if (temporary.other_names) {
        print_error(msg::other_names_keep_previous, temporary.name);
    }
    return true;
}

}  // namespace

report_opening open_standard_output(text_writer& writer, const char* name) {
    int fd = dup(STDOUT_FILENO);
    if (fd < 0) {
        return report_opening::cannot_open;
    }
    char target[temporary_path_size];
    name_of_open_file(fd, target, sizeof target);
    // Written where the standard output stands: what the shell put there (>>) stays.
    report_opening opening = take_open_file(writer, fd, name, target, false);
    writer.on_standard_output = opening == report_opening::opened;
    return opening;
}

report_opening open_report(text_writer& writer, const char* path) {
    char target[temporary_path_size];
    if (!resolve_path(path, target, sizeof target)) {
        return report_opening::cannot_open;
    }
    // Opened without emptying it: only to learn which file it is and that it may be written.
    int fd = open_retrying(path, O_WRONLY);
    if (fd < 0) {
        int reason = errno;  // for the message that says why
        file_status status{};
        bool exists = reason != ENOENT && status_of_path(path, status);
        report_opening refusal = refusal_for(exists ? status.identity : file_identity{}, target);
        if (refusal != report_opening::opened || reason != ENOENT) {
            errno = reason;
            // A file kept apart is refused as such even where it could not be written anyway; any
            // other file that may not be written stays one that cannot be opened.
            return refusal != report_opening::opened ? refusal : report_opening::cannot_open;
        }
        if (!write_to_temporary(writer, path, target, nullptr, -1)) {
            return report_opening::cannot_open;
        }
        remember_report(file_identity{}, target);
        return report_opening::opened;
    }
    file_status status{};
    if (!status_of_open_file(fd, status)) {
        ::close(fd);
        return report_opening::cannot_open;
    }
    // Opened anew, the standard output would have an offset of its own and write over what the
    // program prints there: it is written through the program's own descriptor instead.
    if (is_standard_stream(STDOUT_FILENO, status.identity)) {
        ::close(fd);
        return open_standard_output(writer, path);
    }
    // Devices, pipes and the other standard streams are written straight into.
    if (status.kind != file_kind::regular || is_standard_stream(status.identity)) {
        return take_open_file(writer, fd, path, target, true);
    }
    report_opening refusal = refusal_for(status.identity, target);
    if (refusal != report_opening::opened) {
        ::close(fd);
        return refusal;
    }
    if (!write_to_temporary(writer, path, target, &status, fd)) {
        return report_opening::cannot_open;
    }
    remember_report(status.identity, target);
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
    if (files.usage_log_count < most_usage_logs) {
        protect_input(files.usage_logs[files.usage_log_count++], log);
    }
}

void protect_tariff_file(const text_reader& tariff_file) { protect_input(files.tariff_file, tariff_file); }

bool temporary_abandoned(int slot) { return files.temporaries[slot].stage == stage_free; }

bool finish_temporary(int slot, bool complete) {
    report_temporary& temporary = files.temporaries[slot];
    // The writer's descriptor stays open, and with it the lock, until the temporary has taken its place.
    if (!complete || !sync_file(temporary.fd)) {
        drop_temporary(temporary);
        return false;
    }
    temporary.stage = stage_complete;
    return true;
}

bool commit_reports() {
    // The signals that end the process wait until every report has taken its place: an interrupt
    // leaves either the previous reports or the new ones.
    hold_interruptions();
    bool every_one = true;
    for (report_temporary& temporary : files.temporaries) {
        if (temporary.stage != stage_complete) {
            continue;
        }
        if (!commit_temporary(temporary)) {
            print_error(msg::error_writing, temporary.name);
            note_loss(lost_report);
            every_one = false;
        }
        drop_temporary(temporary);
    }
    release_interruptions();
    return every_one;
}

void remove_temporary_files() {
    for (report_temporary& temporary : files.temporaries) {
        if (temporary.named != 0) {
            ::close(temporary.fd);  // FUSE keeps a file removed while open under a hidden name
            ::unlink(temporary.path);
        }
    }
}

void abandon_temporary_files() {
    for (report_temporary& temporary : files.temporaries) {
        if (temporary.stage == stage_writing) {
            temporary.fd = -1;  // the writer still holds it and closes it
        }
        if (temporary.stage != stage_free) {
            drop_temporary(temporary);
        }
    }
}

// In place: the table is large, and a copy would need as much stack. The names tried go on counting,
// so that no name is used twice.
void reset_report_files() {
    abandon_temporary_files();
    stop_cleaning_up_on_interruption();
    files.usage_log_count = 0;
    files.tariff_file = file_identity{};
    files.report_count = 0;
}

}  // namespace korven
