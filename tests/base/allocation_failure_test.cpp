// Every allocation the program makes for its own records is made to fail in turn, during a
// whole run; the run must still end well, say only what it says when memory runs out, write
// well-formed reports, leave out every report that would lack something (with status 1, as for a
// tariff row it could not hold) and leak nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "base/memory.h"
#include "support/report_layout.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::call_list_fault;
using testing_support::lines_of_log_fault;
using testing_support::run_korven;
using testing_support::run_result;
using testing_support::statistics_fault;

std::string example(const char* name) {
    return testing_support::read_file(std::filesystem::path(KORVEN_SOURCE_DIR) / "examples" / name);
}

// Removes the allowed messages from the front of `stream` one by one; what is left was not allowed.
std::string strip_messages(std::string stream, std::initializer_list<const char*> allowed) {
    for (bool progress = true; progress && !stream.empty();) {
        progress = false;
        for (const char* message : allowed) {
            if (stream.rfind(message, 0) == 0) {
                stream.erase(0, std::string(message).size());
                progress = true;
            }
        }
    }
    return stream;
}

class AllocationFailure : public testing::TestWithParam<failure_mode> {
protected:
    void check_run(long nth, const run_result& result) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        // A report that would lack something is not written (none existed before), and the status says so.
        bool report_left_out = false;
        for (const char* report : {"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS"}) {
            report_left_out = report_left_out || !result.files.contains(report);
        }
        // So does a tariff row that memory could not hold: the costs of its calls are missing.
        bool tariff_row_lost = result.err.find("\nNot enough memory for tariff line") != std::string::npos;
        // So does a switch that memory could not hold: the file it names is not the one written. The
        // first allocations are the two switches', each copied, then its path.
        bool switch_lost = nth <= 4;
        EXPECT_EQ(report_left_out || tariff_row_lost || switch_lost ? 1 : 0, result.status);
        if (result.out.starts_with("\nNot enough memory")) {
            EXPECT_FALSE(result.files.contains("KORVEN.STT")) << "statistics without a system are left out";
        }
        if (result.err.find("Error 11") != std::string::npos) {
            EXPECT_FALSE(result.files.contains("KORVEN.USE")) << "split files without a line are left out";
            EXPECT_FALSE(result.files.contains("KORVEN.TRS"));
        }
        std::string err =
            std::regex_replace(result.err, std::regex(R"(\n {11}Data might be truncated, log lines lost: \d+)"), "");
        err =
            std::regex_replace(err, std::regex(R"(\nNot enough memory for tariff line \d+: its calls cost 0\.00)"), "");
        EXPECT_EQ("", strip_messages(err, {"\nNot enough memory for _dup_chaine",
                                           "\nError 11 : Not enough memory in allocating line in sess1",
                                           "\nError writing KORVEN.TLC", "\nError writing KORVEN.STT",
                                           "\nError writing KORVEN.USE", "\nError writing KORVEN.TRS"}));
        EXPECT_LE(occurrences(result.err, "Error 11"), 1u) << "the lost lines are said once";
        EXPECT_EQ("\nDone\n", strip_messages(result.out, {"\nNot enough memory"}));
        if (result.files.contains("KORVEN.TLC")) {
            EXPECT_EQ("", call_list_fault(result.files.at("KORVEN.TLC")));
        }
        if (result.files.contains("KORVEN.STT")) {
            EXPECT_EQ("", statistics_fault(result.files.at("KORVEN.STT")));
        }
        for (const char* split : {"KORVEN.USE", "KORVEN.TRS"}) {
            if (result.files.contains(split)) {
                SCOPED_TRACE(split);
                std::string as_read = log;
                std::erase(as_read, '\r');
                EXPECT_EQ("", lines_of_log_fault(result.files.at(split), as_read));
            }
        }
        EXPECT_EQ(0, blocks_outstanding()) << "leaked blocks";
        reports_left_out += report_left_out ? 1 : 0;
    }

    static std::size_t occurrences(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    int reports_left_out = 0;
    std::string log = example("TELIX.USE");
};

TEST_P(AllocationFailure, EveryAllocationOfAWholeRun) {
    std::map<std::string, std::string> inputs{{"TELIX.USE", log}, {"KORVEN.PAY", example("KORVEN.PAY")}};
    std::set<std::string> messages_seen;
    long nth = 1;
    for (;; ++nth) {
        fail_allocation(nth, GetParam());
        run_result result = run_korven({"/PKORVEN.USE", "/DKORVEN.TRS"}, inputs);
        long failed = allocations_failed();
        fail_allocation(0, GetParam());
        if (failed == 0) {
            break;  // the run needed fewer allocations: every one has been made to fail
        }
        check_run(nth, result);
        if (HasFatalFailure()) {
            return;
        }
        for (const char* message :
             {"\nNot enough memory for _dup_chaine", "\nError 11 : Not enough memory in allocating line in sess1"}) {
            if (result.err.find(message) != std::string::npos) {
                messages_seen.insert(message);
            }
        }
        messages_seen.insert(result.out.substr(0, result.out.find('\n', 1)));
    }
    reset_memory_state();
    EXPECT_GT(nth, 50) << "the fixture should need several dozen allocations";
    // Each kind of failure was met somewhere in the loop.
    EXPECT_TRUE(messages_seen.count("\nNot enough memory for _dup_chaine"));
    EXPECT_TRUE(messages_seen.count("\nError 11 : Not enough memory in allocating line in sess1"));
    EXPECT_TRUE(messages_seen.count("\nNot enough memory"));
    EXPECT_GT(reports_left_out, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailure, testing::Values(failure_mode::once, failure_mode::from_then_on),
                         [](const testing::TestParamInfo<failure_mode>& info) {
                             return info.param == failure_mode::once ? "Once" : "FromThenOn";
                         });

}  // namespace
}  // namespace korven
