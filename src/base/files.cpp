#include "base/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/messages.h"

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

struct file_state {
    file_identity usage_log;                      // the usage log being read
    file_identity tariff_file;                    // the tariff file that was read
    report_identity reports[remembered_reports];  // the reports opened so far in this run
    std::size_t report_count;                     // how many of them
    long reports_lost;                            // reports that could be opened under no name
};

file_state files{};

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

void open_standard_descriptors() {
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

bool open_for_reading(text_reader& reader, const char* path, const char* default_name) {
    if (path != nullptr) {
        if (open_reader(reader, path)) {
            return true;
        }
        print_error(msg::cannot_open_path, path);
        print_error(msg::trying_default, default_name);
    }
    if (open_reader(reader, default_name)) {
        return true;
    }
    print_error(msg::cannot_open_default, default_name);
    return false;
}

namespace {

// Opens a path that the user gave; false after the message that says why it cannot be written.
bool open_given_report(text_writer& writer, const char* path) {
    report_opening opening = open_report(writer, path);
    if (opening == report_opening::opened) {
        return true;
    }
    const char* refusal = refusal_message(opening);
    print_error(refusal != nullptr ? refusal : msg::cannot_open_path, path);
    return false;
}

}  // namespace

bool open_for_writing(text_writer& writer, const char* path, const char* default_name) {
    if (path != nullptr) {
        if (open_given_report(writer, path)) {
            return true;
        }
        print_error(msg::trying_default, default_name);
    }
    report_opening opening = open_report(writer, default_name);
    if (opening == report_opening::opened) {
        return true;
    }
    if (const char* refusal = refusal_message(opening)) {
        print_error(refusal, default_name);
    }
    print_error(msg::cannot_open_default, default_name);
    ++files.reports_lost;
    return false;
}

bool open_export_for_writing(text_writer& writer, const char* path) {
    if (open_given_report(writer, path)) {
        return true;
    }
    ++files.reports_lost;
    return false;
}

void protect_usage_log(const text_reader& log) {
    files.usage_log.known = identify_file(log, files.usage_log.device, files.usage_log.inode);
}

void protect_tariff_file(const text_reader& tariff_file) {
    files.tariff_file.known = identify_file(tariff_file, files.tariff_file.device, files.tariff_file.inode);
}

bool every_report_written() { return files.reports_lost == 0 && files_not_written_whole() == 0; }

void reset_file_state() {
    files = file_state{};
    reset_writer_state();
}

char* duplicate_bytes(const char* bytes, std::size_t length) {
    auto* copy = static_cast<char*>(allocate_memory(length + 1));
    if (copy == nullptr) {
        print_error(msg::no_memory_for_copy);
        return nullptr;
    }
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

char* _dup_chaine(const char* text) { return duplicate_bytes(text, std::strlen(text)); }

}  // namespace korven
