/*
 * Checks the transfer lists of a call and the statistics tree that merges calls by system name. A
 * test completes calls through a helper that fills the shared transfer lists, counts them into a
 * call record, inserts that into the tree and empties the lists again; the tree is then written to
 * a scratch file and compared byte for byte. The tree and the lists live outside the tests, so the
 * fixture must free and reset them, and it checks that no memory block is left over.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "base/memory.h"
#include "report/rows.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"
#include "timetext/timetext.h"

namespace korven {
namespace {

statistics_map tree;  // the systems of the test

class Reports : public testing::Test {
protected:
    void SetUp() override { reset_reports(); }
    // The tree is freed first, as it belongs to the test file and not to the reports' own state.
    // Only after both steps can the block count be expected to be zero, which makes each test of
    // this fixture a leak check too.
    void TearDown() override {
        free_totals(tree);
        reset_reports();
        EXPECT_EQ(0, blocks_outstanding());
    }

    // Completes a call to `name` with the given transfers already appended.
    static void complete(const char* name, const char* phone, const char* online, int downloads = 0, int uploads = 0) {
        for (int i = 0; i < downloads; ++i) {
            append_transfer(transfers.download_list, "F.ZIP", "Zmodem", 100);
        }
        for (int i = 0; i < uploads; ++i) {
            append_transfer(transfers.upload_list, "U.ZIP", "Ymodem", 100);
        }
        // The counts are taken from the lists and not from the parameters, so the lists must be
        // freed only after the call is inserted. Were they kept, the next call would count these
        // transfers again.
        completed_call call{};
        call.name = name;
        call.phone = phone;
        call.online = online;
        call.online_seconds = parse_clock_text(online);
        call.downloads = count_transfers(transfers.download_list);
        call.uploads = count_transfers(transfers.upload_list);
        insert_totals(tree, call);
        free_transfers(transfers.download_list);
        free_transfers(transfers.upload_list);
    }

    // Goes through a real file because write_totals needs an open writer; the writer is closed
    // before the file is read back.
    static std::string written_totals() {
        testing_support::scratch_folder folder("stt");
        std::string path = (folder / "KORVEN.STT").string();
        static text_writer file;
        EXPECT_TRUE(open_writer(file, path.c_str()));
        write_totals(tree, file);
        close_writer(file);
        return testing_support::read_file(path);
    }
};

TEST_F(Reports, TransferListsKeepArrivalOrderAndOwnTheirTexts) {
    transfer_list list{};
    EXPECT_EQ(0, count_transfers(list));
    std::string name = "ONE.ZIP";
    append_transfer(list, name.c_str(), "Zmodem", 165);
    name = "TWO.ZIP";
    append_transfer(list, name.c_str(), "Xmodem", -3);
    append_transfer(list, "THREE.ZIP", "Kermit", 0);
    // Changing the string the names came from shows that the list holds its own copies; a stored
    // pointer would not keep "ONE.ZIP".
    name = "changed";
    EXPECT_EQ(3, count_transfers(list));
    EXPECT_STREQ("ONE.ZIP", list.head->file_name);
    EXPECT_STREQ("TWO.ZIP", list.head->next->file_name);
    EXPECT_EQ(-3, list.head->next->cps);
    EXPECT_STREQ("THREE.ZIP", list.tail->file_name);
    free_transfers(list);
    EXPECT_EQ(nullptr, list.head);
    // A freed list must be usable again at once, with no trace of its old tail.
    append_transfer(list, "AGAIN", "Zmodem", 1);
    EXPECT_EQ(1, count_transfers(list));
    free_transfers(list);
}

// An entry without its file name stays in the list, so the count of transfers remains right. The
// failure strikes once, so the protocol is still copied, and free_transfers must cope with the
// null name.
TEST_F(Reports, TransferWhoseTextCannotBeCopiedIsStillCounted) {
    transfer_list list{};
    fail_allocation(2, failure_mode::once);  // the entry succeeds, its file name does not
    testing::internal::CaptureStderr();
    append_transfer(list, "F", "P", 1);
    EXPECT_EQ("\nNot enough memory for _dup_chaine", testing::internal::GetCapturedStderr());
    reset_memory_state();
    EXPECT_EQ(1, count_transfers(list));
    EXPECT_EQ(nullptr, list.head->file_name);
    EXPECT_STREQ("P", list.head->protocol);
    free_transfers(list);
}

// The merged line keeps the phone number of the first call, 111-1. Downloads add up to 2 + 1 = 3,
// and 00:10:00 + 00:50:30 gives 01:00:30.
TEST_F(Reports, StatisticsMergeCallsOfOneSystem) {
    complete(" Alpha", "111-1", "00:10:00", 2, 1);
    complete(" Alpha", "222-2", "00:50:30", 1, 0);
    EXPECT_EQ(std::string("\r\n Alpha") + std::string(19, ' ') + " " + std::string(10, ' ') + "111-1   3   1  01:00:30",
              written_totals());
}

// Bytes compare as unsigned values: a blank comes before letters, capitals before small letters,
// and 0xE9 last. A name comes before a longer one that begins with it, and "ABC " with its blank
// is a system apart from "ABC".
TEST_F(Reports, StatisticsInNameOrderByBytes) {
    const char* names[] = {"C", "abc", "ABCD", "ABC", "ABC ", " ABC", "\xE9t\xE9", "B"};
    for (const char* name : names) {
        complete(name, "1", "00:00:01");
    }
    complete("ABC", "1", "00:00:01");  // a later call still finds its node
    std::string expected;
    for (const char* name : {" ABC", "ABC", "ABC ", "ABCD", "B", "C", "abc", "\xE9t\xE9"}) {
        char line[128];
        std::snprintf(line, sizeof line, "\r\n%-25.25s %15.15s %3d %3d %9.9s", name, "1", 0, 0,
                      std::string(name) == "ABC" ? "00:00:02" : "00:00:01");
        expected += line;
    }
    EXPECT_EQ(expected, written_totals());
}

// Texts are cut to their columns, the name to 25 characters and the phone to 15, but numbers are
// never shortened here: 1000 downloads and 999 + 1 = 1000 hours push the line wider instead.
TEST_F(Reports, StatisticsColumnsCutAndWiden) {
    complete("A name that is longer than twenty-five", "0123456789012345678", "999:00:00", 1000, 0);
    complete("A name that is longer than twenty-five", "x", "01:00:00");
    EXPECT_EQ("\r\nA name that is longer tha 012345678901234 1000   0 1000:00:00", written_totals());
}

TEST_F(Reports, StatisticsOfAnEmptyTreeAreEmpty) { EXPECT_EQ("", written_totals()); }

TEST_F(Reports, SystemsFirstCalledInNameOrderCostNoMoreThanOthers) {
    // The shape that makes a plain search tree a chain: every call to a new system, in name order,
    // then every system called once more in reverse order.
    constexpr int systems = 200000;
    char name[16];
    // The seven padded digits make byte order the same as number order. In a chain, this pass
    // alone would take about 200000 × 200000 / 2, or 20 billion, steps.
    for (int i = 0; i < systems; ++i) {
        std::snprintf(name, sizeof name, "S%07d", i);
        complete(name, "1", "00:00:01");
    }
    for (int i = systems - 1; i >= 0; --i) {
        std::snprintf(name, sizeof name, "S%07d", i);
        complete(name, "2", "00:00:01");
    }
    std::string written = written_totals();
    ASSERT_EQ(systems * 61u, written.size());  // CR LF and 59 characters a line
    // With lines of equal length, system i must begin at byte 61 × i; S0100000, for example, at
    // 6100000. This checks the order at both ends and in the middle without comparing the whole
    // text.
    for (int i : {0, 1, systems / 2, systems - 1}) {
        std::snprintf(name, sizeof name, "S%07d", i);
        EXPECT_EQ(61u * i, written.find(std::string("\r\n") + name + " ")) << name;
    }
    // Two calls of one second make 00:00:02, so a line left at one second would mean that a second
    // call missed its system.
    EXPECT_EQ(std::string::npos, written.find("00:00:01")) << "every system got both calls";
}

}  // namespace
}  // namespace korven
