#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::read_file;
using testing_support::run_korven;
using testing_support::scratch_folder;
using testing_support::write_file;

std::string at(const char* clock, const std::string& event) {
    return "88-05-29  " + std::string(clock) + "  " + event + "\n";
}

const std::string opened = at("08:00:00", "Telix Usage Log Opened.");
const std::string closed = at("09:00:00", "Telix Usage Log Closed.");
const std::string exiting = at("08:59:59", "Exiting Telix.");

// Sessions of the fixture log, each ending with its close marker.
const std::string with_call =
    opened + at("08:01:00", "Connected with : A") + at("08:02:00", "Elapsed time online 00:01:00") + exiting + closed;
const std::string without_call = opened + at("08:00:01", "Elapsed time online 00:00:00") + exiting + closed;
const std::string dialled_only = opened + at("08:00:01", "++ At phone #  : 555-1") + exiting + closed;
const std::string voice_only = opened + at("08:00:01", "Voice call") + closed;
const std::string long_line = opened + at("08:00:01", "Settings " + std::string(300, '%') + " 100% %s %d") + closed;
const std::string tail = opened + at("08:00:01", "Connected with : Unfinished");

TEST(SessionSplit, AutomaticRoutingByCallActivity) {
    struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string kept;
        std::string removed;
    } cases[] = {
        {"/P", {"/P", "/$none"}, with_call + dialled_only + voice_only + long_line, without_call},
        {"/D", {"/D", "/$none"}, with_call + dialled_only + voice_only + long_line, without_call},
    };
    std::string log = with_call + without_call + dialled_only + voice_only + long_line + tail;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven(c.arguments, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
        EXPECT_EQ(crlf(c.kept), result.files["KORVEN.USE"]);
        EXPECT_EQ(crlf(c.removed), result.files["KORVEN.TRS"]);
        EXPECT_EQ(0, result.status);
    }
}

TEST(SessionSplit, MissingCloseMarkerJoinsTwoSessions) {
    std::string joined = opened + exiting + opened + at("08:00:01", "Settings") + closed;
    auto result = run_korven({"/P"}, {{"TELIX.USE", crlf(without_call + joined)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(crlf(joined), result.files["KORVEN.USE"]);
    EXPECT_EQ(crlf(without_call), result.files["KORVEN.TRS"]);
}

TEST(SessionSplit, SplitFilesRebuildTheLogByteForByte) {
    // NUL bytes, a very long line and lone line feeds all come back as they were read.
    std::string odd = opened + std::string("Settings \0 inside\n", 18) + std::string(5000, 'x') + "\n\n" + closed;
    std::string log = with_call + odd + without_call;
    auto result = run_korven({"/Pkeep.use", "/Dgone.trs"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(crlf(with_call + odd), result.files["keep.use"]);
    EXPECT_EQ(crlf(without_call), result.files["gone.trs"]);
}

TEST(SessionSplit, SplitOffWritesNeitherFile) {
    auto result = run_korven({}, {{"TELIX.USE", crlf(with_call)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(0u, result.files.count("KORVEN.USE"));
    EXPECT_EQ(0u, result.files.count("KORVEN.TRS"));
}

TEST(SessionSplit, BothFilesExistEvenWhenEmpty) {
    auto result = run_korven({"/P"}, {{"TELIX.USE", ""}, {"KORVEN.PAY", ""}});
    EXPECT_EQ("", result.files.at("KORVEN.USE"));
    EXPECT_EQ("", result.files.at("KORVEN.TRS"));
}

TEST(ManualMode, EachQuestionTakesTheNextKeyFromAPipe) {
    const std::string question = "\nKeep lines [Y/n] ? (Default : yes)\n";
    std::string log = with_call + without_call + dialled_only + voice_only + long_line + tail;
    // n and N remove; y, Enter and Escape keep; at the end of input the answer is keep.
    struct {
        std::string keys;
        std::string kept;
        std::string removed;
    } cases[] = {
        {"nyN\r", without_call + voice_only + long_line, with_call + dialled_only},
        {"\x1b\nn", with_call + without_call + voice_only + long_line, dialled_only},
        {"", with_call + without_call + dialled_only + voice_only + long_line, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto result = run_korven({"/m"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}}, c.keys);
        EXPECT_EQ(crlf(c.kept), result.files["KORVEN.USE"]);
        EXPECT_EQ(crlf(c.removed), result.files["KORVEN.TRS"]);
        EXPECT_EQ(with_call + question + without_call + question + dialled_only + question + voice_only + question +
                      long_line + question + "\nDone\n",
                  result.out);
    }
}

TEST(ManualMode, TheQuestionReachesAPipeBeforeTheKeyIsRead) {
    scratch_folder folder("question");
    write_file(folder / "TELIX.USE", crlf(with_call + without_call));
    write_file(folder / "KORVEN.PAY", "");
    int keys[2];
    int screen[2];
    ASSERT_EQ(0, pipe(keys));
    ASSERT_EQ(0, pipe(screen));
    pid_t child = fork();
    if (child == 0) {
        dup2(keys[0], STDIN_FILENO);
        dup2(screen[1], STDOUT_FILENO);
        for (int fd : {keys[0], keys[1], screen[0], screen[1]}) {
            close(fd);
        }
        if (chdir(folder.path().c_str()) != 0) {
            _exit(120);
        }
        execl(KORVEN_BINARY, "korven", "/M", static_cast<char*>(nullptr));
        _exit(121);
    }
    close(keys[0]);
    close(screen[1]);
    // Reads what the program prints until `text` has come, for at most ten seconds.
    std::string seen;
    auto read_until = [&](const std::string& text) {
        while (seen.find(text) == std::string::npos) {
            pollfd ready{screen[0], POLLIN, 0};
            char chunk[4096];
            ssize_t got = poll(&ready, 1, 10000) == 1 ? read(screen[0], chunk, sizeof chunk) : 0;
            if (got <= 0) {
                return false;
            }
            seen.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    };
    // No key is given before the question has been read from the pipe.
    const std::string question = "\nKeep lines [Y/n] ? (Default : yes)\n";
    EXPECT_TRUE(read_until(with_call + question));
    ASSERT_EQ(1, write(keys[1], "n", 1));
    EXPECT_TRUE(read_until(without_call + question));
    ASSERT_EQ(1, write(keys[1], "y", 1));
    EXPECT_TRUE(read_until("\nDone\n"));
    close(keys[1]);
    close(screen[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(crlf(with_call), read_file(folder / "KORVEN.TRS"));
    EXPECT_EQ(crlf(without_call), read_file(folder / "KORVEN.USE"));
}

TEST(ManualMode, PipedSessionLinesKeepEveryByte) {
    std::string hostile = "88-05-29  08:00:01  \x1b]0;retitled\x07\x01\x7f\tTab" + std::string(1, '\0') + "\n";
    std::string log = opened + hostile + closed;
    auto result = run_korven({"/m"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}}, "y");
    EXPECT_EQ(log + "\nKeep lines [Y/n] ? (Default : yes)\n\nDone\n", result.out);
    EXPECT_EQ(crlf(log), result.files["KORVEN.USE"]);
}

// The bytes the system reports available now, from /proc/meminfo.
unsigned long long available_now() {
    std::ifstream info("/proc/meminfo");
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("MemAvailable:")) {
            return std::strtoull(line.c_str() + 13, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// The figures of the memory report, in the order printed.
std::vector<unsigned long long> memory_figures(const std::string& out, std::size_t expected_count) {
    std::istringstream lines(out);
    std::vector<unsigned long long> figures;
    for (std::string line; std::getline(lines, line) && figures.size() < expected_count;) {
        EXPECT_GT(line.size(), 9u);
        EXPECT_EQ("         ", line.substr(line.size() - 9)) << line;
        EXPECT_EQ(line.size() - 9, line.find_first_not_of("0123456789")) << line;
        figures.push_back(std::strtoull(line.c_str(), nullptr, 10));
    }
    return figures;
}

TEST(MemoryReport, TwoLinesPerCloseMarkerWithTheSystemsFigure) {
    unsigned long long before = available_now();
    auto result = run_korven({"/x"}, {{"TELIX.USE", crlf(with_call + without_call + tail)}, {"KORVEN.PAY", ""}});
    unsigned long long after = available_now();
    ASSERT_GT(before, 0u);
    std::vector<unsigned long long> figures = memory_figures(result.out, 4);
    ASSERT_EQ(4u, figures.size());
    EXPECT_TRUE(result.out.ends_with("         \n\nDone\n")) << result.out;
    // Others use memory meanwhile on a shared machine: the figures are what the system said within that.
    constexpr unsigned long long tolerance = 512ull << 20;
    for (unsigned long long figure : figures) {
        EXPECT_GE(figure + tolerance, std::min(before, after));
        EXPECT_LE(figure, std::max(before, after) + tolerance);
    }
}

TEST(MemoryReport, ReleasingALargeSessionShowsInTheFigures) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps released memory in quarantine";
#endif
    // A session of some 128 MiB, held in the session buffer until its close marker.
    std::string line = at("08:00:01", "Settings " + std::string(60, 'x'));
    std::string log;
    log.reserve((128u << 20) + 1000);
    log += opened;
    while (log.size() < (128u << 20)) {
        log += line;
    }
    log += closed;
    // A process of its own, whose heap holds little but the session.
    scratch_folder folder("memory");
    write_file(folder / "TELIX.USE", log);
    write_file(folder / "KORVEN.PAY", "");
    // The figure is the whole system's, and the system counts pages freed a moment ago only in part:
    // of the some 130 MiB the session held, about 8 MiB shows at once (seen again and again), so a
    // rise of half that, well above what others take or give meanwhile, must show in one of a few runs.
    std::string shown;
    bool released_shows = false;
    for (int attempt = 0; attempt < 8 && !released_shows; ++attempt) {
        auto result = testing_support::run_program(folder.path(), {{"/x"}, "", {}});
        EXPECT_EQ(0, result.status);
        std::vector<unsigned long long> figures = memory_figures(result.out, 2);
        ASSERT_EQ(2u, figures.size());
        released_shows = figures[1] > figures[0] + (4ull << 20);
        shown += std::to_string(figures[0]) + " then " + std::to_string(figures[1]) + "; ";
    }
    EXPECT_TRUE(released_shows) << shown;
}

}  // namespace
}  // namespace korven
