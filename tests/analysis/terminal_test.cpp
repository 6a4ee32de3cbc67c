// Manual mode on a real terminal: the program runs on a pseudo-terminal that this test types into.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

using korven::testing_support::read_file;
using korven::testing_support::write_file;

const std::string question = "Keep lines [Y/n] ? (Default : yes)";

// Every file of the folder but the log, by name, with its bytes.
std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "TELIX.USE") {
            files[entry.path().filename().string()] = read_file(entry.path());
        }
    }
    return files;
}

std::string session(const std::string& marker, int filler_lines) {
    std::string lines = "88-05-29  08:00:00  Telix Usage Log Opened.\r\n";
    for (int i = 0; i < filler_lines; ++i) {
        lines += "88-05-29  08:00:01  ++ " + marker + " filler line of the session\r\n";
    }
    return lines + "88-05-29  08:00:02  " + marker + "\r\n88-05-29  09:00:00  Telix Usage Log Closed.\r\n";
}

// The program under a pseudo-terminal, with the test on the master side.
class terminal_run {
public:
    // Under job control the program runs as a job of its own in the foreground, with a parent in
    // its session that plays the shell, so that a stop (Ctrl-Z) really stops it.
    explicit terminal_run(const fs::path& folder, bool under_job_control = false) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        std::string slave_name = ptsname(master_);
        int job_pipe[2];
        EXPECT_EQ(0, pipe(job_pipe));
        child_ = fork();
        if (child_ == 0) {
            setsid();
            int slave = open(slave_name.c_str(), O_RDWR);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            if (chdir(folder.c_str()) != 0) {
                _exit(120);
            }
            if (under_job_control) {
                play_shell(job_pipe[1]);
            }
            execl(KORVEN_BINARY, "korven", "/M", static_cast<char*>(nullptr));
            _exit(121);
        }
        close(job_pipe[1]);
        job_ = child_;
        if (under_job_control) {
            EXPECT_EQ(static_cast<ssize_t>(sizeof job_), read(job_pipe[0], &job_, sizeof job_));
        }
        close(job_pipe[0]);
    }
    ~terminal_run() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(master_);
    }
    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;

    // Reads what the program shows until `text` has appeared; false after 20 seconds without it.
    bool read_until(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (screen_.find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            read_some(100);
        }
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
    }

    bool read_some(int milliseconds) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0) {
            return false;
        }
        char chunk[4096];
        ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0) {
            return false;
        }
        screen_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
    }

    termios settings() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }

    // Waits until the program reads keys one at a time without echo.
    bool wait_for_single_key_mode() {
        for (int i = 0; i < 2000; ++i) {
            termios now = settings();
            if ((now.c_lflag & (ECHO | ICANON)) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    int wait_for_end() {
        while (read_some(50)) {
        }
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return status;
    }

    void signal(int number) { ASSERT_EQ(0, kill(job_, number)); }

    // The state of the program's process as /proc shows it (R, S, T, ...), or '?'.
    char process_state() const {
        std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::size_t name_end = line.rfind(')');
        return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
    }

    bool wait_for_state(char state) {
        for (int i = 0; i < 2000; ++i) {
            if (process_state() == state) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    const std::string& screen() const { return screen_; }

private:
    // In the session leader: starts the program as the foreground job, tells the test its process,
    // and ends as the program ends.
    [[noreturn]] static void play_shell(int job_pipe) {
        int go[2];
        if (pipe(go) != 0) {
            _exit(122);
        }
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            char ready;
            if (read(go[0], &ready, 1) != 1) {
                _exit(123);
            }
            execl(KORVEN_BINARY, "korven", "/M", static_cast<char*>(nullptr));
            _exit(121);
        }
        setpgid(job, job);
        tcsetpgrp(STDIN_FILENO, job);
        if (write(go[1], "g", 1) != 1 || write(job_pipe, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
            _exit(124);
        }
        int status = 0;
        waitpid(job, &status, 0);
        if (WIFSIGNALED(status)) {
            std::signal(WTERMSIG(status), SIG_DFL);
            kill(getpid(), WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }

    int master_ = -1;
    pid_t child_ = -1;  // the process started, which is the program unless under job control
    pid_t job_ = -1;    // the program's process
    std::string screen_;
    std::size_t seen_ = 0;
};

class Terminal : public testing::Test {
protected:
    void SetUp() override {
        // The first session is long, so that keys typed while it scrolls by reach the terminal
        // well before the question.
        log = session("Settings one", 3000) + session("Settings two", 0) + session("Settings three", 0) +
              session("Settings four", 0);
        write_file(folder / "TELIX.USE", log);
        write_file(folder / "KORVEN.PAY", "");
    }

    korven::testing_support::scratch_folder scratch{"terminal"};
    fs::path folder = scratch.path();
    std::string log;
};

TEST_F(Terminal, AsksForOneKeyWithoutEchoAndDiscardsTypeAhead) {
    terminal_run run(folder);
    termios before = run.settings();
    ASSERT_TRUE(run.read_until("Settings one"));
    run.type("nnnn");  // typed while the session scrolls by: never an answer
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("y");
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("N");
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("\r");
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("\x1b");
    ASSERT_TRUE(run.read_until("Done"));
    int status = run.wait_for_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // No answer was echoed (up to Done: the summary follows), and the terminal is as the program found it.
    std::string screen = run.screen();
    screen.erase(std::min(screen.size(), screen.find("Done")));
    for (std::size_t at; (at = screen.find(question)) != std::string::npos;) {
        screen.erase(at, question.size());
    }
    EXPECT_EQ(std::string::npos, screen.find_first_of("yN\x1b")) << screen;
    termios after = run.settings();
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);

    EXPECT_EQ(session("Settings one", 3000) + session("Settings three", 0) + session("Settings four", 0),
              read_file(folder / "KORVEN.USE"));
    EXPECT_EQ(session("Settings two", 0), read_file(folder / "KORVEN.TRS"));
}

TEST_F(Terminal, ControlBytesOfSessionLinesAreShownAsCarets) {
    const std::string hostile = "88-05-29  08:00:01  \x1b]0;retitled\x07\x1b[2J\x01\x7f\tTab\x1f\xe9";
    const std::string shown = "88-05-29  08:00:01  ^[]0;retitled^G^[[2J^A^?\tTab^_\xe9";
    log = "88-05-29  08:00:00  Telix Usage Log Opened.\r\n" + hostile + "\r\n" +
          std::string("88-05-29  09:00:00  Telix Usage Log Closed.\r\n");
    write_file(folder / "TELIX.USE", log);
    terminal_run run(folder);
    ASSERT_TRUE(run.read_until(question));
    EXPECT_NE(std::string::npos, run.screen().find(shown + "\r\n")) << run.screen();
    EXPECT_EQ(std::string::npos, run.screen().find('\x1b')) << run.screen();
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("y");
    ASSERT_TRUE(run.read_until("Done"));
    run.wait_for_end();
    EXPECT_EQ(log, read_file(folder / "KORVEN.USE"));  // the file keeps every byte
}

TEST_F(Terminal, InterruptAtTheQuestionRestoresTheTerminal) {
    for (const char* key : {"\x03", "\x1c"}) {  // Ctrl-C and Ctrl-backslash
        SCOPED_TRACE(static_cast<int>(key[0]));
        for (const char* report : {"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS"}) {
            write_file(folder / report, std::string("the last good ") + report + "\r\n");
        }
        std::map<std::string, std::string> files_before = files_in(folder);
        terminal_run run(folder);
        termios before = run.settings();
        ASSERT_TRUE(run.read_until(question));
        ASSERT_TRUE(run.wait_for_single_key_mode());
        run.type(key);
        int status = run.wait_for_end();
        EXPECT_TRUE(WIFSIGNALED(status));
        termios after = run.settings();
        EXPECT_EQ(before.c_lflag, after.c_lflag);
        EXPECT_NE(0u, after.c_lflag & ECHO);
        // The reports are as they were, and no temporary is left behind.
        EXPECT_EQ(files_before, files_in(folder));
    }
}

TEST_F(Terminal, TerminatedAtTheQuestionRestoresTheTerminal) {
    terminal_run run(folder);
    termios before = run.settings();
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.signal(SIGTERM);
    int status = run.wait_for_end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(before.c_lflag, run.settings().c_lflag);
}

TEST_F(Terminal, QuestionGoesOnAfterCtrlZ) {
    terminal_run run(folder, true);
    termios before = run.settings();
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("\x1a");
    // Stopped for real, and while it is, the terminal is as the program found it.
    ASSERT_TRUE(run.wait_for_state('T'));
    termios stopped = run.settings();
    EXPECT_EQ(before.c_lflag, stopped.c_lflag);
    EXPECT_NE(0u, stopped.c_lflag & ECHO);
    EXPECT_NE(0u, stopped.c_lflag & ICANON);
    run.signal(SIGCONT);
    // Continued, the question takes one key without echo again.
    ASSERT_TRUE(run.wait_for_single_key_mode());
    EXPECT_NE('T', run.process_state());
    run.type("n");
    for (int answer = 0; answer < 3; ++answer) {
        ASSERT_TRUE(run.read_until(question));
        ASSERT_TRUE(run.wait_for_single_key_mode());
        run.type("y");
    }
    ASSERT_TRUE(run.read_until("Done"));
    int status = run.wait_for_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(session("Settings one", 3000), read_file(folder / "KORVEN.TRS"));
}

TEST_F(Terminal, NamesEachSessionSaysTheAnswerAndAKeepsEveryLaterOne) {
    terminal_run run(folder);
    ASSERT_TRUE(run.read_until("\r\nSession 1, 88-05-29 08:00:00\r\n"));
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("n");
    ASSERT_TRUE(run.read_until("removed\r\n"));
    ASSERT_TRUE(run.read_until("\r\nSession 2, 88-05-29 08:00:00\r\n"));
    ASSERT_TRUE(run.read_until(question));
    ASSERT_TRUE(run.wait_for_single_key_mode());
    run.type("a");
    ASSERT_TRUE(run.read_until("kept\r\n"));
    ASSERT_TRUE(run.read_until("Done"));
    int status = run.wait_for_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::string::npos, run.screen().find("Session 3")) << "asked after a";
    EXPECT_EQ(session("Settings two", 0) + session("Settings three", 0) + session("Settings four", 0),
              read_file(folder / "KORVEN.USE"));
    EXPECT_EQ(session("Settings one", 3000), read_file(folder / "KORVEN.TRS"));
}

}  // namespace
