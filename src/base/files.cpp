#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/messages.h"

namespace korven {

namespace {

struct file_state {
    bool log_known;    // a usage log is open and identified
    dev_t log_device;  // device of the usage log
    ino_t log_inode;   // inode of the usage log
};

file_state files{};

bool names_usage_log(const char* path) {
    struct stat status {};
    return files.log_known && ::stat(path, &status) == 0 && status.st_dev == files.log_device &&
           status.st_ino == files.log_inode;
}

// Opens one name for writing, refusing the usage log; false after the refusal or a failure.
bool try_writing(text_writer& writer, const char* name, bool& refused) {
    refused = names_usage_log(name);
    return !refused && open_writer(writer, name);
}

}  // namespace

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

bool open_for_writing(text_writer& writer, const char* path, const char* default_name) {
    bool refused = false;
    if (path != nullptr) {
        if (try_writing(writer, path, refused)) {
            return true;
        }
        print_error(refused ? msg::refusing_log : msg::cannot_open_path, path);
        print_error(msg::trying_default, default_name);
    }
    if (try_writing(writer, default_name, refused)) {
        return true;
    }
    if (refused) {
        print_error(msg::refusing_log, default_name);
    }
    print_error(msg::cannot_open_default, default_name);
    return false;
}

bool open_export_for_writing(text_writer& writer, const char* path) {
    bool refused = false;
    if (try_writing(writer, path, refused)) {
        return true;
    }
    print_error(refused ? msg::refusing_log : msg::cannot_open_path, path);
    return false;
}

void protect_usage_log(const text_reader& log) {
    files.log_known = identify_file(log, files.log_device, files.log_inode);
}

void reset_file_state() { files = file_state{}; }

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
