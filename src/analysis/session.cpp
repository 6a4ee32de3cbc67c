#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include "analysis/analysis.h"
#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"
#include "run/settings.h"

namespace korven {

session_buffer sess1{};

namespace {

bool removes_session(int key) { return key == 'n' || key == 'N'; }

bool user_keeps_session() {
    show_session_lines(sess1.head);
    flush_keyboard();
    print_out(msg::keep_question);
    return !removes_session(read_key());
}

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

bool is_shown_as_caret(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// A log from elsewhere may hold escape sequences that would retitle or reprogram the terminal: each
// control byte but tab and the line end is shown as a caret and a character, as cat -v shows it.
void show_visibly(const char* text, std::size_t length) {
    std::size_t plain = 0;
    for (std::size_t at = 0; at < length; ++at) {
        auto c = static_cast<unsigned char>(text[at]);
        if (!is_shown_as_caret(c)) {
            continue;
        }
        std::fwrite(text + plain, 1, at - plain, stdout);
        char caret[2] = {'^', static_cast<char>(c ^ 0x40)};
        std::fwrite(caret, 1, sizeof caret, stdout);
        plain = at + 1;
    }
    std::fwrite(text + plain, 1, length - plain, stdout);
}

// The C library keeps released blocks for reuse, and the blocks of a session fit its quick lists, which
// keep the rest of the heap from shrinking: a report of the free memory asks it to give back what it
// can, so that a released session shows in the figure.
void give_back_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

bool append_session_line(const char* line, std::size_t length) {
    // The record, then the text with its terminator, rounded up so that the next record is aligned.
    constexpr std::size_t align = alignof(session_line);
    std::size_t size = sizeof(session_line) + (length + 1 + align - 1) / align * align;
    if (size > sess1.room) {
        // A new block; what is left of the full one stays unused. A block that cannot be had is a
        // copy of the line that cannot be made, with the message of every failed copy.
        std::size_t block_size = std::max(session_block_size, sizeof(session_block) + size);
        auto* block = static_cast<session_block*>(allocate_memory(block_size));
        if (block == nullptr) {
            print_error(msg::no_memory_for_copy);
            return false;
        }
        block->older = sess1.blocks;
        sess1.blocks = block;
        sess1.free_space = reinterpret_cast<char*>(block + 1);
        sess1.room = block_size - sizeof(session_block);
    }
    auto* node = reinterpret_cast<session_line*>(sess1.free_space);
    node->text = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->text, line, length);
    node->text[length] = '\0';
    node->length = length;
    node->next = nullptr;
    sess1.free_space += size;
    sess1.room -= size;
    if (sess1.head == nullptr) {
        sess1.head = node;
    } else {
        sess1.tail->next = node;
    }
    sess1.tail = node;
    return true;
}

void close_session() {
    if (!run_settings.split_enabled) {
        return;
    }
    bool keep = run_settings.manual_mode ? user_keeps_session() : !analysis.session_has_no_call;
    write_session_lines(keep ? analysis.kept_sessions : analysis.removed_sessions, sess1.head);
}

void release_session() {
    report_free_memory();
    free_session_lines(sess1);
    if (run_settings.memory_report) {
        give_back_free_memory();
    }
    report_free_memory();
    analysis.session_has_no_call = true;
}

void show_session_lines(const session_line* lines) {
    bool on_terminal = isatty(STDOUT_FILENO) != 0;
    for (const session_line* line = lines; line != nullptr; line = line->next) {
        if (on_terminal) {
            show_visibly(line->text, line->length);
        } else {
            std::fwrite(line->text, 1, line->length, stdout);
        }
    }
    std::fflush(stdout);
}

void write_session_lines(text_writer& file, const session_line* lines) {
    for (const session_line* line = lines; line != nullptr; line = line->next) {
        write_piece(file, line->text, line->length);
    }
}

void free_session_lines(session_buffer& lines) {
    while (lines.blocks != nullptr) {
        session_block* older = lines.blocks->older;
        release_memory(lines.blocks);
        lines.blocks = older;
    }
    lines = session_buffer{};
}

unsigned long free_memory_bytes() {
    unsigned long long bytes = available_system_memory();
    unsigned long long room;
    if (address_space_room(room) && room < bytes) {
        bytes = room;
    }
    return static_cast<unsigned long>(bytes);
}

void report_free_memory() {
    if (run_settings.memory_report) {
        print_out(msg::free_memory, free_memory_bytes());
    }
}

}  // namespace korven
