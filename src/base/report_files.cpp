#include "base/report_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/text_reader.h"

namespace korven {

namespace {

// Reports of a run that are kept apart from each other: as many as may be open at once.
constexpr std::size_t remembered_reports = temporary_slots;

struct input_file {
    file_identity file;              // the open input
    char name[temporary_path_size];  // its path with folder and symlinks resolved, empty when unknown
};

struct report_identity {
    file_identity file;                // the report's file, when it existed or is written directly
    char target[temporary_path_size];  // its path, the folder and symlinks resolved
};

// A report is written into a temporary, which takes the target's place only at the end of the run,
// once every report is complete (commit_reports): an interrupted or failed run leaves the previous
// reports whole. Where the target can be replaced by rename, the temporary lies beside it, anonymous
// (O_TMPFILE: nothing is left even after SIGKILL) or else named, and is linked in at the end. Where
// it cannot (a second hard link, an owner that cannot be kept, a folder that may not be written), the
// target is opened at once, left as it is, and the finished temporary's bytes are copied into it at
// the end. The table is fixed, so that a signal handler can remove the named temporaries without
// touching the heap.
enum temporary_stage : sig_atomic_t {
    stage_free = 0,  // holds nothing
    stage_writing,   // its writer is open and owns the temporary's descriptor
    stage_complete,  // its writer was closed whole: the temporary waits for commit_reports
};

struct report_temporary {
    volatile sig_atomic_t stage;       // a temporary_stage
    volatile sig_atomic_t named;       // `path` names the temporary on disk, to be removed if the run stops
    int fd = -1;                       // the temporary, open until its bytes are in the target's place
    int target_fd = -1;                // the target, open since the report was opened, when it is copied into
    const char* name = nullptr;        // the report's path as given, for the message when it fails
    char path[temporary_path_size];    // the temporary's name while it has one
    char target[temporary_path_size];  // the file it replaces
};

struct report_files_state {
    input_file usage_log;                           // the usage log being read
    input_file tariff_file;                         // the tariff file that was read
    report_identity reports[remembered_reports];    // the reports opened so far in this run
    std::size_t report_count;                       // how many of them
    report_temporary temporaries[temporary_slots];  // the temporaries of the reports of this run
    long not_committed;                             // complete reports that could not take their place
    unsigned long names_tried;                      // temporary names tried so far, each used once
    bool named_only;                                // temporaries are named, as where O_TMPFILE is missing
};

report_files_state files{};

bool same_file(const file_identity& a, const file_identity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// Whether the file is one of the program's own standard streams (korven /T/dev/stdout >calls.txt):
// replacing it would leave the stream writing into a file that is gone.
bool is_standard_stream(const file_identity& file) {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        file_status status{};
        if (status_of_open_file(standard, status) && same_file(file, status.identity)) {
            return true;
        }
    }
    return false;
}

// Whether two names are one when ASCII letters are compared without their case.
bool same_name_in_any_case(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; lower(*a) == lower(*b); ++a, ++b) {
        if (*a == '\0') {
            return true;
        }
    }
    return false;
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
    if (same_file(file, files.usage_log.file)) {
        return report_opening::usage_log;
    }
    if (same_file(file, files.tariff_file.file)) {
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

int open_without_truncating(const char* path, int flags) { return open_retrying(path, flags | O_WRONLY); }

int free_temporary_slot() {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot) {
        if (files.temporaries[slot].stage == stage_free) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

// Gives the temporary a fresh name of this run's pattern in `folder`: false when it does not fit.
bool name_temporary(report_temporary& temporary, const char* folder) {
    std::size_t folder_length = std::strlen(folder);
    bool ends_in_separator = folder_length > 0 && folder[folder_length - 1] == path_separator[0];
    int length = std::snprintf(temporary.path, sizeof temporary.path, "%s%sKORVEN-%ld-%lu.tmp", folder,
                               ends_in_separator ? "" : path_separator, current_process(), ++files.names_tried);
    return length > 0 && static_cast<std::size_t>(length) < sizeof temporary.path;
}

// A new named temporary in `folder`, open for reading and writing; -1 when none can be made.
int create_named(report_temporary& temporary, const char* folder) {
    // Only a named temporary can outlive the process; a run without one leaves every signal as it found it.
    clean_up_on_interruption(remove_temporary_files);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!name_temporary(temporary, folder)) {
            return -1;
        }
        // Marked named before it exists, so that a signal arriving meanwhile removes it too.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        temporary.named = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int fd = open_retrying(temporary.path, O_RDWR | O_CREAT | O_EXCL);
        if (fd >= 0) {
            return fd;
        }
        temporary.named = 0;
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// A new temporary in `folder`: anonymous where the file system has O_TMPFILE, else named; -1 when
// none can be made.
int create_temporary(report_temporary& temporary, const char* folder) {
    if (!files.named_only) {
        int fd = create_anonymous_file(folder);
        if (fd >= 0) {
            return fd;
        }
    }
    return create_named(temporary, folder);
}

// A temporary without a name in `folder`, for bytes that are copied at the end: a named one loses
// its name at once.
int create_unnamed(report_temporary& temporary, const char* folder) {
    int fd = create_temporary(temporary, folder);
    if (fd >= 0 && temporary.named != 0) {
        ::unlink(temporary.path);
        temporary.named = 0;
    }
    return fd;
}

// Closes what the slot holds and removes its temporary's name, if it has one; the slot is free then.
void drop_temporary(report_temporary& temporary) {
    if (temporary.named != 0) {
        ::unlink(temporary.path);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary.named = 0;
    for (int* fd : {&temporary.fd, &temporary.target_fd}) {
        if (*fd >= 0) {
            ::close(*fd);
        }
        *fd = -1;
    }
    temporary.stage = stage_free;
}

void start_writing(text_writer& writer, int slot, int fd, int target_fd, const char* path, const char* target) {
    report_temporary& temporary = files.temporaries[slot];
    temporary.fd = fd;
    temporary.target_fd = target_fd;
    temporary.name = path;
    std::strcpy(temporary.target, target);
    temporary.stage = stage_writing;
    attach_writer(writer, fd, path);
    writer.temporary = slot;
}

// Writes into a temporary beside `target` that is renamed over it at the end. `existing` is the status
// of the target to take the owner and permission bits from, or nullptr for a new file (0666 less the
// umask). False, with nothing left, when no such temporary can be made or the bits cannot be kept.
bool write_to_replace(text_writer& writer, const char* path, const char* target, const file_status* existing) {
    int slot = free_temporary_slot();
    if (slot < 0) {
        return false;
    }
    report_temporary& temporary = files.temporaries[slot];
    char folder[temporary_path_size];
    folder_of(target, folder, sizeof folder);
    int fd = create_temporary(temporary, folder);
    if (fd < 0) {
        return false;
    }
    if (existing != nullptr && !take_owner_and_mode(fd, *existing)) {
        temporary.fd = fd;
        temporary.target_fd = -1;
        drop_temporary(temporary);
        return false;
    }
    start_writing(writer, slot, fd, -1, path, target);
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

// Writes straight into the open file. For devices, pipes and standard streams, and for a file that has
// no room for a temporary anywhere.
report_opening write_directly(text_writer& writer, int fd, const char* path, const char* target) {
    return take_open_file(writer, fd, path, target, true);
}

// Writes into a temporary whose bytes are copied into the open target at the end, which stays as it
// is until then: a temporary beside it, else one in TMPDIR. Where neither can be made, the target is
// written straight into.
report_opening write_to_copy(text_writer& writer, int fd, const char* path, const char* target) {
    file_status status{};
    if (!status_of_open_file(fd, status) || status.kind != file_kind::regular) {
        return write_directly(writer, fd, path, target);
    }
    const file_identity& file = status.identity;
    report_opening refusal = refusal_for(file, target);
    if (refusal != report_opening::opened) {
        ::close(fd);
        return refusal;
    }
    int slot = free_temporary_slot();
    if (slot < 0) {
        return write_directly(writer, fd, path, target);
    }
    report_temporary& temporary = files.temporaries[slot];
    char folder[temporary_path_size];
    folder_of(target, folder, sizeof folder);
    int copy = create_unnamed(temporary, folder);
    if (copy < 0) {
        copy = create_unnamed(temporary, temporary_folder());
    }
    if (copy < 0) {
        return write_directly(writer, fd, path, target);
    }
    start_writing(writer, slot, copy, fd, path, target);
    remember_report(file, target);
    return report_opening::opened;
}

// The process in a name of this program's temporaries (KORVEN-PID-N.tmp), or 0 for any other name.
long process_of_temporary(const char* name) {
    constexpr char prefix[] = "KORVEN-";
    const char* digits = name + sizeof prefix - 1;
    if (std::strncmp(name, prefix, sizeof prefix - 1) != 0 || !is_digit(*digits)) {
        return 0;
    }
    char* end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    if (*end != '-' || !is_digit(end[1])) {
        return 0;
    }
    std::strtoul(end + 1, &end, 10);
    return std::strcmp(end, ".tmp") == 0 ? pid : 0;
}

// Whether the name is one of this program's temporaries whose process no longer exists (killed before
// it could remove them).
bool is_stale_temporary(const char* name) {
    long process = process_of_temporary(name);
    return process > 0 && process != current_process() && process_gone(process);
}

void protect_input(input_file& input, const text_reader& reader) {
    file_status status{};
    input.file = reader.fd >= 0 && status_of_open_file(reader.fd, status) ? status.identity : file_identity{};
    name_of_open_file(reader.fd, input.name, sizeof input.name);
}

// Every byte of the temporary into the target, from its start, the target cut to their length.
bool copy_bytes(int from, int to) {
    if (lseek(from, 0, SEEK_SET) != 0 || ftruncate(to, 0) != 0 || lseek(to, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            done += put;
        }
    }
}

// Gives an anonymous temporary a name beside its target; false when the system cannot link it in.
bool link_anonymous(report_temporary& temporary) {
    char folder[temporary_path_size];
    folder_of(temporary.target, folder, sizeof folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!name_temporary(temporary, folder)) {
            return false;
        }
        temporary.named = 1;
        if (link_anonymous_file(temporary.fd, temporary.path)) {
            return true;
        }
        temporary.named = 0;
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Copies the bytes of a temporary that cannot be linked in into its target, made if it is new.
bool copy_into_target_path(report_temporary& temporary) {
    int to = open_retrying(temporary.target, O_WRONLY | O_CREAT);
    if (to < 0) {
        return false;
    }
    bool copied = copy_bytes(temporary.fd, to);
    return ::close(to) == 0 && copied;
}

// Puts a complete temporary in its target's place; false when the target could not take it.
bool commit_temporary(report_temporary& temporary) {
    if (temporary.target_fd >= 0) {
        bool copied = copy_bytes(temporary.fd, temporary.target_fd);
        int target_fd = temporary.target_fd;
        temporary.target_fd = -1;
        return ::close(target_fd) == 0 && copied;
    }
    if (temporary.named == 0 && !link_anonymous(temporary)) {
        return copy_into_target_path(temporary);
    }
    // A named temporary's descriptor was closed when it was finished; an anonymous one's only now.
    if (temporary.fd >= 0) {
        int fd = temporary.fd;
        temporary.fd = -1;
        if (::close(fd) != 0) {
            return false;
        }
    }
    if (!replace_file(temporary.path, temporary.target)) {
        return false;
    }
    temporary.named = 0;
    return true;
}

bool is_standard_output(const file_identity& file) {
    file_status status{};
    return status_of_open_file(STDOUT_FILENO, status) && same_file(file, status.identity);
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
    if (opening == report_opening::opened) {
        move_console_to_error();
    }
    return opening;
}

report_opening open_report(text_writer& writer, const char* path) {
    char target[temporary_path_size];
    if (!resolve_path(path, target, sizeof target)) {
        return report_opening::cannot_open;
    }
    char folder[temporary_path_size];
    folder_of(target, folder, sizeof folder);
    remove_files_in_folder(folder, is_stale_temporary);
    int fd = open_without_truncating(path, 0);
    if (fd < 0) {
        file_status status{};
        if (errno != ENOENT) {
            // A file kept apart is refused as such even where it could not be written anyway; any
            // other file that may not be written stays one that cannot be opened.
            int reason = errno;  // for the message that says why
            bool exists = status_of_path(path, status);
            report_opening refusal = exists ? refusal_for(status.identity, target) : report_opening::opened;
            errno = reason;
            return refusal != report_opening::opened ? refusal : report_opening::cannot_open;
        }
        report_opening refusal = refusal_for(file_identity{}, target);
        if (refusal != report_opening::opened) {
            return refusal;
        }
        if (write_to_replace(writer, path, target, nullptr)) {
            remember_report(file_identity{}, target);
            return report_opening::opened;
        }
        fd = open_without_truncating(path, O_CREAT);
        return fd < 0 ? report_opening::cannot_open : write_to_copy(writer, fd, path, target);
    }
    file_status status{};
    if (!status_of_open_file(fd, status)) {
        ::close(fd);
        return report_opening::cannot_open;
    }
    const file_identity& file = status.identity;
    // Opened anew, the standard output would have an offset of its own and write over what the
    // program prints there: it is written through the program's own descriptor instead.
    if (is_standard_output(file)) {
        ::close(fd);
        return open_standard_output(writer, path);
    }
    if (status.kind != file_kind::regular || is_standard_stream(file)) {
        return write_directly(writer, fd, path, target);
    }
    report_opening refusal = refusal_for(file, target);
    if (refusal != report_opening::opened) {
        ::close(fd);
        return refusal;
    }
    // A file with other names keeps them only if its bytes are copied into it.
    if (status.links == 1 && write_to_replace(writer, path, target, &status)) {
        ::close(fd);
        remember_report(file, target);
        return report_opening::opened;
    }
    return write_to_copy(writer, fd, path, target);
}

const char* refusal_message(report_opening opening) {
    switch (opening) {
        case report_opening::usage_log: return msg::refusing_log;
        case report_opening::tariff_file: return msg::refusing_tariff_file;
        case report_opening::earlier_report: return msg::refusing_second_report;
        default: return nullptr;
    }
}

void protect_usage_log(const text_reader& log) { protect_input(files.usage_log, log); }

void protect_tariff_file(const text_reader& tariff_file) { protect_input(files.tariff_file, tariff_file); }

bool temporary_abandoned(int slot) { return files.temporaries[slot].stage == stage_free; }

bool finish_temporary(int slot, bool complete) {
    report_temporary& temporary = files.temporaries[slot];
    // A named temporary that is renamed needs its descriptor no more; its close may report a failed write.
    bool closed = true;
    if (complete && temporary.named != 0 && temporary.target_fd < 0) {
        closed = ::close(temporary.fd) == 0;
        temporary.fd = -1;
    }
    if (!complete || !closed) {
        drop_temporary(temporary);
        return false;
    }
    temporary.stage = stage_complete;
    return true;
}

bool commit_reports() {
    // The signals that end the process wait until every report has taken its place: an interrupt
    // leaves either the previous reports or the new ones, never a target half copied.
    hold_interruptions();
    bool every_one = true;
    for (report_temporary& temporary : files.temporaries) {
        if (temporary.stage != stage_complete) {
            continue;
        }
        if (!commit_temporary(temporary)) {
            print_error(msg::error_writing, temporary.name);
            ++files.not_committed;
            every_one = false;
        }
        drop_temporary(temporary);
    }
    release_interruptions();
    return every_one;
}

long reports_not_committed() { return files.not_committed; }

void use_named_temporaries(bool named_only) { files.named_only = named_only; }

void remove_temporary_files() {
    for (report_temporary& temporary : files.temporaries) {
        if (temporary.named != 0) {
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

void reset_report_files() {
    abandon_temporary_files();
    report_files_state fresh{};
    fresh.names_tried = files.names_tried;
    fresh.named_only = files.named_only;
    files = fresh;
}

}  // namespace korven
