// The tariff reader takes every byte of memory through the allocation seam, and a line of any length
// costs it nothing more than a short one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "base/losses.h"
#include "base/memory.h"
#include "run/run.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"
#include "support/whole_run.h"
#include "tariff/tariff.h"

namespace {

// Counts the allocations made past the seam, with new, while a test asks for it; and makes them fail
// from the given one on, as the standard library's allocations fail when memory is exhausted.
// The exports' thread allocates too.
std::atomic<bool> counting_new = false;
std::atomic<long> news_counted = 0;
std::atomic<long> failing_from = 0;      // the first allocation counted that fails, 0 for none
std::atomic<bool> failing_once = false;  // only that one fails
std::atomic<long> news_failed = 0;

void* allocate_counted(std::size_t size) {
    if (counting_new) {
        long counted = ++news_counted;
        if (failing_from != 0 && (failing_once ? counted == failing_from : counted >= failing_from)) {
            ++news_failed;
            throw std::bad_alloc();
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate_counted(size); }
void* operator new[](std::size_t size) { return allocate_counted(size); }
// Whoever asks for memory without an exception (a sort's temporary buffer) has a way without it.
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { std::free(block); }

namespace korven {
namespace {

class TariffMemory : public testing::Test {
protected:
    void SetUp() override {
        // A line of several megabytes among ordinary rows.
        testing_support::write_file(path, "1- 01:00-02:00 1 2 3 4\n2- 01:00-02:00 1 2 3 4 " +
                                              std::string(8 << 20, '7') + "\n3- 01:00-02:00 1 2 3 4\n");
        reset_tariff_state();
        news_counted = 0;
    }
    void TearDown() override {
        counting_new = false;
        failing_from = 0;
        reset_memory_state();
        reset_tariff_state();
    }

    testing_support::scratch_folder folder{"tariff-memory"};
    std::string path = (folder / "KORVEN.PAY").string();
};

TEST_F(TariffMemory, NothingButTheSeamAllocates) {
    counting_new = true;
    load_tariffs(path.c_str());
    counting_new = false;
    EXPECT_EQ(0, news_counted);
    int rows = 0;
    for (const tariff_entry* row = tariffs.tariff_list; row != nullptr; row = row->next) {
        ++rows;
    }
    EXPECT_EQ(3, rows);
}

TEST_F(TariffMemory, EveryAllocationOfTheSeamFailing) {
    fail_allocation(1, failure_mode::from_then_on);
    counting_new = true;
    EXPECT_NO_THROW(load_tariffs(path.c_str()));
    counting_new = false;
    EXPECT_EQ(nullptr, tariffs.tariff_list);
    EXPECT_EQ(3, allocations_failed());  // one row asked for, and refused, per data line
    EXPECT_EQ(0, news_counted);
    // The next load, with memory back, reads every row.
    reset_memory_state();
    load_tariffs(path.c_str());
    EXPECT_NE(nullptr, tariffs.tariff_list);
}

TEST_F(TariffMemory, ARowThatMemoryCannotHoldIsSaidAndCounted) {
    fail_allocation(1, failure_mode::once);  // the first row's record
    testing::internal::CaptureStderr();
    load_tariffs(path.c_str());
    EXPECT_EQ("\nNot enough memory for tariff line 1: its calls cost 0.00", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, losses_of(lost_tariff_row));
    int rows = 0;
    for (const tariff_entry* row = tariffs.tariff_list; row != nullptr; row = row->next) {
        ++rows;
    }
    EXPECT_EQ(2, rows);
}

TEST(TariffRowLost, TheRunEndsWithStatus1) {
    namespace fs = std::filesystem;
    testing_support::scratch_folder folder("tariff-row-lost");
    testing_support::write_file(folder / "TELIX.USE",
                                "91-11-14 19:00:10 At phone # 020-1\n91-11-14 19:00:10 Connected with : Board\n"
                                "91-11-14 19:07:20 Elapsed time online 00:07:10\n");
    testing_support::write_file(folder / "KORVEN.PAY", "020- 00:00 24:00 1 0.25 1 0.25\n");
    fs::path before = fs::current_path();
    fs::current_path(folder.path());
    const char* arguments[] = {"korven"};
    // Whichever allocation of the run the row needs (its record, its prefix, its place in the index),
    // a run that says it lost the row is no success.
    long lost = 0;
    for (long nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        reset_memory_state();
        testing_support::write_file("KORVEN.TLC", "the previous call list\r\n");
        testing_support::write_file("KORVEN.STT", "the previous statistics\r\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fail_allocation(nth, failure_mode::once);
        int status = run(1, arguments);
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        if (err.find("\nNot enough memory for tariff line 1: its calls cost 0.00") != std::string::npos) {
            ++lost;
            EXPECT_EQ(1, status);
            // The call list shows costs, which would be 0.00: it keeps its previous contents. The
            // statistics show none and are written.
            EXPECT_NE(std::string::npos, err.find("\nError writing KORVEN.TLC"));
            EXPECT_EQ("the previous call list\r\n", testing_support::read_file("KORVEN.TLC"));
            EXPECT_TRUE(testing_support::read_file("KORVEN.STT").starts_with("\r\n Board "));
        }
    }
    reset_memory_state();
    fs::current_path(before);
    EXPECT_GT(lost, 0);
}

std::map<std::string, std::string> files_of(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = testing_support::read_file(entry.path());
    }
    return files;
}

// A run with `arguments` in the fresh folder holding `inputs`, the allocations made with new failing from
// the nth on (0: none fails), or only the nth when `once`; what it wrote on standard error in `err`.
template <std::size_t count>
int run_failing_from(testing_support::scratch_folder& folder, const std::map<std::string, std::string>& inputs,
                     const char* (&arguments)[count], long nth, bool once, std::string& err) {
    folder.renew();
    for (const auto& [name, bytes] : inputs) {
        testing_support::write_file(folder / name, bytes);
    }
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    news_counted = 0;
    news_failed = 0;
    failing_from = nth;
    failing_once = once;
    counting_new = true;
    int status = -2;
    EXPECT_NO_THROW(status = run(static_cast<int>(count), arguments));
    counting_new = false;
    failing_once = false;
    failing_from = 0;
    err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(before);
    return status;
}

TEST(StandardLibraryMemory, ExhaustedMemoryStopsTheRunAndKeepsThePreviousReports) {
    testing_support::scratch_folder folder("bad-alloc");
    std::string call =
        "91-11-14 19:00:10 Connected with : Board\n91-11-14 19:07:20 Elapsed time online 00:07:10\n"
        "91-11-14 19:08:00 Telix Usage Log Closed.\n";
    const std::map<std::string, std::string> inputs{{"TELIX.USE", call + call},
                                                    {"KORVEN.PAY", "020- 00:00 23:59 3 0.15 1 0.10\n"},
                                                    {"KORVEN.TLC", "old calls"},
                                                    {"calls.csv", "old export"}};
    const char* arguments[] = {"korven", "--csv=calls.csv", "--html=page.html", "--monthly", "/PKORVEN.USE"};
    std::string err;
    ASSERT_EQ(0, run_failing_from(folder, inputs, arguments, 0, false, err));
    const std::map<std::string, std::string> whole_run = testing_support::without_time_written(files_of(folder.path()));
    long stopped = 0;
    for (long nth = 1; run_failing_from(folder, inputs, arguments, nth, false, err) != 0; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        ++stopped;
        ASSERT_TRUE(
            err.ends_with("\nNot enough memory: the run stops, and a report not written whole keeps what it held"))
            << err;
        // Each file holds what it held or what a whole run writes, and no temporary is left.
        for (const auto& [name, bytes] : testing_support::without_time_written(files_of(folder.path()))) {
            SCOPED_TRACE(name);
            EXPECT_TRUE((inputs.contains(name) && inputs.at(name) == bytes) ||
                        (whole_run.contains(name) && whole_run.at(name) == bytes));
        }
    }
    EXPECT_GT(stopped, 0);
    EXPECT_EQ(0, blocks_outstanding());
}

// The exports take the calls on a thread of their own. An allocation that fails there, once, costs the
// run as it would on the run's own thread: no run that met it ends well.
TEST(StandardLibraryMemory, AnAllocationThatFailsBesideThePassFailsTheRun) {
    testing_support::scratch_folder folder("bad-alloc-beside");
    std::string log;
    for (const char* name : {"The First Board Of Many", "A Second Board Of Many", "The First Board Of Many"}) {
        log += std::string("91-11-14 19:00:10 Connected with : ") + name +
               "\n91-11-14 19:07:20 Elapsed time online 00:07:10\n91-11-14 19:08:00 Telix Usage Log Closed.\n";
    }
    const char* arguments[] = {"korven", "--json=run.json", "--csv=calls.csv", "--html=page.html"};
    long failed_runs = 0;
    for (long nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        std::string err;
        int status = run_failing_from(folder, {{"TELIX.USE", log}}, arguments, nth, true, err);
        if (news_failed == 0) {
            EXPECT_EQ(0, status) << err;
            break;
        }
        ++failed_runs;
        EXPECT_EQ(1, status) << err;
    }
    EXPECT_GT(failed_runs, 0);
    EXPECT_EQ(0, blocks_outstanding());
}

}  // namespace
}  // namespace korven
