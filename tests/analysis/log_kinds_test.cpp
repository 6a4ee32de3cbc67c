// Whole runs on what is given as the usage log: a gzip'd log read as the log it holds, a file that
// is no usage log refused with every report kept, and a log of a Telix that writes no online-time
// line, whose calls a later connect replaces unless --hangup-ends-call completes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/usage_log.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

// Both example files are read while the program's globals are initialised, before any test starts,
// from the source tree the build names in KORVEN_SOURCE_DIR.
const std::string example_log = testing_support::read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/TELIX.USE");
const std::string example_tariffs = testing_support::read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/KORVEN.PAY");
// Put in place of a report before a run, so that a report left alone can be told from one that was
// rewritten or emptied.
const std::string previous = "the previous report\r\n";

#if KORVEN_ZLIB
TEST(LogKinds, AGzippedLogGivesTheReportsOfThePlainOne) {
    const std::vector<std::string> arguments = {"/PKEPT.USE", "--csv=calls.csv", "--json=run.json"};
    // The run on the plain log is the yardstick. Its status is asserted first, because two runs
    // that failed alike would also agree with each other.
    auto plain = run_korven(arguments, {{"TELIX.USE", example_log}, {"KORVEN.PAY", example_tariffs}});
    ASSERT_EQ(0, plain.status);
    // The second name has no .gz ending though its content is packed, so the content and not the
    // name must decide how the log is read.
    for (const char* name : {"TELIX.USE.gz", "TELIX.USE"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> with_path = arguments;
        with_path.push_back(std::string("/U") + name);
        auto packed =
            run_korven(with_path, {{name, testing_support::gzipped(example_log)}, {"KORVEN.PAY", example_tariffs}});
        EXPECT_EQ(0, packed.status);
        EXPECT_EQ(plain.out, packed.out);
        EXPECT_EQ("", packed.err);
        // run.json is not compared here, since it holds the log's name and so differs when that is
        // TELIX.USE.gz.
        for (const char* report : {"KORVEN.TLC", "KORVEN.STT", "KEPT.USE", "calls.csv"}) {
            EXPECT_EQ(plain.files[report], packed.files[report]) << report;
        }
        // The JSON names the file read.
        EXPECT_NE(std::string::npos, packed.files["run.json"].find(std::string("\"log\":\"") + name + "\""));
    }
}
#endif

TEST(LogKinds, AFileThatIsNoUsageLogIsRefusedAndEveryReportKept) {
    // The binary samples pass their length because they hold NUL bytes: built from the bare
    // literal, the zip sample would end after 5 of its 10 bytes.
    struct {
        const char* what;
        std::string log;
        // The words the refusal must put after "it seems to be". With zlib a packed file is judged
        // by what it unpacks to, without it as gzip data.
        const char* seems;
    } cases[] = {
        {"the tariff file", example_tariffs, "a tariff file"},
        {"a password file", "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534::/:/usr/sbin/nologin\n",
         "text without a line of a usage log"},
        {"a zip archive", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "TELIX.USE", "a zip archive"},
        {"bytes 0", std::string(4096, '\0'), "bytes 0"},
#if KORVEN_ZLIB
        {"a gzip'd tariff file", testing_support::gzipped(example_tariffs), "a tariff file"},
#else
        {"gzip data", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8) + "xyz", "gzip data"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven({"/PKEPT.USE", "--csv=calls.csv", "--html=page.html", "--summary"},
                                 {{"TELIX.USE", c.log},
                                  {"KORVEN.PAY", example_tariffs},
                                  {"KORVEN.TLC", previous},
                                  {"KORVEN.STT", previous},
                                  {"KEPT.USE", previous},
                                  {"calls.csv", previous}});
        EXPECT_EQ(1, result.status);
        // Even --summary adds nothing here, and the closing "Done" is absent too.
        EXPECT_EQ("", result.out);
        EXPECT_EQ(std::string("\nRefusing the usage log TELIX.USE: no line of it is a line of a usage log, it seems "
                              "to be ") +
                      c.seems + "; no report is written",
                  result.err);
        for (const char* report : {"KORVEN.TLC", "KORVEN.STT", "KEPT.USE", "calls.csv"}) {
            EXPECT_EQ(previous, result.files[report]) << report;
        }
        // page.html had no earlier version, so it must not appear at all. count() looks without
        // inserting, where [] would add an entry and upset the size checked next.
        EXPECT_EQ(0u, result.files.count("page.html"));
        // The six are the log, the tariff file and the four earlier reports, all given to the run.
        EXPECT_EQ(6u, result.files.size()) << "no temporary, no report of its own";
    }
}

// An empty file has no line of a usage log either, yet it is accepted: the call list shrinks to
// its header and the old KORVEN.STT is emptied.
TEST(LogKinds, AnEmptyLogIsStillALog) {
    auto result = run_korven({}, {{"TELIX.USE", ""}, {"KORVEN.STT", previous}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("\nDone\n", result.out);
    EXPECT_EQ(crlf(testing_support::call_list_header), result.files["KORVEN.TLC"]);
    EXPECT_EQ("", result.files["KORVEN.STT"]);
}

// As Telix's own manual shows a log: each call ends with the hang-up, no online-time line.
const std::string hangup_only_log =
    "91-11-14 19:00:00 Telix Usage Log Opened.\n"
    "91-11-14 19:01:00 ++ At phone #  : 020-6241187\n"
    "91-11-14 19:01:30 Connected with : Harbour Lights BBS\n"
    "91-11-14 19:20:00 Hangup command selected.\n"
    "91-11-14 19:21:00 ++ At phone #  : 089-3117420\n"
    "91-11-14 19:21:30 Connected with : Isar Mailbox\n"
    "91-11-14 19:40:05 Hangup command selected.\n"
    "91-11-14 19:41:00 Exiting\n"
    "91-11-14 19:41:00 Telix Usage Log Closed.\n";

// Without the switch the first call is still open when the 19:21:30 connect arrives, and is lost.
// The second has no connect after it and is listed either way, timed to its hang-up: 19:21:30 to
// 19:40:05 is 00:18:35. With the switch the first is listed too, 19:01:30 to 19:20:00, 00:18:30,
// its name cut to 16 characters.
TEST(LogKinds, HangUpsEndCallsOnlyWhenAsked) {
    struct {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;  // the call list's lines after its header
        bool replaced;                   // the summary says a call was replaced
    } cases[] = {
        {{"--summary"}, {"91-11-14 19:21:30       089-3117420  Isar Mailbox     00:18:35   0.00"}, true},
        {{"--summary", "--hangup-ends-call"},
         {"91-11-14 19:01:30       020-6241187  Harbour Lights B 00:18:30   0.00",
          "91-11-14 19:21:30       089-3117420  Isar Mailbox     00:18:35   0.00"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        auto result = run_korven(c.arguments, {{"TELIX.USE", hangup_only_log}});
        EXPECT_EQ(0, result.status);
        std::string expected = testing_support::call_list_header;
        // Each line brings its line feed in front, so the list must end right after the last call,
        // with no line end behind it.
        for (const std::string& line : c.lines) {
            expected += "\n" + line;
        }
        EXPECT_EQ(crlf(expected), result.files["KORVEN.TLC"]);
        // The search result is compared with the flag, so the notice must be missing when the
        // switch is given, not just present when it is not.
        EXPECT_EQ(c.replaced, result.err.find("\n  Calls replaced by a later connect line before they were "
                                              "completed: 1; korven --hangup-ends-call completes a call at its "
                                              "hang-up\n") != std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace korven
