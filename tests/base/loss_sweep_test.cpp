// Whatever allocation or write of a run fails, every report is either its previous contents or, byte
// for byte, what a run without the failure writes; a run that ends with status 0 lost nothing at all,
// and no run leaves a temporary behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text_writer.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::run_korven;
using testing_support::run_result;
using testing_support::without_time_written;

// The path starts at the source folder fixed when the test is built, so the current directory does
// not matter.
std::string example(const char* name) {
    return testing_support::read_file(std::filesystem::path(KORVEN_SOURCE_DIR) / "examples" / name);
}

// Every report and table at once.
const std::vector<std::string> every_report{
    "/PKORVEN.USE",     "/DKORVEN.TRS",    "--csv=calls.csv",       "--transfers=transfers.csv",
    "--html=page.html", "--json=run.json", "--systems=systems.csv", "--monthly",
    "--yearly",         "--top=3"};
// The files the run above leaves, including KORVEN.TLC and KORVEN.STT, which are written without a
// switch. Keep this in step with every_report: the lookups with at() throw for a name the run did
// not write.
const std::vector<std::string> reports{"KORVEN.TLC",    "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS", "calls.csv",
                                       "transfers.csv", "page.html",  "run.json",   "systems.csv"};

// The report's own name is part of the text, so old contents that ended up under another report's
// name would be noticed.
std::string previous(const std::string& report) { return "the previous " + report + "\r\n"; }

class LossSweep : public testing::Test {
protected:
    void SetUp() override {
        inputs = {{"TELIX.USE", example("TELIX.USE")}, {"KORVEN.PAY", example("KORVEN.PAY")}};
        for (const std::string& report : reports) {
            inputs[report] = previous(report);
        }
        // The reference run is made before a failure is armed, and from the same inputs, old
        // reports included, as the runs compared with it.
        reference = run_korven(every_report, inputs);
        ASSERT_EQ(0, reference.status) << reference.err;
        for (const std::string& report : reports) {
            // Without this, a report that the run does not touch would pass each later check as
            // "previous contents".
            ASSERT_NE(previous(report), reference.files.at(report)) << report << " is written by the run";
        }
    }

    // What every run under a failure must give.
    void check(const run_result& result) {
        EXPECT_EQ(0, blocks_outstanding()) << "a block of the run is still allocated after it";
        for (const auto& [name, bytes] : result.files) {
            EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary left behind: " << name;
        }
        if (result.status == 0) {
            // Comparing inside EXPECT_TRUE keeps whole files out of the failure output; the error
            // text of the run is printed instead.
            EXPECT_TRUE(without_time_written(reference.files) == without_time_written(result.files))
                << "status 0, yet a file differs; it said:" << result.err;
            EXPECT_EQ(reference.out, result.out) << "status 0, yet the tables differ";
            return;
        }
        EXPECT_EQ(1, result.status) << result.err;
        std::map<std::string, std::string> written = without_time_written(result.files);
        std::map<std::string, std::string> expected = without_time_written(reference.files);
        for (const std::string& report : reports) {
            const std::string& bytes = written.at(report);
            EXPECT_TRUE(bytes == previous(report) || bytes == expected.at(report))
                << report << " is neither its previous contents nor the whole new report:\n"
                << bytes.substr(0, 200);
        }
        // Counts the runs that ended with status 1, so that the allocation sweep can show that
        // some failures did reach a report or table.
        ++runs_with_losses;
    }

    std::map<std::string, std::string> inputs;
    run_result reference{};
    int runs_with_losses = 0;
};

TEST_F(LossSweep, EveryAllocationOfARunWithEveryReport) {
    for (failure_mode mode : {failure_mode::once, failure_mode::from_then_on}) {
        long nth = 1;
        // The sweep has no fixed end. If a run makes N allocations, nth = N + 1 meets no failure
        // and the loop stops there, so a change in the number of allocations needs no change here.
        for (;; ++nth) {
            SCOPED_TRACE((mode == failure_mode::once ? "only allocation " : "from allocation ") + std::to_string(nth));
            fail_allocation(nth, mode);
            run_result result = run_korven(every_report, inputs);
            long failed = allocations_failed();
            reset_memory_state();
            if (failed == 0) {
                break;  // the run needed fewer allocations: every one has been made to fail
            }
            check(result);
            // One broken run usually means many more, so the sweep stops at the first unless
            // SWEEP_ALL is set in the environment.
            if (HasFailure() && getenv("SWEEP_ALL") == nullptr) {
                return;
            }
        }
        // Guards against a sweep that ends at once because the failures are not reaching the run.
        EXPECT_GT(nth, 50) << "a run with every report makes dozens of allocations of its own";
    }
    EXPECT_GT(runs_with_losses, 0);
}

TEST_F(LossSweep, EveryWriteOfARunWithEveryReport) {
    struct failure {
        int error;
        bool from_then_on;
    };
    for (failure kind : {failure{ENOSPC, true}, failure{ENOSPC, false}, failure{EIO, false}}) {
        int runs_that_met_it = 0;
        for (long nth = 1; nth < 200; ++nth) {
            SCOPED_TRACE(std::string(kind.error == ENOSPC ? "ENOSPC" : "EIO") + (kind.from_then_on ? " from" : " at") +
                         " write " + std::to_string(nth));
            fail_write(nth, kind.error, kind.from_then_on);
            run_result result = run_korven(every_report, inputs);
            long failed = writes_failed();
            // Disarms the failure before anything is checked, once the count has been read.
            fail_write(0, 0, false);
            if (failed == 0) {
                break;  // the run made fewer writes: each has failed in turn
            }
            ++runs_that_met_it;
            check(result);
            // Stricter than check, which accepts status 0 when nothing was lost: a failed
            // allocation may be made good, a failed write may not.
            EXPECT_EQ(1, result.status) << "a failed write is no success";
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(runs_that_met_it, 5) << "each report is at least one write";
    }
}

}  // namespace
}  // namespace korven
