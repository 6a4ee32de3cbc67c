/*
 * Puts the text reader, the text writer and the rules for opening them to work on real files in a
 * scratch folder. The fixture makes that folder the current directory, so relative names such as
 * in.txt and LOG resolve there, and goes back afterwards. The reading tests collect a file piece
 * by piece through a shared helper, and the main writing test closes its writer before it compares
 * the bytes on disk. Where messages matter, the standard error stream is captured around the calls
 * and compared as a whole, wording and order included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/memory.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

class Files : public testing::Test {
protected:
    // The old directory is stored before the switch, because TearDown needs it to step out of the
    // scratch folder while that member still exists.
    void SetUp() override {
        before = fs::current_path();
        fs::current_path(folder.path());
        reset_file_state();
    }
    void TearDown() override {
        fs::current_path(before);
        reset_file_state();
    }

    static void make(const std::string& name, const std::string& bytes) { testing_support::write_file(name, bytes); }
    static std::string contents(const std::string& name) { return testing_support::read_file(name); }

    // Every piece read_piece gives for the file, as a buffer of `capacity` bytes.
    static std::vector<std::string> pieces(const std::string& bytes, std::size_t capacity) {
        make("in.txt", bytes);
        static text_reader reader;
        // An ASSERT cannot stand here, as it needs a function that returns void.
        EXPECT_TRUE(open_reader(reader, "in.txt"));
        std::vector<std::string> result;
        std::vector<char> buffer(capacity);
        // A length of 0 ends the loop, so the end of the file and the end mark look the same to a
        // caller. The string is built from the length and not up to a NUL, which keeps NUL bytes
        // inside a piece.
        while (std::size_t length = read_piece(reader, buffer.data(), capacity)) {
            result.emplace_back(buffer.data(), length);
        }
        close_reader(reader);
        return result;
    }

    testing_support::scratch_folder folder{"files"};
    fs::path before;
};

TEST_F(Files, ReadingDropsCarriageReturnsAndStopsAtEndMark) {
    using lines = std::vector<std::string>;
    // The literal "on\x1A" is cut before the e because e is a hexadecimal digit and would be taken
    // into the escape. The row with a NUL gives its length, 4, since a plain literal would end at
    // the NUL.
    struct {
        std::string bytes;
        lines expected;
    } cases[] = {
        {"one\r\ntwo\r\n", {"one\n", "two\n"}},
        {"one\ntwo", {"one\n", "two"}},
        {"one\r\n\x1Atwo\r\n", {"one\n"}},
        {"on\x1A"
         "e\n",
         {"on"}},
        {"\r\r\r", {}},
        {"a\r\rb\n", {"ab\n"}},
        {"", {}},
        {"abcdefghij\n", {"abcdefg", "hij\n"}},  // a buffer of 8 takes at most 7 characters
        {"abcdefg\n", {"abcdefg", "\n"}},
        {std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.expected, pieces(c.bytes, 8));
    }
}

TEST_F(Files, ReadingAcrossBufferRefills) {
    std::string line(100000, 'x');
    std::vector<std::string> got = pieces(line + "\r\nend\r\n", 90);
    ASSERT_EQ(1125u, got.size());  // 100000 = 1123 * 89 + 53, then the tail with its line feed, then "end"
    EXPECT_EQ(std::string(89, 'x'), got[0]);
    // Index 1122 is the last of the 1123 full pieces; the 53 characters left over follow at index
    // 1123.
    EXPECT_EQ(std::string(89, 'x'), got[1122]);
    EXPECT_EQ(std::string(53, 'x') + "\n", got[1123]);
    EXPECT_EQ("end\n", got[1124]);
}

TEST_F(Files, WritingPutsCarriageReturnBeforeLineFeed) {
    static text_writer writer;
    ASSERT_TRUE(open_writer(writer, "out.txt"));
    write_text(writer, "a\nb", 3);
    write_format(writer, "\n%5.2f|%-3s|", 1.5, "x");
    // A text of this length needs memory of its own, which the next test takes away; here it must
    // arrive uncut.
    write_format(writer, "%s", std::string(1000, 'y').c_str());
    close_writer(writer);
    EXPECT_EQ("a\r\nb\r\n 1.50|x  |" + std::string(1000, 'y'), contents("out.txt"));
}

TEST_F(Files, ALongFormattedTextWithoutMemoryLeavesTheFileIncomplete) {
    static text_writer writer;
    ASSERT_TRUE(open_writer(writer, "out.txt"));
    write_format(writer, "%s", "short");
    // Armed after the opening and the short text, so the first allocation to fail is the one for
    // the 1000 characters. The reset below then lets the close run with memory available again.
    fail_allocation(1, failure_mode::from_then_on);
    write_format(writer, "%s", std::string(1000, 'y').c_str());
    EXPECT_EQ(1, allocations_failed());
    reset_memory_state();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(close_writer(writer));
    EXPECT_EQ("\nError writing out.txt", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, blocks_outstanding());
}

TEST_F(Files, OpeningFallsBackToTheDefaultName) {
    make("DEFAULT", "d");
    make("given", "g");
    make("other", "o");
    static text_reader reader;
    // A null path goes to the default without a message, while an empty one is tried as a name and
    // reported, which leaves two spaces in "open  file".
    struct {
        const char* path;
        const char* default_name;
        bool opens;
        const char* messages;
    } cases[] = {
        {nullptr, "DEFAULT", true, ""},
        {"given", "DEFAULT", true, ""},
        {"missing", "DEFAULT", true, "\nCannot open missing file\nTrying default DEFAULT"},
        {"", "DEFAULT", true, "\nCannot open  file\nTrying default DEFAULT"},
        {"missing", "ABSENT", false, "\nCannot open missing file\nTrying default ABSENT\nCannot open default ABSENT"},
        {nullptr, "ABSENT", false, "\nCannot open default ABSENT"},
        {".", "DEFAULT", true, "\nCannot open . file\nTrying default DEFAULT"},  // a directory is no file
        // The default name in other letter case is named, with the switch that reads it, and not read.
        {nullptr, "OTHER", false, "\nCannot open default OTHER\nother is here: korven /Xother reads it"},
        {"missing", "Other", false,
         "\nCannot open missing file\nTrying default Other\nCannot open default Other"
         "\nother is here: korven /Xother reads it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "(absent)" : c.path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.opens, open_for_reading(reader, c.path, c.default_name, "/X"));
        EXPECT_EQ(c.messages, testing::internal::GetCapturedStderr());
        // This also runs for the rows where nothing was opened, so close_reader has to accept a
        // reader in that state.
        close_reader(reader);
    }
    // A path that opens is used, even though the default exists too.
    ASSERT_TRUE(open_for_reading(reader, "given", "DEFAULT", "/X"));
    char text[8];
    EXPECT_EQ(1u, read_piece(reader, text, sizeof text));
    EXPECT_STREQ("g", text);
    close_reader(reader);
}

TEST_F(Files, WritingNeverOpensTheUsageLog) {
    make("LOG", "precious\n");
    fs::create_symlink("LOG", "ALIAS");
    static text_reader log;
    static text_writer writer;
    ASSERT_TRUE(open_reader(log, "LOG"));
    // The log is registered through its open reader. ./ALIAS is refused below although its
    // spelling differs and it leads there through a symlink, so comparing names would not be
    // enough.
    protect_usage_log(log);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(open_for_writing(writer, "./ALIAS", "OTHER", 0));
    EXPECT_EQ("\nRefusing to overwrite the usage log ./ALIAS\nTrying default OTHER",
              testing::internal::GetCapturedStderr());
    close_writer(writer);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_for_writing(writer, "missing/dir/x", "LOG", 0));
    EXPECT_EQ(
        "\nCannot open missing/dir/x file\nTrying default LOG"
        "\nRefusing to overwrite the usage log LOG\nCannot open default LOG",
        testing::internal::GetCapturedStderr());
    close_reader(log);
    EXPECT_EQ("precious\n", contents("LOG"));
}

TEST_F(Files, FailedWritesAreReported) {
    static text_writer writer;
    // On Linux this device opens normally and fails writes with ENOSPC. The capture starts after
    // write_text, so the message is expected from the close.
    ASSERT_TRUE(open_writer(writer, "/dev/full"));
    write_text(writer, "x\n", 2);
    testing::internal::CaptureStderr();
    close_writer(writer);
    EXPECT_EQ("\nError writing /dev/full", testing::internal::GetCapturedStderr());
}

TEST(DupChaine, CopiesOrReportsExhaustedMemory) {
    char* copy = _dup_chaine("");
    // An empty text still gets a block of its own, which leaves null to mean that memory ran out.
    // The caller releases the copy.
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("", copy);
    release_memory(copy);

    const char original[] = "text";
    copy = _dup_chaine(original);
    EXPECT_NE(original, copy);
    EXPECT_STREQ("text", copy);
    release_memory(copy);

    fail_allocation(1, failure_mode::once);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, _dup_chaine("text"));
    EXPECT_EQ("\nNot enough memory for _dup_chaine", testing::internal::GetCapturedStderr());
    reset_memory_state();
}

}  // namespace
}  // namespace korven
