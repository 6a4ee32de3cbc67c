// The keyboard of manual mode, on a POSIX terminal. When the standard input is not a terminal
// (a pipe, a file), nothing is discarded and every question takes the next byte as its key.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "analysis/analysis.h"
#include "base/report_files.h"

namespace korven {

namespace {

struct keyboard_state {
    volatile sig_atomic_t changed;  // the terminal is in single-key mode and must be restored
    termios original;               // the settings found before the question
    termios single_key;             // the settings while the question waits for its key
    bool handlers_installed;        // the signal handlers that restore the terminal are in place
};

keyboard_state keyboard{};

constexpr int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void restore_and_reraise(int signal_number);

void handle_with(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// A user must never be left with a terminal that does not echo: restore it, then let the signal
// do what it would have done. Only a stop (Ctrl-Z) comes back, once the job is continued: the
// question then goes on waiting for its key. Every other of these signals ends the process, which
// then leaves no temporary report behind (this handler takes the place of the one that removes them).
void restore_and_reraise(int signal_number) {
    bool was_changed = keyboard.changed != 0;
    restore_terminal();
    if (signal_number != SIGTSTP) {
        remove_temporary_files();
    }
    handle_with(signal_number, SIG_DFL);
    sigset_t this_signal;
    sigemptyset(&this_signal);
    sigaddset(&this_signal, signal_number);
    sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
    raise(signal_number);
    handle_with(signal_number, restore_and_reraise);
    if (was_changed && tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.single_key) == 0) {
        keyboard.changed = 1;
    }
}

void install_handlers() {
    if (keyboard.handlers_installed) {
        return;
    }
    for (int signal_number : restoring_signals) {
        handle_with(signal_number, restore_and_reraise);
    }
    keyboard.handlers_installed = true;
}

bool enter_single_key_mode() {
    if (tcgetattr(STDIN_FILENO, &keyboard.original) != 0) {
        return false;
    }
    install_handlers();
    keyboard.single_key = keyboard.original;
    keyboard.single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyboard.single_key.c_cc[VMIN] = 1;
    keyboard.single_key.c_cc[VTIME] = 0;
    keyboard.changed = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.single_key) != 0) {
        restore_terminal();
        return false;
    }
    return true;
}

int read_byte() {
    unsigned char key;
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, &key, 1);
        if (got == 1) {
            return key;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}

}  // namespace

void restore_terminal() {
    if (keyboard.changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.original);
        keyboard.changed = 0;
    }
}

void flush_keyboard() {
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    // Only once the session's lines have reached the screen can the keys typed while they
    // scrolled by be told from the answer.
    if (isatty(STDOUT_FILENO)) {
        tcdrain(STDOUT_FILENO);
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
}

int read_key() {
    if (!isatty(STDIN_FILENO)) {
        return read_byte();
    }
    bool single_key = enter_single_key_mode();
    int key = read_byte();
    if (single_key) {
        restore_terminal();
    }
    return key;
}

}  // namespace korven
