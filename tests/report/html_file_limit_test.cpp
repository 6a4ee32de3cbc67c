// The page's calls streamed into a temporary file that the disk cannot take: the previous page stays.
// Linux only, for the limit on the size of a file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::daily_calls_log;
using testing_support::run_korven;
using testing_support::run_result;

const std::string tariff = "020- 00:00-23:59 1 0.10 1 0.10\r\n";

// Files may grow to `bytes` while it lives, a write beyond failing (not ending the process).
struct file_size_limit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
};

TEST(HtmlRun, StreamedCallsThatCannotBeKeptLeaveThePreviousPageAndTheRunFails) {
    // 400 calls: their rows outgrow the limit in the temporary file, the call list and the
    // statistics stay within it.
    const std::string log = daily_calls_log(400);
    run_result result;
    {
        file_size_limit limit(rlim_t{96} * 1024);
        result = run_korven({"--html=calls.html", "--html-calls=all"},
                            {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}, {"calls.html", "the previous page"}});
    }
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(0u, result.err.find("\nCannot keep the calls of the HTML report calls.html in a temporary file: it keeps "
                                  "its previous contents"))
        << result.err;
    EXPECT_EQ("the previous page", result.files["calls.html"]);
    EXPECT_EQ(run_korven({}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}}).files["KORVEN.TLC"],
              result.files["KORVEN.TLC"]);
}

}  // namespace
}  // namespace korven
