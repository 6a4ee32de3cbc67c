#include "base/files.h"

#include <cerrno>
#include <cstring>

#include "base/losses.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/platform.h"

namespace korven {

namespace {

struct file_state {
    // Holds the callers' pointers, not copies, so the texts must outlive the last call of
    // report_opened.
    const char* opened[temporary_slots];  // the names of the reports opened, for the summary
    std::size_t opened_count;             // how many of them
};

file_state files{};

void note_opened(const char* name) {
    // Once the slots are full, a further name is left out of the list, though its report stays
    // open.
    if (files.opened_count < temporary_slots) {
        files.opened[files.opened_count++] = name;
    }
}

}  // namespace

void open_standard_descriptors() { open_standard_streams(); }

bool open_for_reading(text_reader& reader, const char* path, const char* default_name, const char* reading_switch) {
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
    // The file is not read (the run goes on as without it), but the user learns how to read it.
    char found[file_name_size];
    if (find_in_other_case(default_name, found, sizeof found)) {
        print_error(msg::default_in_other_case, found, reading_switch, found);
    }
    return false;
}

namespace {

// Opens a path that the user gave; false after the message that says why it cannot be written.
bool open_given_report(text_writer& writer, const char* path) {
    report_opening opening = open_report(writer, path);
    if (opening == report_opening::opened) {
        note_opened(path);
        return true;
    }
    // A null refusal means there is no special reason, so the general message is used. Nothing is
    // counted as lost yet, because the default name is still to be tried.
    const char* refusal = refusal_message(opening);
    print_error(refusal != nullptr ? refusal : msg::cannot_open_path, path);
    return false;
}

}  // namespace

bool open_for_writing(text_writer& writer, const char* path, const char* default_name, unsigned shows) {
    if (path != nullptr) {
        if (open_given_report(writer, path)) {
            shows_what_may_be_lost(writer, shows);
            return true;
        }
        print_error(msg::trying_default, default_name);
    }
    report_opening opening = open_report(writer, default_name);
    if (opening == report_opening::opened) {
        note_opened(default_name);
        shows_what_may_be_lost(writer, shows);
        return true;
    }
    if (const char* refusal = refusal_message(opening)) {
        print_error(refusal, default_name);
    }
    print_error(msg::cannot_open_default, default_name);
    note_loss(lost_report);
    return false;
}

bool open_export_for_writing(text_writer& writer, const char* path, unsigned shows) {
    bool to_standard_output = std::strcmp(path, standard_output_name) == 0;
    report_opening opening = to_standard_output ? open_standard_output(writer, path) : open_report(writer, path);
    if (opening == report_opening::opened) {
        note_opened(path);
        shows_what_may_be_lost(writer, shows);
        // Only an option of ours moves Done and the tables off the standard output; a switch that
        // names it (/T/dev/stdout) leaves them there, where they have always been.
        if (writer.on_standard_output) {
            move_console_to_error();
        }
        return true;
    }
    // Our own options say why; the messages of the switches stay as they always were.
    if (const char* refusal = refusal_message(opening)) {
        print_error(refusal, path);
    } else {
        print_error(msg::cannot_write, path, std::strerror(errno));
    }
    note_loss(lost_report);
    return false;
}

std::size_t reports_opened() { return files.opened_count; }

// The index is not checked and must be below reports_opened().
const char* report_opened(std::size_t index) { return files.opened[index]; }

void reset_file_state() {
    files = file_state{};
    reset_console();
    reset_report_files();
    reset_losses();
}

char* duplicate_bytes(const char* bytes, std::size_t length) {
    // Length 3 takes 4 bytes, and length 0 gives an empty text. The caller owns the copy and must
    // return it through release_memory, not free, because a header lies in front of the block.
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
