#include "base/messages.h"

#include <cstdarg>
#include <cstdio>

namespace korven {

void print_error(const char* format, ...) {
    std::fflush(stdout);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);
}

namespace {

struct console_state {
    bool on_error;  // a report is written through the standard output: print_out uses standard error
    bool failed;    // a print_out could not be written
};

console_state console{};

}  // namespace

std::FILE* console_stream() { return console.on_error ? stderr : stdout; }

void move_console_to_error() { console.on_error = true; }

void keep_console_on_output() { console.on_error = false; }

// Whatever went to the standard output through stdio counts, not only print_out.
bool console_failed() { return console.failed || std::ferror(stdout) != 0; }

void clear_console_failure() {
    console.failed = false;
    std::clearerr(stdout);
}

void reset_console() {
    console = console_state{};
    std::clearerr(stdout);
}

void print_out(const char* format, ...) {
    std::FILE* stream = console_stream();
    va_list arguments;
    va_start(arguments, format);
    int printed = std::vfprintf(stream, format, arguments);
    va_end(arguments);
    if (std::fflush(stream) != 0 || printed < 0) {
        console.failed = true;
    }
}

}  // namespace korven
