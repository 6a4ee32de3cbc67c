// Whole runs: what a run says, its status, the paths it writes to, and options refused before anything
// is read or written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::call_list_header;
using testing_support::crlf;
using testing_support::dated_log;
using testing_support::run_korven;

// A log line of the day these cases are on.
std::string at(const char* clock, const std::string& event) {
    return testing_support::log_line("88-05-29", clock, event);
}

// The tariff file is tried before the log, so this text comes first when both are missing. By
// itself it leaves the status at 0.
const std::string no_tariff_messages =
    "\nCannot open default KORVEN.PAY\nNever mind, prices calculated will be all zero"
    "\nThink of using the example KORVEN.PAY or read documentation\n         which shows you how to build one !\n";

TEST(WholeRun, MessagesAndStatus) {
    // Each row gives the switches, the files present before the run, and what the run must say.
    // Empty contents are enough for the inputs, since these cases turn on whether a file can be
    // opened. A missing log given with /U falls back to TELIX.USE, and only the failure of that
    // one too ends the run with 255.
    struct {
        const char* what;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> inputs;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"no log", {}, {}, 255, "", no_tariff_messages + "\nCannot open default TELIX.USE"},
        {"given log missing too",
         {"/Umissing.use", "/$KORVEN.PAY"},
         {{"KORVEN.PAY", ""}},
         255,
         "",
         "\nCannot open missing.use file\nTrying default TELIX.USE\nCannot open default TELIX.USE"},
        {"given log missing, default present",
         {"/Umissing.use"},
         {{"TELIX.USE", ""}, {"KORVEN.PAY", ""}},
         0,
         "\nDone\n",
         "\nCannot open missing.use file\nTrying default TELIX.USE"},
        {"empty log, no tariff file", {}, {{"TELIX.USE", ""}}, 0, "\nDone\n", no_tariff_messages},
        {"stray word",
         {"hello"},
         {{"TELIX.USE", ""}, {"KORVEN.PAY", ""}},
         0,
         "\nDone\n",
         "\nOnly commands (/) might precede tokens (hello) "},
        {"empty statistics path",
         {"/S"},
         {{"TELIX.USE", ""}, {"KORVEN.PAY", ""}},
         0,
         "\nDone\n",
         "\nCannot open  file\nTrying default KORVEN.STT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven(c.arguments, c.inputs);
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ(c.err, result.err);
        if (c.status == 255) {
            // Without a log, the files afterwards must be as many as the inputs, so the run has to
            // fail before it opens its reports.
            EXPECT_EQ(c.inputs.size(), result.files.size()) << "no report may be created";
        } else {
            EXPECT_EQ(crlf(call_list_header), result.files["KORVEN.TLC"]);
            EXPECT_EQ("", result.files["KORVEN.STT"]);
        }
    }
}

TEST(WholeRun, OutputPathsAndTheUsageLogItself) {
    // The log carries the default name for kept sessions. /P asks for the split but gives an empty
    // path, which cannot be opened, so the program falls back to KORVEN.USE and finds that this is
    // the log it is reading.
    auto result = run_korven({"/UKORVEN.USE", "/P", "/Tcalls.txt", "/$t.pay"},
                             {{"KORVEN.USE", crlf(at("09:00:00", "Telix Usage Log Closed"))}, {"t.pay", ""}});
    EXPECT_EQ(1, result.status);  // the kept sessions could be written under no name
    EXPECT_EQ(
        "\nCannot open  file\nTrying default KORVEN.USE\nRefusing to overwrite the usage log KORVEN.USE"
        "\nCannot open default KORVEN.USE",
        result.err);
    // The log must come through unchanged, while the call list and the other half of the split are
    // still written.
    EXPECT_EQ(crlf(at("09:00:00", "Telix Usage Log Closed")), result.files["KORVEN.USE"]);
    EXPECT_EQ(crlf(call_list_header), result.files["calls.txt"]);
    EXPECT_EQ(crlf(at("09:00:00", "Telix Usage Log Closed")), result.files["KORVEN.TRS"]);
    // Asks with count because operator[] on the map would itself add the missing name. /T replaces
    // the default call list, so no KORVEN.TLC may appear beside calls.txt.
    EXPECT_EQ(0u, result.files.count("KORVEN.TLC"));
}

TEST(WholeRun, ARefusedOptionStopsTheRunBeforeAnythingIsReadOrWritten) {
    // In the last row /P has an empty path, which in a run would bring "Cannot open  file". Its
    // absence from the expected text shows that the refusal comes before any path is tried.
    struct {
        std::vector<std::string> options;
        const char* err;
    } cases[] = {
        {{"--from=1991-02-30"},
         "\nRefusing --from=1991-02-30: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--to=91-13-01", "--csv=calls.csv"},
         "\nRefusing --to=91-13-01: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--from=1991-12", "--to=1991-11", "--monthly"},
         "\nRefusing --from and --to: the first day 1991-12-01 is after the last day 1991-11-30"},
        {{"--check-tariffs", "--from=1991-13"},
         "\nRefusing --from=1991-13: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"/P", "--csv"}, "\n--csv needs a value, as in --csv=FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        // No tariff file: a run that read it would say so.
        auto result = run_korven(c.options, {{"TELIX.USE", dated_log()}});
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.err, result.err);
        // The one file left is the TELIX.USE that was put there; calls.csv, named in the second
        // row, must not exist.
        EXPECT_EQ(1U, result.files.size()) << "no file may be created";
    }
}

}  // namespace
}  // namespace korven
