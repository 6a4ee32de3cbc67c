#include "base/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "base/losses.h"
#include "base/platform.h"
#include "base/visible_text.h"

namespace korven {

namespace {

// Prints the formatted text on the stream; on a terminal with its control bytes made visible, since
// names and numbers from the log may hold escape sequences that would reprogram it. The count printed,
// or a negative number when printing failed.
int print_on(std::FILE* stream, const char* format, va_list arguments) {
    bool terminal = is_terminal(stream == stdout ? standard_stream::output : standard_stream::error);
    if (!terminal) {
        return std::vfprintf(stream, format, arguments);
    }
    char text[8192];
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length < 0) {
        return length;
    }
    bool written = write_visibly(stream, text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
    return written ? length : -1;
}

}  // namespace

void print_error(const char* format, ...) {
    std::fflush(stdout);
    va_list arguments;
    va_start(arguments, format);
    print_on(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);
}

namespace {

struct console_state {
    bool on_error;  // a report is written through the standard output: print_out uses standard error
};

console_state console{};

}  // namespace

std::FILE* console_stream() { return console.on_error ? stderr : stdout; }

void move_console_to_error() { console.on_error = true; }

void note_console_errors() {
    if (std::ferror(stdout) != 0) {
        note_loss(lost_console_line);
        std::clearerr(stdout);
    }
}

void reset_console() {
    console = console_state{};
    std::clearerr(stdout);
}

void print_out(const char* format, ...) {
    std::FILE* stream = console_stream();
    va_list arguments;
    va_start(arguments, format);
    int printed = print_on(stream, format, arguments);
    va_end(arguments);
    if (std::fflush(stream) != 0 || printed < 0) {
        note_loss(lost_console_line);
        std::clearerr(stream);
    }
}

}  // namespace korven
