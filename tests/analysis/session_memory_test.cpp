// Sessions far larger than one block of the session buffer: written back whole, released whole,
// and, when memory runs out for a block, short of exactly the lines that could not be stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/memory.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

const std::string closed = "88-05-29  09:00:00  Telix Usage Log Closed.\n";
const std::string first_line_lost = "\nError 11 : Not enough memory in allocating line in sess1";
const std::string split_files_not_written = "\nError writing KORVEN.USE\nError writing KORVEN.TRS";
// Split files of an earlier run, which a run that loses lines must leave as they are.
const std::string old_kept = "kept by the last run\r\n";
const std::string old_removed = "removed by the last run\r\n";

// The lines of a session several blocks long: every length from 1 to 88 characters in turn.
std::vector<std::string> big_session_lines() {
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    for (std::size_t i = 0; bytes < 5 * session_block_size; ++i) {
        std::string line(i % 88 + 1, static_cast<char>('a' + i % 26));
        line.back() = '\n';
        bytes += line.size();
        lines.push_back(line);
    }
    lines.push_back(closed);
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t left_out = std::string::npos) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != left_out) {
            text += lines[i];
        }
    }
    return text;
}

TEST(SessionMemory, ASessionOfManyBlocksIsWrittenBackWhole) {
    std::vector<std::string> lines = big_session_lines();
    std::string second = "Settings\n" + closed;
    std::string log = joined(lines) + second;
    auto result = run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ("", result.err);
    EXPECT_EQ(crlf(second), result.files["KORVEN.USE"]);
    EXPECT_EQ(crlf(joined(lines)), result.files["KORVEN.TRS"]);
    EXPECT_EQ(0, blocks_outstanding());
}

TEST(SessionMemory, ASessionOfManyBlocksIsShownLineByLineInManualMode) {
    std::vector<std::string> lines = big_session_lines();
    auto result = run_korven({"/m"}, {{"TELIX.USE", crlf(joined(lines))}, {"KORVEN.PAY", ""}}, "y");
    EXPECT_EQ(joined(lines) + "\nKeep lines [Y/n] ? (Default : yes)\n\nDone\n", result.out);
    EXPECT_EQ(crlf(joined(lines)), result.files["KORVEN.USE"]);
}

TEST(SessionMemory, ABlockThatCannotBeHadKeepsTheSplitFilesAsTheyWere) {
    std::vector<std::string> lines = big_session_lines();
    std::string log = crlf(joined(lines));
    int blocks_failed = 0;
    for (long nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        fail_allocation(nth, failure_mode::once);
        auto result =
            run_korven({"/PKORVEN.USE"},
                       {{"TELIX.USE", log}, {"KORVEN.PAY", ""}, {"KORVEN.USE", old_kept}, {"KORVEN.TRS", old_removed}});
        long failed = allocations_failed();
        reset_memory_state();
        ASSERT_EQ(0, blocks_outstanding());
        if (failed == 0) {
            break;
        }
        if (result.err == "\nNot enough memory for _dup_chaine") {
            continue;  // the failure took a copy of the switch
        }
        ++blocks_failed;
        // One line is lost: the split files that would lack it are not written, and the status says so.
        EXPECT_EQ(first_line_lost + "\n           Data might be truncated, log lines lost: 1" + split_files_not_written,
                  result.err);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(old_kept, result.files["KORVEN.USE"]);
        EXPECT_EQ(old_removed, result.files["KORVEN.TRS"]);
        EXPECT_TRUE(result.files["KORVEN.TLC"].starts_with("\r\n    Date:"));
    }
    EXPECT_GE(blocks_failed, 6) << "a block for each 16 KiB of the session";
}

TEST(SessionMemory, WithNoMemoryLeftTheLostLinesAreCountedOnce) {
    std::vector<std::string> lines = big_session_lines();
    std::string second = "Voice\n" + closed;
    std::string log = crlf(joined(lines) + second);
    // Let the switch's two copies and the first blocks through, then refuse everything.
    for (long nth = 4; nth <= 6; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        fail_allocation(nth, failure_mode::from_then_on);
        auto result =
            run_korven({"/PKORVEN.USE"},
                       {{"TELIX.USE", log}, {"KORVEN.PAY", ""}, {"KORVEN.USE", old_kept}, {"KORVEN.TRS", old_removed}});
        reset_memory_state();
        EXPECT_EQ(0, blocks_outstanding());
        // Dozens of lines are lost: one message when the first is, one with their number at the end.
        ASSERT_TRUE(result.err.starts_with(first_line_lost)) << result.err;
        ASSERT_TRUE(result.err.ends_with(split_files_not_written)) << result.err;
        std::string count = result.err.substr(first_line_lost.size());
        count = count.substr(0, count.size() - split_files_not_written.size());
        const std::string said = "\n           Data might be truncated, log lines lost: ";
        ASSERT_TRUE(count.starts_with(said)) << count;
        long lost = std::stol(count.substr(said.size()));
        EXPECT_GT(lost, 10);
        EXPECT_LE(lost, static_cast<long>(lines.size()) + 2);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(old_kept, result.files["KORVEN.USE"]);
        EXPECT_EQ(old_removed, result.files["KORVEN.TRS"]);
    }
}

}  // namespace
}  // namespace korven
