// What Windows makes of a report's name: one spelling for every name of one file, names it cannot
// hold refused, and a replace that waits for a program holding the target. Windows only (under Wine
// in the code page of a Western Windows, 1252, for the test programs carry no manifest).
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/platform.h"
#include "base/report_files.h"
#include "base/text_writer.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

using testing_support::read_file;
using testing_support::write_file;

class WindowsNames : public testing::Test {
protected:
    void SetUp() override {
        before = fs::current_path();
        fs::current_path(folder.path());
        fs::create_directory("sub");
        write_file("calls.tlc", "old");
    }
    void TearDown() override { fs::current_path(before); }

    // The path as resolve_path gives it, or "(refused)" with the reason in errno.
    static std::string resolved(const std::string& path) {
        char target[temporary_path_size];
        errno = 0;
        return resolve_path(path.c_str(), target, sizeof target) ? std::string(target) : "(refused)";
    }

    testing_support::scratch_folder folder{"windows-names"};
    fs::path before;
};

TEST_F(WindowsNames, EverySpellingOfOneFileIsOneName) {
    std::string full = resolved("calls.tlc");
    ASSERT_NE("(refused)", full);
    const std::string spellings[] = {
        ".\\calls.tlc",       "calls.tlc.",       "calls.tlc. .",   "CALLS.TLC",
        "sub\\..\\calls.tlc", "sub/../Calls.Tlc", "\\\\?\\" + full,
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(same_name_in_any_case(resolved(spelling).c_str(), full.c_str())) << resolved(spelling);
    }
    // A file yet to be made, in letters beyond ASCII (é and É in code page 1252).
    EXPECT_TRUE(same_name_in_any_case(resolved("r\xE9sum\xE9.tlc").c_str(), resolved("R\xC9SUM\xC9.TLC.").c_str()));
    EXPECT_FALSE(same_name_in_any_case(resolved("r\xE9sum\xE9.tlc").c_str(), resolved("resume.tlc").c_str()));
}

TEST_F(WindowsNames, NamesWindowsCannotHoldAreRefused) {
    const char* refused[] = {"c*.tlc",   "c?.tlc",        "a<b.tlc",      "a>b.tlc",  "a|b.tlc",
                             "a\"b.tlc", "tab\t.tlc",     "x.tlc:stream", "sub\\CON", "sub\\con.tlc",
                             "NUL.txt",  "sub\\LPT1.stt", "sub\\COM9 .x", "AUX.tlc"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ("(refused)", resolved(path));
        EXPECT_EQ(EINVAL, errno);
    }
    // The device itself, and names that only begin like one.
    for (const char* path :
         {"NUL", "con", "\\\\.\\NUL", "CONSOLE.tlc", "sub\\COM10.tlc", "sub\\nul-ish.tlc", "C:calls.tlc"}) {
        SCOPED_TRACE(path);
        EXPECT_NE("(refused)", resolved(path));
    }
}

// A report finished in a temporary beside its target, open and locked as commit_reports hands it over.
int finished_temporary(const char* name, const char* bytes) {
    int fd = open_retrying(name, O_RDWR | O_CREAT | O_EXCL);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(lock_outcome::taken, lock_exclusively(fd));
    EXPECT_TRUE(write_every_byte(fd, bytes, std::strlen(bytes)));
    return fd;
}

// Another program (a virus scanner) holds the target for a while, without letting it be replaced.
std::thread hold_for(const std::string& path, std::chrono::milliseconds how_long) {
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, held);
    return std::thread([held, how_long] {
        std::this_thread::sleep_for(how_long);
        CloseHandle(held);
    });
}

TEST_F(WindowsNames, AReplaceWaitsForAProgramThatHoldsTheTargetBriefly) {
    std::string target = resolved("calls.tlc");
    int fd = finished_temporary("KORVEN-1-1.tmp", "new");
    std::thread scanner = hold_for(target, std::chrono::milliseconds(300));
    EXPECT_TRUE(put_in_place(fd, "KORVEN-1-1.tmp", target.c_str()));
    scanner.join();
    EXPECT_EQ("new", read_file("calls.tlc"));
    EXPECT_FALSE(fs::exists("KORVEN-1-1.tmp"));
}

TEST_F(WindowsNames, AReplacedReportKeepsItsAttributes) {
    std::string target = resolved("calls.tlc");
    ASSERT_NE(0, SetFileAttributesA("calls.tlc", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    file_status old{};
    ASSERT_TRUE(status_of_path("calls.tlc", old));
    int fd = finished_temporary("KORVEN-1-3.tmp", "new");
    keep_owner_and_mode(fd, old);
    EXPECT_TRUE(put_in_place(fd, "KORVEN-1-3.tmp", target.c_str()));
    EXPECT_EQ("new", read_file("calls.tlc"));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              GetFileAttributesA("calls.tlc") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(WindowsNames, AReplaceThatCannotBeDoneLeavesBothFiles) {
    std::string target = resolved("calls.tlc");
    int fd = finished_temporary("KORVEN-1-2.tmp", "new");
    std::thread scanner = hold_for(target, std::chrono::milliseconds(2500));
    EXPECT_FALSE(put_in_place(fd, "KORVEN-1-2.tmp", target.c_str()));
    scanner.join();
    EXPECT_EQ("old", read_file("calls.tlc"));
    EXPECT_EQ("new", read_file("KORVEN-1-2.tmp"));
}

}  // namespace
}  // namespace korven
