/*
 * Runs the built program with its output on a pseudo-terminal, taking bare arguments instead of a
 * program_call. The parent reads the master side until the child's end closes the terminal, and
 * only then collects the status.
 */
#include "support/terminal_output.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace korven::testing_support {

program_outcome run_on_terminal(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return {-1, "", "no pseudo-terminal"};
    }
    std::string terminal = ptsname(master);
    std::vector<std::string> words{KORVEN_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // exec needs the closing null; the list is complete before the fork, so the child only has to
    // set up its streams.
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the child is detached from the one the
        // tests run on.
        setsid();
        int output = open(terminal.c_str(), O_RDWR);
        int input = open("/dev/null", O_RDONLY);
        if (output < 0 || input < 0 || chdir(folder.c_str()) != 0) {
            _exit(120);
        }
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(121);
    }
    // The master reads what the terminal shows until the program's end closes the terminal (EIO).
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    // Waiting before the read loop could hang, with the child blocked on a full terminal buffer.
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), shown, ""};
}

}  // namespace korven::testing_support
