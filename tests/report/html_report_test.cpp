#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "report/html_report.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::run_korven;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The part of the page from `start` to the first `end` after it.
std::string between(const std::string& page, const std::string& start, const std::string& end) {
    std::size_t from = page.find(start);
    if (from == std::string::npos) {
        return "";
    }
    return page.substr(from, page.find(end, from) - from);
}

// A sum of money of `hundredths` cents.
money cents(__int128 hundredths) { return {hundredths, false, static_cast<double>(hundredths) / 100}; }

totals sums(long calls, std::int64_t online, __int128 cost, long downloads, long uploads) {
    return {calls, online, cents(cost), downloads, uploads, 0};
}

html_month month(int year, int number, long calls, std::int64_t online, __int128 cost) {
    return {year, number, sums(calls, online, cost, calls, 0)};
}

html_call call(const std::string& date, const std::string& system, const std::string& phone, std::int64_t online,
               __int128 cost) {
    return {date, "19:00:00", phone, system, "00:00:00", sums(1, online, cost, 1, 0)};
}

// Three months with a gap in the middle, and two systems.
html_report_data three_months() {
    html_report_data data;
    data.period = "The whole log";
    data.calls = {call("1991-11-14", " Harbour", "020-1", 600, 55), call("1991-11-15", " Isar", "089-1", 1200, 120),
                  call("1992-01-02", " Harbour", "020-2", 900, 80)};
    data.months = {month(1991, 11, 2, 1800, 175), month(1991, 12, 0, 0, 0), month(1992, 1, 1, 900, 80)};
    data.totals = {sums(3, 2700, 255, 3, 0), "1991-11-14", "1992-01-02"};
    data.systems = rank_systems(data.calls);
    return data;
}

TEST(HtmlEscape, MarkupCharactersAndControlCharactersBecomeText) {
    struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Night Owl's Nest", "Night Owl&#39;s Nest"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"&amp; \"quoted\"", "&amp;amp; &quot;quoted&quot;"},
        {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 B\xC3\xA4r", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 B\xC3\xA4r"},
        {"tab\tline\nend", "tab\tline\nend"},
        {std::string("a\x01z\x1B\x7F", 5), "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string page = "kept ";
        escape_html(page, c.text);
        EXPECT_EQ("kept " + c.expected, page);
    }
}

TEST(HtmlReport, EveryTextOfTheLogStaysTextWhereverThePageShowsIt) {
    const std::string hostile = "<b title='x'>&amp;\"";
    const std::string escaped = "&lt;b title=&#39;x&#39;&gt;&amp;amp;&quot;";
    html_report_data data = three_months();
    data.period = hostile;
    data.calls = {{"1991-11-14", hostile, hostile, hostile, hostile, sums(1, 60, 5, 0, 0)}};
    data.systems = rank_systems(data.calls);
    std::string page = render_html_report(data);
    EXPECT_EQ(std::string::npos, page.find("<b "));
    // The title and heading, the call's time, number, system and online time, the system's name and number.
    EXPECT_EQ(8u, count_of(page, escaped));
}

TEST(HtmlReport, EachChartHasOneBarPerMonthWithItsValueAsTitleAndTheGapEmpty) {
    std::string page = render_html_report(three_months());
    std::string cost = between(page, "<svg id=\"cost-chart\"", "</svg>");
    std::string online = between(page, "<svg id=\"online-chart\"", "</svg>");
    ASSERT_FALSE(cost.empty());
    ASSERT_FALSE(online.empty());
    for (const std::string* chart : {&cost, &online}) {
        EXPECT_EQ(3u, count_of(*chart, "<rect class=\"bar\""));
        EXPECT_EQ(3u, count_of(*chart, "<rect class=\"slot\""));
        EXPECT_NE(std::string::npos, chart->find("role=\"img\""));
    }
    EXPECT_NE(std::string::npos, cost.find("<title>1991-11: 1.75</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>1991-12: 0.00</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>1992-01: 0.80</title>"));
    EXPECT_NE(std::string::npos, online.find("<title>1991-11: 00:30:00</title>"));
    EXPECT_NE(std::string::npos, online.find("<title>1991-12: 00:00:00</title>"));

    // Heights in the order of the values: the gap's bar has none.
    std::regex bar_height("<rect class=\"bar\"[^>]* height=\"([0-9]+)\"");
    std::vector<int> heights;
    for (std::sregex_iterator it(cost.begin(), cost.end(), bar_height), end; it != end; ++it) {
        heights.push_back(std::stoi((*it)[1]));
    }
    ASSERT_EQ(3u, heights.size());
    EXPECT_GT(heights[0], heights[2]);
    EXPECT_GT(heights[2], 0);
    EXPECT_EQ(0, heights[1]);
    EXPECT_LE(heights[0], 170);
    EXPECT_GE(heights[0], 170 / 2);
}

TEST(HtmlReport, MonthLabelsThinOutOnLongSpansAndMoreSoOnAPhone) {
    struct {
        int months;
        std::size_t labels;         // on a wide chart
        std::size_t narrow_labels;  // of those, the ones a phone shows
    } cases[] = {{1, 1, 1}, {6, 6, 6}, {16, 16, 6}, {40, 14, 4}, {121, 11, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.months);
        html_report_data data = three_months();
        data.months.clear();
        for (int i = 0; i < c.months; ++i) {
            data.months.push_back(month(1990 + (i / 12), i % 12 + 1, 1, 60LL * i, i));
        }
        std::string chart = between(render_html_report(data), "<svg id=\"cost-chart\"", "</svg>");
        EXPECT_EQ(static_cast<std::size_t>(c.months), count_of(chart, "<rect class=\"bar\""));
        EXPECT_EQ(c.labels, count_of(chart, "<text class=\"month-label"));
        EXPECT_EQ(c.narrow_labels, count_of(chart, "<text class=\"month-label\""));
        EXPECT_NE(std::string::npos, chart.find(">Jan</tspan><tspan x=\""));
    }
}

TEST(HtmlReport, TotalsAndTablesShowTheFigures) {
    html_report_data data = three_months();
    data.totals.sums.cost = cents(-5);
    data.totals.sums.online_seconds = 100 * 3600 + 61;
    data.undated = {0, 0, sums(1, 30, 7, 0, 1)};
    std::string page = render_html_report(data);
    EXPECT_NE(std::string::npos, page.find("id=\"total-calls\">3<"));
    EXPECT_NE(std::string::npos, page.find("id=\"total-online\">100:01:01<"));
    EXPECT_NE(std::string::npos, page.find("id=\"total-cost\">-0.05<"));
    EXPECT_NE(std::string::npos, page.find("id=\"first-date\">1991-11-14<"));
    EXPECT_NE(std::string::npos, page.find("id=\"last-date\">1992-01-02<"));
    std::string months = between(page, "<table id=\"month-table\"", "</table>");
    EXPECT_EQ(3u + 1 + 1, count_of(months, "<th scope=\"row\""));  // three months, the undated calls, the total
    EXPECT_NE(std::string::npos, months.find(">no date</th>"));
    std::string calls = between(page, "<table id=\"call-table\"", "</table>");
    EXPECT_EQ(3u, count_of(calls, "<td class=\"c-date\""));
    EXPECT_NE(std::string::npos, calls.find("<td class=\"num c-cost\" data-label=\"Cost\">1.20</td>"));
    std::string systems = between(page, "<table id=\"system-table\"", "</table>");
    EXPECT_LT(systems.find(" Harbour"), systems.find(" Isar"));
    EXPECT_NE(std::string::npos, systems.find("<rect class=\"bar\" width=\"100.0000%\""));
    EXPECT_NE(std::string::npos, systems.find("<rect class=\"bar\" width=\"80.0000%\""));
}

TEST(HtmlReport, AbsurdCostsFillTheirChartAndAddUpWhole) {
    // A tariff of huge numbers gives costs that the call list prints with thirty digits, or "inf".
    const __int128 most = INT64_MAX;
    html_report_data data = three_months();
    data.months[0].sums.cost = cents(most);
    data.months[2].sums.cost.sum = HUGE_VAL;
    data.calls[0].sums.cost = cents(most);
    data.calls[2].sums.cost = cents(most);
    data.systems = rank_systems(data.calls);
    std::string page = render_html_report(data);
    std::string cost = between(page, "<svg id=\"cost-chart\"", "</svg>");
    EXPECT_NE(std::string::npos, cost.find("<title>1991-11: 92233720368547758.07</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>1992-01: inf</title>"));
    EXPECT_EQ(2u, count_of(cost, " y=\"16\" height=\"170\"/></g>"));
    std::string systems = between(page, "<table id=\"system-table\"", "</table>");
    EXPECT_NE(std::string::npos, systems.find(">184467440737095516.14</td>"));
}

TEST(HtmlReport, ThePageNeedsNothingFromElsewhere) {
    std::string page = render_html_report(three_months());
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_NE(std::string::npos, page.find("<title>KORVEN report: The whole log</title>"));
    EXPECT_NE(std::string::npos, page.find("<meta charset=\"utf-8\">"));
    EXPECT_NE(std::string::npos, page.find("@media (prefers-color-scheme: dark)"));
    EXPECT_NE(std::string::npos, page.find("@media print"));
    // The SVG namespace is a name, not an address the browser fetches.
    std::string rest = std::regex_replace(page, std::regex("xmlns=\"http://www.w3.org/2000/svg\""), "");
    for (const char* fetch : {"http", "src=", "href=", "url(", "@import", "<script", "<link", "<img"}) {
        SCOPED_TRACE(fetch);
        EXPECT_EQ(std::string::npos, rest.find(fetch));
    }
}

TEST(HtmlReport, APeriodWithoutCallsSaysSo) {
    html_report_data data;
    data.period = "1991-01-01 to 1991-01-31";
    std::string page = render_html_report(data);
    EXPECT_EQ(std::string::npos, page.find("<svg"));
    EXPECT_EQ(std::string::npos, page.find("<table"));
    EXPECT_EQ(3u, count_of(page, "<p>No calls in this period.</p>"));
    EXPECT_NE(std::string::npos, page.find("id=\"first-date\">none<"));
    EXPECT_NE(std::string::npos, page.find("</html>\n"));

    data.undated = {0, 0, sums(1, 30, 7, 0, 1)};
    page = render_html_report(data);
    EXPECT_NE(std::string::npos, page.find("<p>No call has a date that can be read.</p>"));
}

TEST(RankSystems, LongestOnlineTimeFirstEqualTimesInNameOrderFirstNumberKept) {
    std::vector<html_call> calls = {call("1991-11-01", " B", "1-1", 300, 10), call("1991-11-02", " A", "2-1", 100, 20),
                                    call("1991-11-03", " C", "3-1", 400, 30), call("1991-11-04", " A", "2-2", 200, 40),
                                    call("1991-11-05", " a", "4-1", 400, 50)};
    std::vector<html_system> ranked = rank_systems(calls);
    struct {
        const char* name;
        const char* first_phone;
        long calls;
        std::int64_t online;
        int cost;
    } expected[] = {
        {" C", "3-1", 1, 400, 30}, {" a", "4-1", 1, 400, 50}, {" A", "2-1", 2, 300, 60}, {" B", "1-1", 1, 300, 10}};
    ASSERT_EQ(std::size(expected), ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, ranked[i].name);
        EXPECT_EQ(expected[i].first_phone, ranked[i].first_phone);
        EXPECT_EQ(expected[i].calls, ranked[i].sums.calls);
        EXPECT_EQ(expected[i].online, ranked[i].sums.online_seconds);
        EXPECT_EQ(expected[i].cost, ranked[i].sums.cost.cents);
        EXPECT_EQ(expected[i].calls, ranked[i].sums.downloads);
    }
}

// ---- Whole runs ---------------------------------------------------------------------------------

const std::string two_month_log =
    "91-11-14  19:03:40  Connected with : Harbour \x84 <Lights>\r\n"
    "91-11-14  19:03:40  ++ At phone #  : 020-6241187\r\n"
    "91-11-14  19:14:27  Elapsed time online 00:10:47\r\n"
    "92-01-02  20:00:00  Connected with : Isar & Co\r\n"
    "92-01-02  20:00:00  ++ At phone #  : 089-3117420\r\n"
    "92-01-02  20:05:00  Elapsed time online 00:05:00\r\n";

TEST(HtmlRun, WritesThePageOfThePeriodWithTheNamesInUtf8) {
    auto result = run_korven({"--html=calls.html", "--from=1991-11", "--to=1991-12"},
                             {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("\nDone\n", result.out);
    EXPECT_EQ("", result.err);
    ASSERT_EQ(1u, result.files.count("calls.html"));
    const std::string& page = result.files["calls.html"];
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>\r\n"));
    EXPECT_EQ(count_of(page, "\n"), count_of(page, "\r\n"));
    EXPECT_NE(std::string::npos, page.find("Harbour \xC3\xA4 &lt;Lights&gt;"));
    EXPECT_EQ(std::string::npos, page.find("Isar"));
    EXPECT_NE(std::string::npos, page.find("1991-11-01 to 1991-12-31"));
    EXPECT_NE(std::string::npos, page.find("id=\"total-online\">00:10:47<"));
    EXPECT_EQ(2u, count_of(page, "<g class=\"month\">"));
    EXPECT_NE(std::string::npos, page.find("<title>1991-11: 00:10:47</title>"));
}

TEST(HtmlRun, FirstAndLastDateAreThoseOfCallsWhoseDateCanBeRead) {
    // "\x81\x81-11-14" is no date, and in UTF-8 it is as long as an ISO date: it must not be taken for one.
    const std::string log = two_month_log +
                            "\x81\x81-11-14  21:00:00  Connected with : Undated\r\n"
                            "\x81\x81-11-14  21:05:00  Elapsed time online 00:05:00\r\n";
    auto result = run_korven({"--html=calls.html"}, {{"TELIX.USE", log}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(0, result.status);
    const std::string& page = result.files["calls.html"];
    EXPECT_NE(std::string::npos, page.find("id=\"total-calls\">3<"));
    EXPECT_NE(std::string::npos, page.find("id=\"first-date\">1991-11-14<"));
    EXPECT_NE(std::string::npos, page.find("id=\"last-date\">1992-01-02<"));
}

TEST(HtmlRun, TheUsageLogIsNeverOverwrittenAndARunWithoutThePageWritesNone) {
    auto refused = run_korven({"--html=TELIX.USE"}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(1, refused.status);  // a page that is not written is a report lost
    EXPECT_EQ("\nRefusing to overwrite the usage log TELIX.USE", refused.err);
    EXPECT_EQ(two_month_log, refused.files["TELIX.USE"]);
    EXPECT_EQ(1u, refused.files.count("KORVEN.TLC"));

    auto plain = run_korven({}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    auto with_page = run_korven({"--html=page.html"}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(plain.out, with_page.out);
    EXPECT_EQ(plain.err, with_page.err);
    EXPECT_EQ(plain.files.size() + 1, with_page.files.size());
    for (const auto& [name, bytes] : plain.files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bytes, with_page.files[name]);
    }
    EXPECT_NE(std::string::npos, with_page.files["page.html"].find("Isar &amp; Co"));
}

}  // namespace
}  // namespace korven
