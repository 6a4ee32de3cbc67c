// Reports are written by a thread of their own while the log is read. What it writes arrives whole and
// in the order it was made, far beyond the few blocks it holds at once and beside a report that the
// run writes itself; a write of its that fails costs that report alone, which keeps what it held.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/text_writer.h"
#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

// Sessions with a call, kept by the split, each followed by one without, removed: some 4 MiB in all,
// so that both split files and the call list take many blocks.
struct split_case {
    std::string log;
    std::string kept;
    std::string removed;
};

split_case long_split_log() {
    split_case made;
    for (int i = 0; made.log.size() < (4u << 20); ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d-%02d-%02d", 80 + i / 336 % 20, i / 28 % 12 + 1, i % 28 + 1);
        std::string call = testing_support::one_call_session(date, "BBS " + std::to_string(i % 97));
        std::string idle = testing_support::idle_session(date);
        made.log += call + idle;
        made.kept += call;
        made.removed += idle;
    }
    return made;
}

TEST(WriteBehind, ManyBlocksArriveWholeAndInOrder) {
    split_case split = long_split_log();
    // The call list also goes to the standard output, which the run writes itself, in its place.
    auto result = run_korven({"/PKORVEN.USE", "--csv=-"}, {{"TELIX.USE", split.log}});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(crlf(split.kept), result.files["KORVEN.USE"]);
    EXPECT_EQ(crlf(split.removed), result.files["KORVEN.TRS"]);
    auto to_files = run_korven({"/PKORVEN.USE", "--csv=calls.csv"}, {{"TELIX.USE", split.log}});
    EXPECT_EQ(to_files.files["calls.csv"], result.out);
    EXPECT_EQ(to_files.files["KORVEN.TLC"], result.files["KORVEN.TLC"]);
    EXPECT_GT(result.files["KORVEN.TLC"].size(), 8u * text_buffer_size);
}

TEST(WriteBehind, AFailedWriteCostsItsReportOnly) {
    split_case split = long_split_log();
    const std::map<std::string, std::string> inputs{{"TELIX.USE", split.log},
                                                    {"KORVEN.USE", "the previous kept sessions\r\n"}};
    // The first write of all, one in the middle of the log, and one near its end.
    for (long nth : {1L, 20L, 60L}) {
        SCOPED_TRACE("write " + std::to_string(nth));
        fail_write(nth, ENOSPC, false);
        auto result = run_korven({"/PKORVEN.USE"}, inputs);
        EXPECT_EQ(1, writes_failed());
        fail_write(0, 0, false);
        EXPECT_NE(0, result.status);
        int lost = 0;
        for (const char* report : {"KORVEN.USE", "KORVEN.TRS", "KORVEN.TLC", "KORVEN.STT"}) {
            bool held = result.err.find(std::string("Error writing ") + report) != std::string::npos;
            lost += held ? 1 : 0;
            if (held && std::string(report) == "KORVEN.USE") {
                EXPECT_EQ("the previous kept sessions\r\n", result.files[report]);
            } else if (held) {
                EXPECT_EQ(0u, result.files.count(report));
            }
        }
        EXPECT_EQ(1, lost) << result.err;
    }
}

}  // namespace
}  // namespace korven
