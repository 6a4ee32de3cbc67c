#include "support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven::testing_support {

namespace {

// The suffix joins the folder's last name: "/tmp/a" and ".stdout" give "/tmp/a.stdout". The file
// lies outside the folder, so folder_files does not list it. The path must not end in a slash,
// since its filename would then be empty and the result would land inside the folder.
fs::path beside(const fs::path& folder, const char* suffix) {
    return folder.parent_path() / (folder.filename().string() + suffix);
}

// The program's words and then the call's arguments. A run as another user starts a copy of the
// program beside the folder: that user may not reach the build folder.
std::vector<std::string> command_words(const fs::path& folder, const program_call& call) {
    std::vector<std::string> words = call.program.empty() ? std::vector<std::string>{KORVEN_BINARY} : call.program;
    if (call.user >= 0) {
        fs::path copy = beside(folder, ".korven");
        // The last word is taken as the program's path; launcher words before it stay as they are.
        fs::copy_file(words.back(), copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(0755));
        words.back() = copy.string();
    }
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    return words;
}

// Ends the child: the program in place of it, or 121 when it cannot be started.
[[noreturn]] void exec_words(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // exec finds the end of the arguments by this null. The pointers lead into `words`, which must
    // stay unchanged until then.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers that the
    // fork copied from the test process.
    _exit(121);
}

// The status as a shell gives it: the exit status, or 128 + the signal that ended the program.
int wait_status(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts the program with its standard output on `piped` when that is open, else as `call` says.
pid_t start_with_output(const fs::path& folder, const program_call& call, int piped) {
    fs::path input = beside(folder, ".stdin");
    write_file(input, call.input);
    std::vector<std::string> words = command_words(folder, call);
    std::string out = call.out_file.empty() ? beside(folder, ".stdout").string() : call.out_file;
    int out_flags = call.out_file.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_CREAT | O_APPEND;
    std::string err = beside(folder, ".stderr").string();
    pid_t child = fork();
    if (child < 0) {
        // Never a process number of -1 for the caller: kill(-1, ...) would reach every process.
        throw std::runtime_error("cannot start the program: " + std::string(std::strerror(errno)));
    }
    if (child == 0) {
        int in_fd = open(input.c_str(), O_RDONLY);
        int out_fd = piped >= 0 ? piped : open(out.c_str(), out_flags, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(folder.c_str()) != 0 || in_fd < 0 || out_fd < 0 || err_fd < 0) {
            _exit(120);
        }
        dup2(in_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        for (int fd : {in_fd, out_fd, err_fd}) {
            if (fd > STDERR_FILENO) {
                close(fd);
            }
        }
        for (int fd : call.closed) {
            close(fd);
        }
        if (call.file_size_limit >= 0) {
            // A write beyond the limit then fails as on a full disk, instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(call.file_size_limit), static_cast<rlim_t>(call.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (int signal_number : call.ignored) {
            signal(signal_number, SIG_IGN);
        }
        rlimit no_core{0, 0};  // the signals that dump a core leave none in the folder
        setrlimit(RLIMIT_CORE, &no_core);
        if (call.address_space_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(call.address_space_limit), static_cast<rlim_t>(call.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (call.user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(call.user)) != 0 ||
                               setuid(static_cast<uid_t>(call.user)) != 0)) {
            _exit(123);
        }
        exec_words(words);
    }
    return child;
}

}  // namespace

pid_t start_program(const fs::path& folder, const program_call& call) { return start_with_output(folder, call, -1); }

program_outcome wait_for_program(const fs::path& folder, pid_t child) {
    // The files are complete only after the child has ended, so the wait comes before the reads.
    int status = wait_status(child);
    program_outcome outcome{status, read_file(beside(folder, ".stdout")), read_file(beside(folder, ".stderr"))};
    for (const char* suffix : {".stdin", ".stdout", ".stderr", ".korven"}) {
        // Without another user there is no ".korven" copy; remove just returns false for a missing
        // file.
        fs::remove(beside(folder, suffix));
    }
    return outcome;
}

program_outcome run_program(const fs::path& folder, const program_call& call) {
    if (!call.out_to_pipe) {
        return wait_for_program(folder, start_program(folder, call));
    }
    int ends[2];
    if (pipe(ends) != 0) {
        return {-1, "", "no pipe"};
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    pid_t child = start_with_output(folder, call, ends[1]);
    close(ends[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    program_outcome outcome = wait_for_program(folder, child);
    outcome.out = out;
    return outcome;
}

program_outcome run_on_terminal(const fs::path& folder, const program_call& call) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return {-1, "", "no pseudo-terminal"};
    }
    std::string terminal = ptsname(master);
    std::vector<std::string> words = command_words(folder, call);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int output = open(terminal.c_str(), O_RDWR);
        int input = open("/dev/null", O_RDONLY);
        if (output < 0 || input < 0 || chdir(folder.c_str()) != 0) {
            _exit(120);
        }
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        exec_words(words);
    }
    // The master reads what the terminal shows until the program's end closes the terminal (EIO).
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    // The child is reaped only after the terminal is drained: waiting first could hang with a
    // program blocked on a full terminal buffer.
    return {wait_status(child), shown, ""};
}

std::vector<std::pair<std::string, std::string>> folder_files(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.emplace_back(entry.path().filename().string(), read_file(entry.path()));
        }
    }
    // A directory is iterated in no fixed order; sorting by name makes two listings comparable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace korven::testing_support
