// The questions a run answers without rewriting files: --no-write, the filters --system and --number,
// several logs and standard input (--log), the views --daily, --weekly, --hours and --per-year, the
// tables as a file (--tables) and --decimal-comma.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/report_layout.h"
#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::lines_of;
using testing_support::run_korven;
using testing_support::run_result;
using testing_support::table_after;

// Four systems over two years and a week's end: a name in code page 437 (0x81 is ü), numbers written
// with hyphens and a slash, and a call whose date cannot be read.
const std::string four_systems_log =
    "91-11-17  19:03:40  Connected with : Harbour Lights\r\n"
    "91-11-17  19:03:40  ++ At phone #  : 020-6241187\r\n"
    "91-11-17  19:14:27  Elapsed time online 00:10:47\r\n"
    "91-11-18  09:00:00  Connected with : M\x81nchen Box\r\n"
    "91-11-18  09:00:00  ++ At phone #  : 089-311/7420\r\n"
    "91-11-18  09:30:00  Elapsed time online 00:30:00\r\n"
    "91-12-31  23:50:00  Connected with : Night Owl\r\n"
    "91-12-31  23:50:00  ++ At phone #  : 555-1234\r\n"
    "92-01-01  00:50:00  Elapsed time online 01:00:00\r\n"
    "92-01-02  20:00:00  Connected with : The Dutch Connection\r\n"
    "92-01-02  20:00:00  ++ At phone #  : 0031-20-6650219\r\n"
    "92-01-02  20:05:00  Elapsed time online 00:05:00\r\n"
    "9x-01-03  21:00:00  Connected with : Harbour Lights\r\n"
    "9x-01-03  21:00:00  ++ At phone #  : 020-6241187\r\n"
    "9x-01-03  21:02:00  Elapsed time online 00:02:00\r\n";

// The expected costs in the tests below follow from these rates: each connect time is charged as
// its whole minutes plus one. Harbour Lights' 00:10:47 gives 11 x 0.10 = 1.10, the 30 minutes to
// 089 give 31 x 0.25 = 7.75, and the hour to 555 gives 61 x 0.05 = 3.05. No line matches 0031, so
// The Dutch Connection costs 0.00. Changing a rate or a call's length changes the sums in the
// view, table and decimal comma tests.
const std::string tariffs =
    "020-     00:00-23:59    1              0.10   1             0.10\n"
    "089-     00:00-23:59    1              0.25   1             0.25\n"
    "555-     00:00-23:59    1              0.05   1             0.05\n";

// TELIX.USE is the log a run reads when no --log is given. The map also serves as the expected
// state after a refused run, so it must hold exactly the files a run starts with.
const std::map<std::string, std::string> inputs = {{"TELIX.USE", four_systems_log}, {"KORVEN.PAY", tariffs}};

run_result run_on_four_systems(const std::vector<std::string>& arguments) { return run_korven(arguments, inputs); }

// The names of the call list's lines, in order (columns 37 to 53, without the log's blank).
std::vector<std::string> listed_names(const std::string& call_list) {
    // Headings and totals are passed over by shape: a call's line is longer than 53 characters and
    // has a hyphen at index 2. The length test comes first, so neither line[2] nor the substr
    // below can go out of range. A call dated 9x-01-03 still counts as a line of the list, and the
    // filter cases rely on that.
    std::vector<std::string> names;
    for (const std::string& line : lines_of(call_list, "\r\n")) {
        if (line.size() > 53 && line[2] == '-') {
            std::string name = line.substr(37, 17);
            // The name is padded with blanks, which are cut here. For a field of blanks alone
            // find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an empty
            // name.
            names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        }
    }
    return names;
}

// The terminal's rows as label and figures, for sums: the label, then calls, online, cost, downloads, uploads.
std::vector<std::vector<std::string>> table_rows(const std::string& out, const std::string& first_column) {
    // Each row is split at runs of blanks, so a label of several words takes several fields.
    // Callers that can't rely on a one-word label must count from the end, where the last five
    // fields are calls, online, cost, downloads and uploads.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : table_after(out, first_column)) {
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < line.size();) {
            std::size_t start = line.find_first_not_of(' ', at);
            if (start == std::string::npos) {
                // Reached when blanks alone remain at the end of the line; without it start would
                // be npos and substr would throw.
                break;
            }
            std::size_t end = line.find(' ', start);
            fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            // A field that runs to the end of the line has no blank after it, so the position is
            // set to the line's size to end the loop.
            at = end == std::string::npos ? line.size() : end;
        }
        rows.push_back(fields);
    }
    return rows;
}

TEST(NoWrite, EveryReportKeepsItsBytesAndTheTerminalShowsWhatARunWithoutItShows) {
    // The reports already exist with known old contents, so the test can notice an overwritten
    // file as well as a new one.
    std::map<std::string, std::string> old_files = inputs;
    for (const char* name : {"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS", "calls.csv", "page.html"}) {
        old_files[name] = std::string("old ") + name;
    }
    const std::vector<std::string> views = {"--monthly", "--yearly", "--daily", "--weekly", "--hours", "--top=2"};
    struct {
        std::vector<std::string> arguments;  // besides the views and --no-write
    } cases[] = {
        {{}},
        {{"--from=1991-11", "--to=1991", "--csv=calls.csv", "--html=page.html", "/P", "/D"}},
        {{"--system=harbour", "--number=020", "--json=run.json", "--systems=s.csv", "--tables=t.csv"}},
        {{"--transfers=t.csv", "--tables=t.json", "--per-year", "/M"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked = views;
        asked.insert(asked.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(::testing::PrintToString(asked));
        // The same arguments are run twice, first without --no-write, to obtain the terminal text
        // to compare with. Both runs start from the same files and get the same standard input,
        // the third argument, so --no-write is the one difference between them.
        run_result written = run_korven(asked, old_files, "nnnn");
        asked.emplace_back("--no-write");
        run_result not_written = run_korven(asked, old_files, "nnnn");
        EXPECT_EQ(0, not_written.status);
        // Comparing the maps checks names and contents together: a changed report, an added file
        // and a missing one each fail here.
        EXPECT_EQ(old_files, not_written.files);  // nothing new beside them, no temporary left
        EXPECT_EQ(written.out, not_written.out);
        // Proves that the case does write when it may; otherwise the unchanged files above would
        // say nothing about --no-write.
        EXPECT_NE(old_files, written.files);
    }
}

// The cases fix the matching rules. A system matches on any part of its name, without regard to
// case; a number matches on its leading digits, with hyphens, slashes and blanks ignored, so
// 0893117 finds 089-311/7420 and 20 does not find 020-6241187. Repeating one filter widens the
// choice, while --system together with --number narrows it. The call list cuts names to 16
// characters, hence "The Dutch Connec".
TEST(Filters, KeepExactlyTheCallsThatMatchInEveryReport) {
    const std::string munich = "M\x81nchen Box";
    struct {
        std::vector<std::string> arguments;
        std::vector<std::string> names;  // of the call list's lines, in log order
    } cases[] = {
        {{"--system=harbour"}, {"Harbour Lights", "Harbour Lights"}},
        {{"--system=HARB", "--system=owl"}, {"Harbour Lights", "Night Owl", "Harbour Lights"}},
        {{"--system=M\xC3\xBCNCHEN"}, {munich}},  // typed in UTF-8
        {{"--number=0893117"}, {munich}},
        {{"--number=089-311 7"}, {munich}},
        {{"--number=0031", "--number=555"}, {"Night Owl", "The Dutch Connec"}},
        {{"--number=020", "--system=owl"}, {}},  // both must match
        {{"--number=20"}, {}},                   // a prefix, not any part
        {{"--system=lights", "--from=1991", "--to=1991"}, {"Harbour Lights"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = c.arguments;
        // Added after the case's own arguments, in the copy: c.arguments must keep its last
        // element as written, since the expected period below is read from it.
        arguments.insert(arguments.end(), {"--summary", "--monthly", "--csv=calls.csv"});
        run_result result = run_on_four_systems(arguments);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(c.names, listed_names(result.files["KORVEN.TLC"]));
        // One line more than the calls kept, for the header; a filter that keeps nothing still
        // leaves that header line.
        EXPECT_EQ(c.names.size() + 1, lines_of(result.files["calls.csv"], "\r\n").size());
        // The month table's last row is its total, and its label is one word, so field 1 is the
        // number of calls.
        EXPECT_EQ(std::to_string(c.names.size()), table_rows(result.out, "Month").back().at(1));
        // The summary counts the kept calls against those in the period, not against the whole
        // log. With --from=1991 --to=1991 that is the three calls of 1991, without the undated
        // one; the other cases have no period and count all five.
        long in_period = c.arguments.back() == "--to=1991" ? 3 : 5;
        EXPECT_NE(std::string::npos,
                  result.err.find("Calls kept by --system and --number: " + std::to_string(c.names.size()) + " of " +
                                  std::to_string(in_period)));
    }
}

TEST(Filters, WithoutThemTheSummarySaysNothingOfThem) {
    run_result result = run_on_four_systems({"--summary"});
    EXPECT_EQ(std::string::npos, result.err.find("Calls kept"));
}

// Every line boundary of the log as the place where it is cut in two, and in three.
TEST(SeveralLogs, PiecesOfALogGiveTheReportsOfTheWholeLog) {
    std::string log = testing_support::dated_log();
    std::map<std::string, std::string> files = {{"TELIX.USE", log}, {"KORVEN.PAY", tariffs}};
    run_result whole = run_korven({"/P", "/D", "--csv=calls.csv"}, files);
    ASSERT_EQ(0, whole.status);
    // Holds the offset just after each newline, so a piece never starts or ends inside a line. If
    // the log ends with a newline, the last offset is the log's size and substr there gives an
    // empty piece, which is a valid case too.
    std::vector<std::size_t> cuts;
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
        cuts.push_back(at + 1);
    }
    // Steps through every third boundary and pairs it with another one picked by (i * 7) %
    // cuts.size(), so the middle piece varies in length and place without trying all pairs. At i =
    // 0 both cuts are the same and B is empty, which leaves the log cut in two.
    for (std::size_t i = 0; i < cuts.size(); i += 3) {
        std::size_t cut = cuts[i];
        std::size_t second = cuts[(i * 7) % cuts.size()];
        // The second boundary may lie before the first, so they are put in order; last - first
        // would otherwise wrap around.
        std::size_t first = std::min(cut, second);
        std::size_t last = std::max(cut, second);
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(last));
        std::map<std::string, std::string> pieces = {{"KORVEN.PAY", tariffs},
                                                     {"A", log.substr(0, first)},
                                                     {"B", log.substr(first, last - first)},
                                                     {"C", log.substr(last)}};
        // The logs must be named in the order they were cut, as the pieces form one log only in
        // that order. The last one uses the form with a separate argument, so both ways of writing
        // --log are covered.
        run_result in_pieces = run_korven({"--log=A", "--log=B", "--log", "C", "/P", "/D", "--csv=calls.csv"}, pieces);
        EXPECT_EQ(whole.out, in_pieces.out);
        for (const char* report : {"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS", "calls.csv"}) {
            EXPECT_EQ(whole.files[report], in_pieces.files[report]) << report;
        }
    }
}

TEST(SeveralLogs, StandardInputIsALogAsAFileIs) {
    run_result from_file = run_on_four_systems({"--monthly"});
    // There is no TELIX.USE here, so a run that ignored --log=- and fell back on the default log
    // could not give the expected reports.
    std::map<std::string, std::string> tariff_only = {{"KORVEN.PAY", tariffs}};
    // In the third case the search for a newline from offset 300 finds the one that ends the
    // second call's elapsed line. File A therefore holds the first two calls and standard input
    // the other three, and the file must be read first, as its --log comes first.
    struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> files;
        std::string input;
    } cases[] = {
        {{"--monthly", "--log=-"}, tariff_only, four_systems_log},
        {{"--monthly", "--log", "-"}, tariff_only, four_systems_log},
        {{"--monthly", "--log=A", "--log=-"},
         {{"KORVEN.PAY", tariffs}, {"A", four_systems_log.substr(0, four_systems_log.find('\n', 300) + 1)}},
         four_systems_log.substr(four_systems_log.find('\n', 300) + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        run_result from_input = run_korven(c.arguments, c.files, c.input);
        EXPECT_EQ(0, from_input.status);
        EXPECT_EQ(from_file.out, from_input.out);
        EXPECT_EQ(from_file.files["KORVEN.TLC"], from_input.files["KORVEN.TLC"]);
        EXPECT_EQ(from_file.files["KORVEN.STT"], from_input.files["KORVEN.STT"]);
    }
}

// Naming the log by /U as well as by --log is refused with status 2 in either order. A log that
// cannot be opened ends the run with 255 wherever it stands among the logs, so no report is made
// from the readable one alone. The whole error text is compared, so extra messages fail as well.
TEST(SeveralLogs, ARunThatCannotReadThemAllWritesNothing) {
    std::map<std::string, std::string> files = {
        {"A", four_systems_log}, {"TELIX.USE", four_systems_log}, {"KORVEN.PAY", tariffs}};
    struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"--log=A", "/UTELIX.USE"}, 2, "\nRefusing --log: /U names the usage log too"},
        {{"/UA", "--log=A"}, 2, "\nRefusing --log: /U names the usage log too"},
        {{"--log=A", "--log=missing"}, 255, "\nCannot open missing file"},
        {{"--log=missing", "--log=A"}, 255, "\nCannot open missing file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        run_result result = run_korven(c.arguments, files);
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(files, result.files);
    }
}

TEST(Options, ThoseThatNeedAnotherAreRefusedBeforeAnythingIsReadOrWritten) {
    // One more than the limit of 64 that the message names. The same file is repeated because the
    // count alone brings about the refusal.
    std::vector<std::string> too_many_logs(65, "--log=TELIX.USE");
    struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--per-year"}, "\nRefusing --per-year: it needs --top or --systems"},
        {{"--per-year", "--monthly", "--csv=c.csv"}, "\nRefusing --per-year: it needs --top or --systems"},
        {{"--tables=t.csv"}, "\nRefusing --tables: it needs --monthly, --yearly, --daily, --weekly or --hours"},
        {{"--tables=t.json", "--top=3"},
         "\nRefusing --tables: it needs --monthly, --yearly, --daily, --weekly or --hours"},
        {too_many_logs, "\nRefusing --log: a run reads at most 64 logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        run_result result = run_on_four_systems(c.arguments);
        EXPECT_EQ(2, result.status);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(inputs, result.files);
    }
}

// Each report option in turn is pointed at one of the two logs, so the first log and a later one
// are both covered. --monthly is there because --tables is refused without a view, which would end
// that run before the check under test.
TEST(SeveralLogs, NoReportIsWrittenOverAnyOfThem) {
    std::map<std::string, std::string> files = {{"A", four_systems_log}, {"B", four_systems_log}};
    for (const char* report : {"/TA", "/SB", "--csv=A", "--html=B", "--tables=A"}) {
        SCOPED_TRACE(report);
        run_result result = run_korven({"--log=A", "--log=B", "--monthly", report}, files);
        EXPECT_EQ(four_systems_log, result.files["A"]);
        EXPECT_EQ(four_systems_log, result.files["B"]);
        EXPECT_NE(std::string::npos, result.err.find("Refusing to overwrite the usage log"));
    }
}

TEST(Views, DayWeekAndHourTablesSumToTheCallList) {
    std::map<std::string, std::string> files = {{"TELIX.USE", testing_support::daily_calls_log(700)},
                                                {"KORVEN.PAY", tariffs}};
    run_result result = run_korven({"--monthly", "--daily", "--weekly", "--hours"}, files);
    ASSERT_EQ(0, result.status);
    // The month table's total serves as the reference for the others: field 0 is the label, 1 the
    // calls and 2 the online time.
    std::vector<std::string> month_total = table_rows(result.out, "Month").back();
    for (const char* table : {"Day", "Week"}) {
        SCOPED_TRACE(table);
        auto rows = table_rows(result.out, table);
        ASSERT_GT(rows.size(), 2u);
        std::vector<std::string> total = rows.back();
        EXPECT_EQ("Total", total[0]);
        // Compares the five figures counted from the end of each total, which leaves the labels
        // out of it.
        EXPECT_EQ(std::vector<std::string>(month_total.begin() + 1, month_total.end()),
                  std::vector<std::string>(total.end() - 5, total.end()));
        long calls = 0;
        // The last row is the total, so the loop stops before it; adding it would double the sum
        // to 1400.
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            calls += std::stol(rows[i][rows[i].size() - 5]);
        }
        EXPECT_EQ(700, calls);
    }
    EXPECT_EQ(700u + 1, table_rows(result.out, "Day").size());  // a call a day
    // Every call connected at 10: the other hours are empty, and the weekdays add up to every call.
    auto hours = table_rows(result.out, "Calls");
    // Rows 0 to 23 are the hours and row 24 is the total. In each row field 0 is the label, 1 to 7
    // are the weekdays and the last one is the row's sum.
    ASSERT_EQ(25u, hours.size());
    for (std::size_t hour = 0; hour < 24; ++hour) {
        EXPECT_EQ(hour == 10 ? "700" : "0", hours[hour].back()) << hour;
    }
    long by_weekday = 0;
    for (std::size_t day = 1; day <= 7; ++day) {
        // As all calls fall in hour 10, that row must equal the total row weekday by weekday.
        EXPECT_EQ(hours[10][day], hours[24][day]);
        by_weekday += std::stol(hours[24][day]);
    }
    EXPECT_EQ(700, by_weekday);
    EXPECT_EQ(month_total[2], table_rows(result.out, "Online")[24].back());
}

// 17 November 1991 was a Sunday, so its call belongs to the week of the 11th, while the call on
// Monday the 18th opens a new week. 31 December and 2 January share the week of 30 December,
// giving 01:00:00 + 00:05:00 = 01:05:00 over the turn of the year. Weeks without calls have no
// line.
TEST(Views, AWeekRunsFromMondayAcrossTheYearAndTheUndatedHaveALineOfTheirOwn) {
    run_result result = run_on_four_systems({"--weekly", "--hours"});
    EXPECT_EQ((std::vector<std::string>{"1991-11-11       1     00:10:47          1.10         0       0",
                                        "1991-11-18       1     00:30:00          7.75         0       0",
                                        "1991-12-30       2     01:05:00          3.05         0       0",
                                        "undated          1     00:02:00          0.30         0       0",
                                        "Total            5     01:47:47         12.20         0       0"}),
              table_after(result.out, "Week of"));
    // The hours view has no row for a call without a readable date, so it is reported beneath,
    // once as a number of calls and once as online time.
    EXPECT_NE(std::string::npos, result.out.find("\nundated, or no connect time: 1\n"));
    EXPECT_NE(std::string::npos, result.out.find("\nundated, or no connect time: 00:02:00\n"));
}

TEST(Views, PerYearGivesTheTopTablesAndTheSystemsOfEachYear) {
    run_result result = run_on_four_systems({"--top=1", "--sort=time", "--per-year", "--systems=s.csv"});
    // The share is taken within the year, not the whole log: 1991 has 647 + 1800 + 3600 = 6047
    // seconds, and 3600 of them are 59.5%.
    EXPECT_NE(std::string::npos,
              result.out.find("\n1991\nTop 1 by online time\nSystem                           Calls       Online"
                              "          Cost  Share\nNight Owl                            1     01:00:00"
                              "          3.05  59.5%\n"));
    EXPECT_NE(std::string::npos, result.out.find("\n1992\nTop 1 by online time\n"));
    EXPECT_NE(std::string::npos, result.out.find("\nundated\nTop 1 by online time\n"));
    std::vector<std::string> rows = lines_of(result.files["s.csv"], "\r\n");
    // The header, three systems for 1991, one for 1992 and one undated make six rows. Harbour
    // Lights appears twice, with 647 seconds in 1991 and 120 undated, because its calls are summed
    // per year. The undated row has an empty year field and so starts with a comma.
    ASSERT_EQ(6u, rows.size());  // each year's systems in the order of --sort, the undated last
    EXPECT_TRUE(rows[0].starts_with("year,system,first phone,calls,"));
    EXPECT_TRUE(rows[1].starts_with("1991,\"Night Owl\",\"555-1234\",1,3600,")) << rows[1];  // by time
    EXPECT_TRUE(rows[3].starts_with("1991,\"Harbour Lights\",\"020-6241187\",1,647,")) << rows[3];
    EXPECT_TRUE(rows[4].starts_with("1992,\"The Dutch Connection\"")) << rows[4];
    EXPECT_TRUE(rows[5].starts_with(",\"Harbour Lights\",\"020-6241187\",1,120,")) << rows[5];
}

TEST(Tables, TheFileHoldsTheTerminalsFiguresInEachForm) {
    run_result result = run_on_four_systems(
        {"--monthly", "--yearly", "--weekly", "--hours", "--tables=t.csv", "--csv-dialect=spreadsheet-semicolon"});
    std::vector<std::string> rows = lines_of(result.files["t.csv"], "\r\n");
    EXPECT_EQ("\xEF\xBB\xBFtable;period;calls;online seconds;online;cost;downloads;uploads", rows[0]);
    // The sum gives the indexes used below: the header is row 0, months are 1 to 5, years 6 to 9,
    // weeks 10 to 14, the 7 x 24 hours 15 to 182, and then come the undated row 183 and the total
    // 184. An hour's row is 15 + 24 x weekday + hour, counting Monday as 0.
    ASSERT_EQ(1u + 5 + 4 + 5 + 168 + 2, rows.size());  // each table with its undated line and total
    EXPECT_EQ("month;1991-11;2;2447;00:40:47;8,85;0;0", rows[1]);
    EXPECT_EQ("month;Total;5;6467;01:47:47;12,20;0;0", rows[5]);
    EXPECT_EQ("year;1991;3;6047;01:40:47;11,90;0;0", rows[6]);
    EXPECT_EQ("week;1991-12-30;2;3900;01:05:00;3,05;0;0", rows[12]);
    EXPECT_EQ("hour;Mon 09;1;1800;00:30:00;7,75;0;0", rows[15 + 9]);
    // The call from 23:50 to 00:50 is booked whole to the hour and day it connected: all 3600
    // seconds stand under Tuesday 23, and none under Wednesday 00.
    EXPECT_EQ("hour;Tue 23;1;3600;01:00:00;3,05;0;0", rows[15 + 24 + 23]);
    EXPECT_EQ("hour;undated;1;120;00:02:00;0,30;0;0", rows[183]);
    EXPECT_EQ("hour;Total;5;6467;01:47:47;12,20;0;0", rows[184]);

    run_result json = run_on_four_systems({"--yearly", "--daily", "--tables=t.json"});
    // JSON keeps the decimal point and writes the figures as bare numbers. The tables follow as
    // members of one object, each with its undated and total entries, and a table that was not
    // asked for, such as the month, is absent.
    EXPECT_TRUE(json.files["t.json"].starts_with(testing_support::crlf(
        "{\n\"year\":[\n"
        "{\"period\":\"1991\",\"calls\":3,\"online_seconds\":6047,\"online\":\"01:40:47\",\"cost\":11.90,"
        "\"downloads\":0,\"uploads\":0},\n"
        "{\"period\":\"1992\",\"calls\":1,\"online_seconds\":300,\"online\":\"00:05:00\",\"cost\":0.00,"
        "\"downloads\":0,\"uploads\":0},\n"
        "{\"period\":\"undated\",\"calls\":1,\"online_seconds\":120,\"online\":\"00:02:00\",\"cost\":0.30,"
        "\"downloads\":0,\"uploads\":0},\n"
        "{\"period\":\"Total\",\"calls\":5,\"online_seconds\":6467,\"online\":\"01:47:47\",\"cost\":12.20,"
        "\"downloads\":0,\"uploads\":0}],\n"
        "\"day\":[\n{\"period\":\"1991-11-17\",\"calls\":1,")))
        << json.files["t.json"];
    EXPECT_TRUE(json.files["t.json"].ends_with("]\r\n}\r\n"));
}

// The option reaches the summary and the page, while the CSV file and the call list must stay byte
// for byte the same as in a run without it.
TEST(DecimalComma, ThePageAndTheSummaryWriteACommaTheReportsDoNot) {
    run_result result = run_on_four_systems({"--decimal-comma", "--summary", "--html=page.html", "--csv=c.csv"});
    EXPECT_NE(std::string::npos, result.err.find("online 01:47:47, cost 12,20"));
    EXPECT_NE(std::string::npos, result.files["page.html"].find("12,20"));
    // Finding 12,20 once would not rule out a point elsewhere on the page, so the total written
    // with a point must be absent as well.
    EXPECT_EQ(std::string::npos, result.files["page.html"].find("12.20"));
    run_result points = run_on_four_systems({"--summary", "--csv=c.csv"});
    EXPECT_EQ(points.files["c.csv"], result.files["c.csv"]);
    EXPECT_EQ(points.files["KORVEN.TLC"], result.files["KORVEN.TLC"]);
}

}  // namespace
}  // namespace korven
