#include "support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace korven::testing_support {

namespace {

fs::path beside(const fs::path& folder, const char* suffix) {
    return folder.parent_path() / (folder.filename().string() + suffix);
}

}  // namespace

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

pid_t start_program(const fs::path& folder, const program_call& call) {
    fs::path input = beside(folder, ".stdin");
    std::ofstream(input, std::ios::binary) << call.input;
    // A run as another user starts a copy beside the folder: that user may not reach the build folder.
    std::string program = KORVEN_BINARY;
    if (call.user >= 0) {
        fs::path copy = beside(folder, ".korven");
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(0755));
        program = copy.string();
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string out = beside(folder, ".stdout").string();
    std::string err = beside(folder, ".stderr").string();
    pid_t child = fork();
    if (child == 0) {
        int in_fd = open(input.c_str(), O_RDONLY);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
        if (call.address_space_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(call.address_space_limit), static_cast<rlim_t>(call.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (call.user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(call.user)) != 0 ||
                               setuid(static_cast<uid_t>(call.user)) != 0)) {
            _exit(123);
        }
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    return child;
}

program_outcome wait_for_program(const fs::path& folder, pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    program_outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                            file_bytes(beside(folder, ".stdout")), file_bytes(beside(folder, ".stderr"))};
    for (const char* suffix : {".stdin", ".stdout", ".stderr", ".korven"}) {
        fs::remove(beside(folder, suffix));
    }
    return outcome;
}

program_outcome run_program(const fs::path& folder, const program_call& call) {
    return wait_for_program(folder, start_program(folder, call));
}

std::vector<std::pair<std::string, std::string>> folder_files(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.emplace_back(entry.path().filename().string(), file_bytes(entry.path()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace korven::testing_support
