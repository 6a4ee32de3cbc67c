#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/memory.h"
#include "base/messages.h"

namespace korven {

namespace {

struct file_state {
    long reports_lost;                    // reports that could be opened under no name
    const char* opened[temporary_slots];  // the names of the reports opened, for the summary
    std::size_t opened_count;             // how many of them
};

file_state files{};

constexpr char standard_output_name[] = "-";  // the FILE of an export that means the standard output

void note_opened(const char* name) {
    if (files.opened_count < temporary_slots) {
        files.opened[files.opened_count++] = name;
    }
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
    if (open_reader(reader, default_name) || open_default_in_other_case(reader, default_name, true)) {
        return true;
    }
    print_error(msg::cannot_open_default, default_name);
    return false;
}

bool open_default_in_other_case(text_reader& reader, const char* default_name, bool say) {
    struct stat status {};
    if (::stat(default_name, &status) == 0 || errno != ENOENT) {
        return false;  // the file is there, though it cannot be read
    }
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        return false;
    }
    std::string found;
    int matches = 0;
    while (const dirent* entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, default_name) == 0) {
            found = entry->d_name;
            ++matches;
        }
    }
    closedir(folder);
    if (matches != 1 || !open_reader(reader, found.c_str())) {
        return false;
    }
    if (say) {
        print_error(msg::default_in_other_case, default_name, found.c_str());
    }
    return true;
}

namespace {

// Opens a path that the user gave; false after the message that says why it cannot be written.
bool open_given_report(text_writer& writer, const char* path) {
    report_opening opening = open_report(writer, path);
    if (opening == report_opening::opened) {
        note_opened(path);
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
        note_opened(default_name);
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
    bool to_standard_output = std::strcmp(path, standard_output_name) == 0;
    report_opening opening = to_standard_output ? open_standard_output(writer, path) : open_report(writer, path);
    if (opening == report_opening::opened) {
        note_opened(path);
        return true;
    }
    // Our own options say why; the messages of the switches stay as they always were.
    if (const char* refusal = refusal_message(opening)) {
        print_error(refusal, path);
    } else {
        print_error(msg::cannot_write, path, std::strerror(errno));
    }
    ++files.reports_lost;
    return false;
}

std::size_t reports_opened() { return files.opened_count; }

const char* report_opened(std::size_t index) { return files.opened[index]; }

bool every_report_written() {
    return files.reports_lost == 0 && files_not_written_whole() == 0 && reports_not_committed() == 0;
}

void reset_file_state() {
    files = file_state{};
    reset_console();
    reset_report_files();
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
