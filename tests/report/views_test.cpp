// The CSV dialects, --systems, --yearly, --top and --sort in whole runs: what each writes or prints,
// and the option values they refuse.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/report_layout.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::lines_of;
using testing_support::run_korven;
using testing_support::table_after;

// Three systems over two years: a name with a control byte and a comma, one with code page 437 letters,
// the number 082; a cost that no row prices.
const std::string three_systems_log =
    "91-11-14  19:03:40  Connected with : Harbour, \x81"
    "ber\x07Lights\r\n"
    "91-11-14  19:03:40  ++ At phone #  : 082\r\n"
    "91-11-14  19:14:27  Elapsed time online 00:10:47\r\n"
    "91-12-01  20:00:00  Connected with : Night Owl\r\n"
    "91-12-01  20:00:00  ++ At phone #  : 555-1234\r\n"
    "91-12-01  21:00:00  Elapsed time online 01:00:00\r\n"
    "92-02-02  20:00:00  Connected with : Night Owl\r\n"
    "92-02-02  20:00:00  ++ At phone #  : 555-1234\r\n"
    "92-02-02  20:30:00  Elapsed time online 00:30:00\r\n"
    "92-02-03  20:00:00  Connected with : Isar\r\n"
    "92-02-03  20:00:00  ++ At phone #  : 089-3117420\r\n"
    "92-02-03  20:05:00  Elapsed time online 00:05:00\r\n";

// The bills the tests expect follow from these rows. At 555- an hour costs 0.50 and 60 units of
// 0.25, which is 15.50, and half an hour 0.50 and 30 units, which is 8.00. At 089- five minutes
// cost 2.50 and 5 units of 0.10, which is 3.00. The number 082 matches neither row, so its call
// stays at 0.00 and counts as without tariff.
const std::string tariffs =
    "Prefix   Band           First minutes  Rate   Unit minutes  Unit price\n"
    "---------------------------------------------------------------------\n"
    "555-     00:00-23:59    1              0.50   1             0.25\n"
    "089-     00:00-23:59    1              2.50   1             0.10\n";

// Both input files lie under the names the program reads when no option names them, so the
// arguments need only hold the options under test.
testing_support::run_result run_on_three_systems(const std::vector<std::string>& arguments) {
    return run_korven(arguments, {{"TELIX.USE", three_systems_log}, {"KORVEN.PAY", tariffs}});
}

// The expected lines may be fewer than the file's lines: only those given are compared, from the
// top.
struct dialect_case {
    const char* dialect;                // the --csv-dialect value
    std::vector<std::string> expected;  // the calls file's lines, its mark included, without CR LF
};

// All three dialects quote the texts and leave numbers bare, and replace the control byte 07 with
// U+FFFD. The two spreadsheet dialects begin with the UTF-8 byte order mark. Only the semicolon
// one writes decimal commas, so 647 seconds are 10,78 minutes there and 10.78 elsewhere.
TEST(CsvDialects, EachWritesItsMarkSeparatorDecimalsAndCleanedTexts) {
    // The literal is split after \xBC because b and e are hexadecimal digits, and the escape would
    // otherwise run on into "ber".
    const std::string clean_name =
        "Harbour, \xC3\xBC"
        "ber\xEF\xBF\xBDLights";
    const dialect_case cases[] = {
        {"rfc4180",
         {"date,time,phone,system,online seconds,online minutes,online,cost,downloads,uploads,unpriced because,online "
          "from",
          R"(1991-11-14,"19:03:40","082",")" + clean_name + R"(",647,10.78,"00:10:47",0.00,0,0,no_row,online_line)",
          R"(1991-12-01,"20:00:00","555-1234","Night Owl",3600,60.00,"01:00:00",15.50,0,0,,online_line)"}},
        {"spreadsheet",
         {"\xEF\xBB\xBF"
          "date,time,phone,system,online seconds,online minutes,online,cost,downloads,uploads,unpriced because,online "
          "from",
          R"(1991-11-14,"19:03:40","082",")" + clean_name + R"(",647,10.78,"00:10:47",0.00,0,0,no_row,online_line)",
          R"(1991-12-01,"20:00:00","555-1234","Night Owl",3600,60.00,"01:00:00",15.50,0,0,,online_line)"}},
        {"spreadsheet-semicolon",
         {"\xEF\xBB\xBF"
          "date;time;phone;system;online seconds;online minutes;online;cost;downloads;uploads;unpriced because;online "
          "from",
          R"(1991-11-14;"19:03:40";"082";")" + clean_name + R"(";647;10,78;"00:10:47";0,00;0;0;no_row;online_line)",
          R"(1991-12-01;"20:00:00";"555-1234";"Night Owl";3600;60,00;"01:00:00";15,50;0;0;;online_line)"}},
    };
    for (const dialect_case& c : cases) {
        SCOPED_TRACE(c.dialect);
        auto result = run_on_three_systems({std::string("--csv-dialect=") + c.dialect, "--csv=calls.csv"});
        EXPECT_EQ(0, result.status);
        std::vector<std::string> lines = lines_of(result.files["calls.csv"], "\r\n");
        // A header and four calls. Stopping here keeps the loop below within the lines that exist.
        ASSERT_EQ(5u, lines.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(c.expected[i], lines[i]);
        }
    }
}

// The plain layout lacks the columns for online minutes, for why a call is unpriced and for where
// its online time came from. Only the name with a comma is quoted. The name keeps its leading
// space and its control byte, but its code page 437 letter is written as UTF-8 here too.
TEST(CsvDialects, WithoutADialectTheCallsKeepTodaysColumnsAndRawTexts) {
    auto result = run_on_three_systems({"--csv=calls.csv"});
    std::vector<std::string> lines = lines_of(result.files["calls.csv"], "\r\n");
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("date,time,phone,system,online seconds,online,cost,downloads,uploads", lines[0]);
    EXPECT_EQ(std::string(R"(1991-11-14,19:03:40,082," Harbour, )") + "\xC3\xBC" + "ber\x07" +
                  R"(Lights",647,00:10:47,0.00,0,0)",
              lines[1]);
}

// Without --sort the order is that of --sort=name. The other orders put the largest first: costs
// of 23.50, 3.00 and 0.00, times of 5400, 647 and 300 seconds. By calls, Harbour and Isar tie at
// one each, and Harbour is expected first.
TEST(Systems, OneRowPerSystemInTheOrderAsked) {
    struct order_case {
        const char* sort;                // --sort, or nullptr
        // Only the start of each row is compared. Harbour has no closing quote because its name
        // goes on after the comma.
        std::vector<std::string> names;  // the systems in the rows' order
    };
    const order_case cases[] = {
        {nullptr, {"\"Harbour", "\"Isar\"", "\"Night Owl\""}},
        {"--sort=name", {"\"Harbour", "\"Isar\"", "\"Night Owl\""}},
        {"--sort=cost", {"\"Night Owl\"", "\"Isar\"", "\"Harbour"}},
        {"--sort=time", {"\"Night Owl\"", "\"Harbour", "\"Isar\""}},
        {"--sort=calls", {"\"Night Owl\"", "\"Harbour", "\"Isar\""}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.sort != nullptr ? c.sort : "no --sort");
        std::vector<std::string> arguments{"--systems=systems.csv"};
        if (c.sort != nullptr) {
            arguments.emplace_back(c.sort);
        }
        auto result = run_on_three_systems(arguments);
        EXPECT_EQ(0, result.status);
        std::vector<std::string> lines = lines_of(result.files["systems.csv"], "\r\n");
        ASSERT_EQ(4u, lines.size());
        EXPECT_EQ(
            "system,first phone,calls,online seconds,online minutes,cost,downloads,uploads,first date,last date,"
            "calls without tariff",
            lines[0]);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            // Row i of the systems is line i + 1, after the header.
            EXPECT_TRUE(lines[i + 1].starts_with(c.names[i])) << lines[i + 1];
        }
    }
    auto result = run_on_three_systems({"--systems=systems.csv"});
    std::vector<std::string> lines = lines_of(result.files["systems.csv"], "\r\n");
    // Night Owl comes last by name. Its two calls add up to 3600 + 1800 seconds, 90.00 minutes,
    // and to 15.50 + 8.00. The dates are those of its first and last call, and the final 0 says
    // that both calls had a tariff.
    EXPECT_EQ(R"("Night Owl","555-1234",2,5400,90.00,23.50,0,0,1991-12-01,1992-02-02,0)", lines[3]);
    // The final 1 counts the call to 082, which no row prices. The name is left out of the
    // comparison, since the loop above has checked its start.
    EXPECT_TRUE(lines[1].ends_with(R"(,"082",1,647,10.78,0.00,0,0,1991-11-14,1991-11-14,1)")) << lines[1];
}

// The run with --monthly alone gives the plain month table. The run with both options must print
// the same rows with a subtotal after each year, and a year table that closes with the identical
// total line.
TEST(Views, TheYearTableSumsTheMonthsAndEndsWithTheSameTotal) {
    auto monthly = run_on_three_systems({"--monthly"});
    auto both = run_on_three_systems({"--monthly", "--yearly"});
    std::vector<std::string> months = table_after(monthly.out, "Month");
    std::vector<std::string> subtotalled = table_after(both.out, "Month");
    std::vector<std::string> years = table_after(both.out, "Year");
    ASSERT_EQ(5u, months.size());  // 1991-11 to 1992-02, and the total
    // Two years and the total.
    ASSERT_EQ(3u, years.size());
    // 647 + 3600 seconds are 01:10:47, and the unpriced call adds nothing to the 15.50.
    EXPECT_EQ("1991          2     01:10:47         15.50         0       0", years[0]);
    // 1800 + 300 seconds and 8.00 + 3.00. The empty January adds nothing.
    EXPECT_EQ("1992          2     00:35:00         11.00         0       0", years[1]);
    EXPECT_EQ(months.back(), years.back());
    EXPECT_TRUE(years.back().starts_with("Total         4     01:45:47         26.50")) << years.back();
    // Each year's subtotal follows its December, or the year's last month.
    std::vector<std::string> expected = months;
    // The later position goes first: inserting the 1991 subtotal at 2 would move everything behind
    // it, and 4 would no longer be the place after 1992-02.
    expected.insert(expected.begin() + 4, years[1]);
    expected.insert(expected.begin() + 2, years[0]);
    EXPECT_EQ(expected, subtotalled);
    EXPECT_EQ(std::string::npos, monthly.out.find("\nYear"));
}

// --yearly must not need --monthly, nor bring the month table with it.
TEST(Views, TheYearTableAloneHasItsYears) {
    auto yearly = run_on_three_systems({"--yearly"});
    std::vector<std::string> years = table_after(yearly.out, "Year");
    ASSERT_EQ(3u, years.size()) << yearly.out;
    EXPECT_EQ("1991          2     01:10:47         15.50         0       0", years[0]);
    EXPECT_EQ(std::string::npos, yearly.out.find("\nMonth"));
}

// A system called on two days, with two downloads and an upload, and one called once.
const std::string transfers_log =
    "91-11-14  19:03:40  Connected with : Harbour\r\n"
    "91-11-14  19:03:40  ++ At phone #  : 020-1\r\n"
    "91-11-14  19:05:00  Download using Zmodem protocol.\r\n"
    "91-11-14  19:05:00  ++ File : C:\\DL\\A.ZIP\r\n"
    "91-11-14  19:06:00  ++ Chars per second : 200\r\n"
    "91-11-14  19:14:27  Elapsed time online 00:10:47\r\n"
    "91-12-24  20:00:00  Connected with : Harbour\r\n"
    "91-12-24  20:00:00  ++ At phone #  : 020-1\r\n"
    "91-12-24  20:01:00  Download using Zmodem protocol.\r\n"
    "91-12-24  20:01:00  ++ File : C:\\DL\\B.ZIP\r\n"
    "91-12-24  20:02:00  ++ Chars per second : 210\r\n"
    "91-12-24  20:03:00  Upload using Zmodem protocol.\r\n"
    "91-12-24  20:03:00  ++ File : C:\\UP\\R.REP\r\n"
    "91-12-24  20:04:00  ++ Chars per second : 190\r\n"
    "91-12-24  20:10:00  Elapsed time online 00:10:00\r\n"
    "91-12-01  20:00:00  Connected with : Isar\r\n"
    "91-12-01  20:00:00  ++ At phone #  : 089-1\r\n"
    "91-12-01  20:05:00  Elapsed time online 00:05:00\r\n";

// No tariff file is given, so every cost is 0.00 and both Harbour calls count as without tariff.
// Its 647 + 600 seconds are 1247, or 20.78 minutes. Two downloads against one upload would show
// these two columns swapped. The log lists 24 December before 1 December, so its calls are not in
// date order.
TEST(Systems, EachColumnHoldsItsOwnFigure) {
    auto result = run_korven({"--systems=systems.csv", "--json=run.json", "--from=1991-11", "--to=1991-12"},
                             {{"TELIX.USE", transfers_log}});
    std::vector<std::string> lines = lines_of(result.files["systems.csv"], "\r\n");
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(R"("Harbour","020-1",2,1247,20.78,0.00,2,1,1991-11-14,1991-12-24,2)", lines[1]);
    EXPECT_EQ(R"("Isar","089-1",1,300,5.00,0.00,0,0,1991-12-01,1991-12-01,1)", lines[2]);
    const std::string& json = result.files["run.json"];
    // A bound given as a month widens to whole days: --from takes the first day of November and
    // --to the last day of December.
    EXPECT_NE(std::string::npos, json.find(R"("period":{"from":"1991-11-01","to":"1991-12-31"})")) << json;
    EXPECT_NE(std::string::npos, json.find(R"("name":"Harbour","first_phone":"020-1","first_date":"1991-11-14",)"
                                           R"("last_date":"1991-12-24","calls":2,"online_seconds":1247,)"
                                           R"("cost":0.00,"downloads":2,"uploads":1,)"))
        << json;
}

// The log lies only under this name, so the run also has to open it by the bytes given after /U.
TEST(Views, TheRunNamesALogOfNonAsciiNameAsGiven) {
    // UTF-8 on the command line stays as it is, in the JSON and on the page.
    const std::string name = "M\xC3\xBCnchen.use";
    auto result = run_korven({"/U" + name, "--json=run.json", "--html=page.html"}, {{name, three_systems_log}});
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos, result.files["run.json"].find("{\"run\":{\"log\":\"" + name + "\","));
    EXPECT_NE(std::string::npos, result.files["page.html"].find("<span class=\"file\">" + name + "</span>"));
}

// Without --sort two lists are printed, by cost and by online time. Shares are of all systems, not
// of the rows shown: 23.50 of 26.50 is 88.7%, and 5400 of 6347 seconds is 85.1%. The two time rows
// come to 95.3%, and the rest belongs to Isar, which is not listed there.
TEST(Views, TopShowsTheMostCostAndTheMostTimeWithTheirShares) {
    const std::string clean_name =
        "Harbour, \xC3\xBC"
        "ber\xEF\xBF\xBDLights";
    auto result = run_on_three_systems({"--top=2"});
    EXPECT_EQ(0, result.status);
    // The output must open with the Done message, so the lists come after it.
    EXPECT_EQ(0u, result.out.find("\nDone\n"));
    std::vector<std::string> lines = lines_of(result.out);
    // Names are padded by characters and not by bytes. The cleaned Harbour name is 20 characters
    // but 23 bytes long, and its numbers must still stand under the same headings.
    std::vector<std::string> expected{
        "",
        "Done",
        "",
        "Top 2 by cost",
        "System                           Calls       Online          Cost  Share",
        "Night Owl                            2     01:30:00         23.50  88.7%",
        "Isar                                 1     00:05:00          3.00  11.3%",
        "",
        "Top 2 by online time",
        "System                           Calls       Online          Cost  Share",
        "Night Owl                            2     01:30:00         23.50  85.1%",
        clean_name + "                 1     00:10:47          0.00  10.2%",
    };
    EXPECT_EQ(expected, lines);
    // With --sort only the list asked for is printed, and its share is measured in the same
    // figure: 2 of 4 calls is 50.0%.
    auto by_calls = run_on_three_systems({"--top=1", "--sort=calls"});
    EXPECT_NE(std::string::npos, by_calls.out.find("\nTop 1 by calls\n"));
    EXPECT_NE(std::string::npos, by_calls.out.find("\nNight Owl                            2     01:30:00         "
                                                   "23.50  50.0%\n"));
    EXPECT_EQ(std::string::npos, by_calls.out.find("online time"));
}

// A refused option ends the run with status 2 and exactly one message, before the call list is
// written.
TEST(Views, RefusesValuesItDoesNotKnow) {
    struct refusal {
        const char* argument;
        const char* message;
    };
    // An unknown word is answered with the accepted ones, and a missing value with an example. An
    // empty value, as in --json=, counts as missing. The number of twenty nines exceeds 64 bits
    // and must be refused like zero, not cut down to some smaller count.
    const refusal cases[] = {
        {"--csv-dialect=excel",
         "\nRefusing --csv-dialect=excel: the option takes one of rfc4180|spreadsheet|spreadsheet-semicolon"},
        {"--csv-dialect", "\n--csv-dialect needs a value, as in --csv-dialect=rfc4180"},
        {"--sort=size", "\nRefusing --sort=size: the option takes one of cost|time|calls|name"},
        {"--top=0", "\nRefusing --top=0: the option needs a whole number above zero, as in --top=N"},
        {"--top=-3", "\nRefusing --top=-3: the option needs a whole number above zero, as in --top=N"},
        {"--top=99999999999999999999",
         "\nRefusing --top=99999999999999999999: the option needs a whole number above "
         "zero, as in --top=N"},
        {"--top", "\n--top needs a value, as in --top=N"},
        {"--yearly=1", "\nRefusing --yearly=1: the option takes no value"},
        {"--json=", "\n--json needs a value, as in --json=FILE"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.argument);
        auto result = run_on_three_systems({c.argument});
        EXPECT_EQ(2, result.status);
        EXPECT_EQ(c.message, result.err);
        // The call list is written by ordinary runs without being asked for, so its absence shows
        // that the run stopped early.
        EXPECT_EQ(0u, result.files.count("KORVEN.TLC"));
    }
}

}  // namespace
}  // namespace korven
