// Whole runs of the CSV exports: the rows of the period's calls and transfers, and the usage log
// never overwritten.
#include <gtest/gtest.h>

#include <string>

#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::listed_dates;
using testing_support::one_call_session;
using testing_support::run_korven;

const std::string tariff = "020- 00:00-23:59 3 0.15 1 0.10\n";  // a 10-minute call costs 1.25

// The first run's period starts on 1991-11-15 and so leaves out the first call; the second run has
// no period and lists both. System names keep their leading blank in the rows, quoted or not.
TEST(CsvRun, CsvRowsQuoteAndConvertTheLogsTexts) {
    std::string log = one_call_session("91-11-14", "M\x81nchen \"Box\", 2") + one_call_session("91-11-15", "Plain");
    auto result = run_korven({"--csv=calls.csv", "--transfers=transfers.csv", "--from=1991-11-15"},
                             {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(crlf("date,time,phone,system,online seconds,online,cost,downloads,uploads\n"
                   "1991-11-15,10:00:05,020-4567, Plain,600,00:10:00,1.25,1,0\n"),
              result.files["calls.csv"]);
    result = run_korven({"--csv=calls.csv", "--transfers=transfers.csv"}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    // Byte 81 of the log's DOS text becomes the UTF-8 pair C3 BC. The name is quoted for its comma
    // and its quotes, with each inner quote doubled, while Plain needs none.
    EXPECT_EQ(crlf("date,time,phone,system,online seconds,online,cost,downloads,uploads\n"
                   "1991-11-14,10:00:05,020-4567,\" M\xC3\xBCnchen \"\"Box\"\", 2\",600,00:10:00,1.25,1,0\n"
                   "1991-11-15,10:00:05,020-4567, Plain,600,00:10:00,1.25,1,0\n"),
              result.files["calls.csv"]);
    EXPECT_EQ(crlf("date,time,system,direction,protocol,file,cps\n"
                   "1991-11-14,10:00:05,\" M\xC3\xBCnchen \"\"Box\"\", 2\",download,Zmodem,C:\\DL\\A.ZIP,200\n"
                   "1991-11-15,10:00:05, Plain,download,Zmodem,C:\\DL\\A.ZIP,200\n"),
              result.files["transfers.csv"]);
}

// Both arguments reach the same file, so the second is refused although it is spelled differently.
// A refusal costs only that export: the call list is still written and the monthly table still
// printed, though the run ends with status 1.
TEST(CsvRun, ExportsAreRefusedWhenTheyNameTheUsageLog) {
    std::string log = one_call_session("91-11-14", "A");
    auto result = run_korven({"--csv=TELIX.USE", "--transfers=./TELIX.USE", "--monthly"},
                             {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(1, result.status);  // an export that is not written is a report lost
    EXPECT_EQ(
        "\nRefusing to overwrite the usage log TELIX.USE"
        "\nRefusing to overwrite the usage log ./TELIX.USE",
        result.err);
    // The log comes back byte for byte as it went in.
    EXPECT_EQ(log, result.files["TELIX.USE"]);
    EXPECT_EQ(1U, listed_dates(result.files["KORVEN.TLC"]).size());
    EXPECT_NE(std::string::npos, result.out.find("\n1991-11       1"));
}

}  // namespace
}  // namespace korven
