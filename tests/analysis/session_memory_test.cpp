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
const std::string line_lost =
    "\nNot enough memory for _dup_chaine\nError 11 : Not enough memory in allocating line in sess1"
    "\n           Data might be truncated";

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

TEST(SessionMemory, ABlockThatCannotBeHadCostsOneLine) {
    std::vector<std::string> lines = big_session_lines();
    std::string log = crlf(joined(lines));
    int blocks_failed = 0;
    for (long nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        fail_allocation(nth, failure_mode::once);
        auto result = run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", log}, {"KORVEN.PAY", ""}});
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
        ASSERT_EQ(line_lost, result.err);
        // Exactly one line is missing: the one that needed the block; it is the first that differs.
        const std::string& removed = result.files["KORVEN.TRS"];
        std::size_t missing = 0;
        for (std::size_t at = 0;
             missing < lines.size() && removed.compare(at, crlf(lines[missing]).size(), crlf(lines[missing])) == 0;) {
            at += crlf(lines[missing++]).size();
        }
        ASSERT_LT(missing, lines.size());
        EXPECT_EQ(crlf(joined(lines, missing)), removed);
    }
    EXPECT_GE(blocks_failed, 6) << "a block for each 16 KiB of the session";
}

TEST(SessionMemory, WithNoMemoryLeftTheSessionKeepsWhatWasStored) {
    std::vector<std::string> lines = big_session_lines();
    std::string second = "Voice\n" + closed;
    std::string log = crlf(joined(lines) + second);
    // Let the switch's two copies and the first blocks through, then refuse everything.
    for (long nth = 4; nth <= 6; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        fail_allocation(nth, failure_mode::from_then_on);
        auto result = run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", log}, {"KORVEN.PAY", ""}});
        reset_memory_state();
        EXPECT_EQ(0, blocks_outstanding());
        // The session written holds the lines stored, in the order of the log: all of them up to
        // the first that found no room, then only the short ones that fitted what was left of the
        // last block. Every other line was reported, and the second session is routed empty.
        const std::string& removed = result.files["KORVEN.TRS"];
        std::size_t at = 0;
        std::size_t stored = 0;
        std::size_t first_lost = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = crlf(lines[i]);
            if (removed.compare(at, line.size(), line) == 0) {
                at += line.size();
                ++stored;
            } else if (first_lost == lines.size()) {
                first_lost = i;
            }
        }
        EXPECT_EQ(removed.size(), at) << "only lines of the log, in its order";
        EXPECT_GT(first_lost, 0u);
        EXPECT_LT(first_lost, lines.size() - 1);
        EXPECT_LE(stored, first_lost + 3) << "after the first lost line, only what fitted in the rest of one block";
        std::string messages;
        for (std::size_t i = stored; i < lines.size() + 2; ++i) {
            messages += line_lost;
        }
        EXPECT_EQ(messages, result.err);
        EXPECT_EQ("", result.files["KORVEN.USE"]);
    }
}

}  // namespace
}  // namespace korven
