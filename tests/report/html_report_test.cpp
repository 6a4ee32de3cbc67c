/*
 * Checks the HTML report at two levels. The first tests fill an html_report_data by hand, mostly
 * starting from three_months(), change the figures they look at, render it to a string and search
 * that for exact pieces of markup. Nothing recomputes the other figures after such a change, so
 * the parts of the data need not agree. The later tests run the program on a log held in memory
 * and read the page out of the files it left. The searches spell out ids, classes and the order of
 * attributes, so a change of markup has to be made here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "report/html_report.h"
#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::daily_calls_log;
using testing_support::run_korven;
using testing_support::run_result;

// The UTF-8 bytes of U+2009, the thin space that the page puts between groups of three digits.
const std::string thin = "\xE2\x80\x89";

// Counts matches that do not overlap, as the search goes on behind the one just found. The part
// must not be empty: the search would then find the same place again and never end.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The part of the page from `start` to the first `end` after it.
std::string between(const std::string& page, const std::string& start, const std::string& end) {
    // The result includes `start` but not `end`. It is empty when `start` is missing, so a count
    // of zero in it can also mean that the element is not there; when `end` is missing it runs to
    // the end of the page.
    std::size_t from = page.find(start);
    if (from == std::string::npos) {
        return "";
    }
    return page.substr(from, page.find(end, from) - from);
}

// A sum of money of `hundredths` cents.
money cents(__int128 hundredths) { return {hundredths, false, static_cast<double>(hundredths) / 100}; }

// The values go in by position, so the order must stay that of the members of totals. The cost is
// in hundredths: 175 shows as 1.75.
totals figures(long calls, std::int64_t online, __int128 cost) { return {calls, online, cents(cost), calls, 0, 0}; }

// The third value is the day, 0 for a whole month; the entries of data.days carry 1 and up there.
html_dated_totals month(int year, int number, long calls, std::int64_t online, __int128 cost) {
    return {year, number, 0, figures(calls, online, cost)};
}

// The time and the text of the online time are fixed. A call made here shows "00:00:00" online
// whatever its seconds are, which count in its figures alone.
html_call call(const std::string& date, const std::string& system, const std::string& phone, std::int64_t online,
               __int128 cost) {
    return {date, true, "19:00:00", phone, system, "00:00:00", figures(1, online, cost)};
}

// All systems made here share one phone number, so a test has to tell them apart by name.
html_system system(const std::string& name, std::int64_t online, __int128 cost) {
    return {name, "020-1", figures(1, online, cost)};
}

// Three months with a gap in the middle, two systems, three calls.
html_report_data three_months() {
    // The figures are worked out by hand and have to add up: the calls last 600 + 1200 + 900 =
    // 2700 seconds and cost 55 + 120 + 80 = 255. November has the first two (1800 and 175),
    // Harbour the first and third (1500 and 135). Whoever changes a call must carry it through
    // months, sums, systems and week.
    html_report_data data;
    data.period = "The whole log";
    data.calls = {call("1991-11-14", " Harbour", "020-1", 600, 55), call("1991-11-15", " Isar", "089-1", 1200, 120),
                  call("1992-01-02", " Harbour", "020-2", 900, 80)};
    data.months = {month(1991, 11, 2, 1800, 175), month(1991, 12, 0, 0, 0), month(1992, 1, 1, 900, 80)};
    data.sums = figures(3, 2700, 255);
    data.first_date = "1991-11-14";
    data.last_date = "1992-01-02";
    data.systems = {{" Harbour", "020-1", figures(2, 1500, 135)}, {" Isar", "089-1", figures(1, 1200, 120)}};
    // Rows count from Monday as 0, so this is Thursday from 19:00. All three calls go into the one
    // cell, whatever their dates, which leaves the other 167 empty.
    data.week[3][19] = figures(3, 2700, 255);
    data.origin = {"TELIX.USE", "KORVEN.PAY", "1991-11-14", "1992-01-02", "1.0.0", "2024-01-01 12:00", "KORVEN.TLC"};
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
    // The page starts with some text to show that escape_html appends to it. A text that already
    // looks escaped is escaped again, since the log's "&amp;" is five characters of a name, and
    // UTF-8 beyond ASCII passes through whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string page = "kept ";
        escape_html(page, c.text);
        EXPECT_EQ("kept " + c.expected, page);
    }
}

// Here the bytes are still those of the log: 0x82 turns into C3 A9, and 0xC9 0xCD 0xBB into three
// box drawing characters of three bytes each. A byte escaped without conversion, or converted
// twice, would differ from the text shown.
TEST(HtmlCallRow, TheLogsTextsAreConvertedFromCodePage437AsTheyAreEscaped) {
    struct {
        std::string logged;
        std::string shown;
    } cases[] = {
        {"Caf\x82 <B&B>", "Caf\xC3\xA9 &lt;B&amp;B&gt;"},
        {"\xC9\xCD\xBB\xFF", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC2\xA0"},
        {"it's \"q\"", "it&#39;s &quot;q&quot;"},
        {std::string("a\x01\x7F\tz", 5), "a\xEF\xBF\xBD\xEF\xBF\xBD\tz"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string row = "kept ";
        // One text goes into date, time, number, system and online time, hence the five cells
        // counted below. For the empty text the pattern is that of an empty cell, and the count
        // stays five because the cost cell holds 0.05.
        add_html_call_row(row, {c.logged, false, c.logged, c.logged, c.logged, c.logged, figures(1, 60, 5)}, "");
        EXPECT_EQ(0u, row.find("kept <tr>"));
        EXPECT_EQ(5u, count_of(row, "\">" + c.shown + "</td>"));
        EXPECT_NE(std::string::npos, row.find("data-label=\"Cost\">0.05</td></tr>\n"));
    }
}

TEST(HtmlMoney, TheMoneyTextWithItsDigitsGroupedByThinSpacesAndTheCurrencyAfter) {
    // INT64_MAX times 1000 needs more than 64 bits, so the cast comes before the product. As
    // hundredths it is 92 233 720 368 547 758 070.00, which fails if the sum passes through a
    // 64-bit integer or a double on its way to the text.
    const __int128 beyond_64_bits = static_cast<__int128>(INT64_MAX) * 1000;
    money infinite = cents(5);
    // The hundredths still say 0.05 while the double is infinite: the text must follow the double
    // once that is not finite. The same holds for the NaN below.
    infinite.sum = -HUGE_VAL;
    money not_a_number = cents(5);
    not_a_number.sum = std::nan("");
    struct {
        money sum;
        const char* currency;
        std::string expected;
    } cases[] = {
        {cents(0), "", "0.00"},
        {cents(5), "", "0.05"},
        {cents(-5), "", "-0.05"},
        {cents(99999), "", "999.99"},
        {cents(-100000), "DM", "-1" + thin + "000.00 DM"},
        {cents(64371866), "NLG", "643" + thin + "718.66 NLG"},
        {cents(beyond_64_bits), "",
         "92" + thin + "233" + thin + "720" + thin + "368" + thin + "547" + thin + "758" + thin + "070.00"},
        // What the call list would show of a sum that is not finite stays as it is.
        {infinite, "DM", "-inf DM"},
        {not_a_number, "", money_text(not_a_number)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, page_money_text(c.sum, c.currency));
    }
}

TEST(HtmlReport, EveryTextOfTheLogStaysTextWhereverThePageShowsIt) {
    // The text has each character that could end an attribute or open a tag, and an "&amp;" that
    // must not be taken for an escape already made.
    const std::string hostile = "<b title='x'>&amp;\"";
    const std::string escaped = "&lt;b title=&#39;x&#39;&gt;&amp;amp;&quot;";
    html_report_data data = three_months();
    data.period = hostile;
    data.calls = {{hostile, false, hostile, hostile, hostile, hostile, figures(1, 60, 5)}};
    data.systems = {{hostile, hostile, figures(1, 60, 5)}};
    data.origin.log_name = hostile;
    // The prefix list, the number of unpriced calls and their number by cause are set together,
    // the last under the same index 1 as the list, so that they tell of the same one call.
    data.unpriced_prefixes[1] = {{hostile, 1}};
    data.sums.unpriced_calls = 1;
    data.sums.unpriced_by_cause[1] = 1;
    std::string page = render_html_report(data);
    // The blank after the b matters: without it the search would also match the page's own body
    // tag.
    EXPECT_EQ(std::string::npos, page.find("<b "));
    // Title and heading; the footer's period and log name; the call's date, time, number, system,
    // online time; the system's name in each ranking and the full list, its number there; the prefix.
    EXPECT_EQ(2u + 2 + 5 + 3 + 1 + 1, count_of(page, escaped));
}

TEST(HtmlReport, TheCurrencyFollowsEveryCostAndStaysText) {
    html_report_data data = three_months();
    // The currency is treated as text from outside, like the names of the log: it holds markup
    // itself and has to arrive escaped behind totals, chart titles and table cells.
    data.currency = "<i>&";
    std::string page = render_html_report(data);
    EXPECT_EQ(std::string::npos, page.find("<i>"));
    EXPECT_NE(std::string::npos, page.find("id=\"total-cost\">2.55 &lt;i&gt;&amp;<"));
    EXPECT_NE(std::string::npos, page.find("<title>1991-11: 1.75 &lt;i&gt;&amp;</title>"));
    EXPECT_NE(std::string::npos, page.find("data-label=\"Cost\">1.20 &lt;i&gt;&amp;</td>"));
    // Every cost cell of every table carries it.
    std::regex cost_cell(R"(class="num c-cost" data-label="Cost">([^<]*)<)");
    std::size_t cells = 0;
    // The iterator points into `page`, so the page must be a named string that outlives the loop
    // and stays unchanged in it.
    for (std::sregex_iterator it(page.begin(), page.end(), cost_cell), end; it != end; ++it, ++cells) {
        EXPECT_NE(std::string::npos, (*it)[1].str().find(" &lt;i&gt;&amp;")) << (*it)[1];
    }
    // Guards the loop above, which would pass without a single check if the markup changed and the
    // pattern matched nothing.
    EXPECT_GT(cells, 10u);
    data.currency.clear();
    // Without a currency the blank before it goes too: the tag follows the last digit directly.
    EXPECT_NE(std::string::npos, render_html_report(data).find("id=\"total-cost\">2.55<"));
}

TEST(HtmlReport, EachChartHasOneBarPerMonthWithItsValueAsTitleAndTheGapEmpty) {
    std::string page = render_html_report(three_months());
    std::string cost = between(page, "<svg id=\"cost-chart\"", "</svg>");
    std::string online = between(page, "<svg id=\"online-chart\"", "</svg>");
    ASSERT_FALSE(cost.empty());
    ASSERT_FALSE(online.empty());
    // December has no calls and still takes its place: a bar and a slot are drawn for it, so the
    // bars keep their distance in time.
    for (const std::string* chart : {&cost, &online}) {
        EXPECT_EQ(3u, count_of(*chart, "<rect class=\"bar\""));
        EXPECT_EQ(3u, count_of(*chart, "<rect class=\"slot\""));
        EXPECT_NE(std::string::npos, chart->find("role=\"img\""));
        // The value labels stand in the margin's own SVG, not among the bars.
        EXPECT_EQ(0u, count_of(*chart, "tick-label"));
    }
    EXPECT_NE(std::string::npos, cost.find("<title>1991-11: 1.75</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>1991-12: 0.00</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>1992-01: 0.80</title>"));
    EXPECT_NE(std::string::npos, online.find("<title>1991-11: 00:30:00</title>"));
    EXPECT_NE(std::string::npos, online.find("<title>1991-12: 00:00:00</title>"));

    // Heights in the order of the values: the gap's bar has none.
    std::regex bar_height("<rect class=\"bar\"[^>]* height=\"([0-9]+)\"");
    std::vector<int> heights;
    // The pattern takes whole numbers only, so a height written with decimals would drop out here
    // and the size check would stop the test before the vector is read.
    for (std::sregex_iterator it(cost.begin(), cost.end(), bar_height), end; it != end; ++it) {
        heights.push_back(std::stoi((*it)[1]));
    }
    ASSERT_EQ(3u, heights.size());
    // The costs are 1.75, 0.00 and 0.80. The tallest bar need not fill the 170 units of the chart,
    // as the scale may end above the largest value; at least half, 85, means that it ends at no
    // more than twice that value.
    EXPECT_GT(heights[0], heights[2]);
    EXPECT_GT(heights[2], 0);
    EXPECT_EQ(0, heights[1]);
    EXPECT_LE(heights[0], 170);
    EXPECT_GE(heights[0], 170 / 2);
    // Fewer than three years: no year charts.
    EXPECT_EQ(std::string::npos, page.find("id=\"year-cost-chart\""));
}

// The labels below a chart: the first lines of its point labels, and those a phone shows too.
std::vector<std::string> labels_of(const std::string& chart, bool phones_only) {
    // A label that a phone hides has a further word in its class. The exact class "point-label"
    // thus finds those shown at any width, and the open pattern finds both kinds. Just the first
    // tspan of a label is taken, so a second line never shows up in the list.
    std::regex label(phones_only ? R"(<text class="point-label"[^>]*><tspan[^>]*>([^<]*)<)"
                                 : R"(<text class="point-label[^"]*"[^>]*><tspan[^>]*>([^<]*)<)");
    std::vector<std::string> labels;
    for (std::sregex_iterator it(chart.begin(), chart.end(), label), end; it != end; ++it) {
        labels.push_back((*it)[1]);
    }
    return labels;
}

TEST(HtmlReport, TicksFallOnJanuaryOverLongSpansOnMonthsOverShortOnesOnDaysForOneMonth) {
    using labels = std::vector<std::string>;
    struct {
        int first_month;  // of 1990, 1 to 12
        int months;
        // What a wide screen shows, all labels; the next member is the part of them left on a
        // phone, so it can hold nothing that is missing here.
        labels wide;
        labels narrow;
    } cases[] = {
        {5, 1, {"May"}, {"May"}},
        {11, 3, {"Nov", "Dec", "Jan"}, {"Nov", "Dec", "Jan"}},
        {5,
         12,
         {"May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar", "Apr"},
         {"May", "Jul", "Sep", "Nov", "Jan", "Mar"}},
        {5,
         24,
         {"May", "Jul", "Sep", "Nov", "Jan", "Mar", "May", "Jul", "Sep", "Nov", "Jan", "Mar"},
         {"Jul", "Jan", "Jul", "Jan"}},
        // Over two years, Januaries only, and never the log's first month.
        {5,
         110,
         {"1991", "1992", "1993", "1994", "1995", "1996", "1997", "1998", "1999"},
         {"1992", "1994", "1996", "1998"}},
        {1,
         12 * 30,
         {"1990", "1995", "2000", "2005", "2010", "2015"},
         {"1990", "1995", "2000", "2005", "2010", "2015"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.months);
        html_report_data data = three_months();
        data.months.clear();
        for (int i = 0; i < c.months; ++i) {
            // Counts months from January 1990 as 0. For the case that starts in November with
            // three months it gives 10, 11 and 12, which become 1990-11, 1990-12 and 1991-01. The
            // 110 months from May 1990 end in June 1999, hence the last label 1999.
            int index = c.first_month - 1 + i;
            data.months.push_back(month(1990 + index / 12, index % 12 + 1, 1, 60LL * i, i));
        }
        std::string chart = between(render_html_report(data), "<svg id=\"cost-chart\"", "</svg>");
        // Thinning out the labels must not thin out the bars.
        EXPECT_EQ(static_cast<std::size_t>(c.months), count_of(chart, "<rect class=\"bar\""));
        EXPECT_EQ(c.wide, labels_of(chart, false));
        EXPECT_EQ(c.narrow, labels_of(chart, true));
    }
}

TEST(HtmlReport, OneMonthGetsABarPerDayAndLongSpansGetYearCharts) {
    html_report_data data = three_months();
    data.months = {month(1992, 2, 1, 60, 10)};
    // 1992 is a leap year, so February has 29 days. The caller supplies the days without calls as
    // well; the third alone has figures, the same as the month's, and the chart still draws all
    // 29.
    for (int day = 1; day <= 29; ++day) {
        data.days.push_back({1992, 2, day, figures(day == 3 ? 1 : 0, day == 3 ? 60 : 0, day == 3 ? 10 : 0)});
    }
    std::string page = render_html_report(data);
    std::string cost = between(page, "<svg id=\"cost-chart\"", "</svg>");
    EXPECT_EQ(29u, count_of(cost, "<rect class=\"bar\""));
    EXPECT_NE(std::string::npos, cost.find("<title>1992-02-03: 0.10</title>"));
    EXPECT_EQ((std::vector<std::string>{"1", "5", "10", "15", "20", "25"}), labels_of(cost, false));
    EXPECT_EQ((std::vector<std::string>{"1", "10", "20"}), labels_of(cost, true));
    EXPECT_EQ(29u, count_of(between(page, "<table id=\"day-table\"", "</table>"), "<th scope=\"row\""));

    data = three_months();
    data.days.clear();
    // Four months are enough for three calendar years, which is what the year charts depend on.
    // The year 1991 adds up its two months: 0 + 2 calls and 0.00 + 0.20.
    data.months = {month(1990, 12, 1, 60, 10), month(1991, 1, 0, 0, 0), month(1991, 12, 2, 120, 20),
                   month(1992, 1, 4, 240, 40)};
    page = render_html_report(data);
    std::string years = between(page, "<svg id=\"year-cost-chart\"", "</svg>");
    EXPECT_EQ(3u, count_of(years, "<rect class=\"bar\""));
    EXPECT_NE(std::string::npos, years.find("<title>1991: 0.20</title>"));
    std::string year_table = between(page, "<table id=\"year-table\"", "</table>");
    EXPECT_NE(std::string::npos, year_table.find(">1991</th><td class=\"num c-calls\" data-label=\"Calls\">2<"));
    // The months under their years, only the last year's open.
    EXPECT_EQ(3u, count_of(page, "<details class=\"year\""));
    // The open one is 1992, the last year, and the pattern includes its summary so that no other
    // year can stand in for it.
    EXPECT_EQ(1u, count_of(page, "<details class=\"year\" open><summary>1992"));
}

TEST(HtmlReport, TotalsAndTablesShowGroupedFiguresLongTimesInHoursAndUnpricedCalls) {
    html_report_data data = three_months();
    data.sums.cost = cents(123456789);
    // 24260 hours, 30 minutes and 49 seconds: the cell shows hours and minutes with the seconds
    // dropped, and the title keeps the exact time.
    data.sums.online_seconds = 24260 * 3600 + 30 * 60 + 49;
    data.sums.unpriced_calls = 3;
    // The calls by prefix, 2 + 1, make up the 3 unpriced ones set beside them. An empty prefix
    // belongs to a call without a usable number and is written as "no prefix".
    data.unpriced_prefixes[1] = {{"0041-", 2}, {"", 1}};
    data.sums.unpriced_by_cause[1] = 3;
    data.undated = {1, 30, cents(7), 0, 1, 0};
    // A cost of zero alone would show as 0.00; it is the unpriced count that turns the cell into
    // "no tariff". The system's figures get theirs separately, as the page does not derive them
    // from the calls.
    data.calls[1].sums = {1, 1200, cents(0), 1, 0, 1};
    data.systems[1].sums.unpriced_calls = 1;
    std::string page = render_html_report(data);
    EXPECT_NE(std::string::npos, page.find("id=\"total-cost\">1" + thin + "234" + thin + "567.89<"));
    EXPECT_NE(std::string::npos,
              page.find("id=\"total-online\"><span title=\"24260:30:49\">24" + thin + "260 h 30 min</span><"));
    EXPECT_NE(
        std::string::npos,
        page.find(
            "id=\"total-unpriced\">3<small class=\"prefixes\">no row for their prefix, 3: 0041- (2), no prefix (1)"));
    std::string years = between(page, "<table id=\"year-table\"", "</table>");
    EXPECT_NE(std::string::npos, years.find(">undated</th>"));
    // The undated calls go by one name throughout the page, "undated".
    EXPECT_EQ(std::string::npos, page.find("no date"));
    std::string calls = between(page, "<table id=\"call-table\"", "</table>");
    EXPECT_EQ(3u, count_of(calls, "<td class=\"c-date\""));
    EXPECT_NE(std::string::npos, calls.find("data-label=\"Cost\">no tariff</td>"));
    EXPECT_NE(std::string::npos, calls.find("data-label=\"Cost\">0.55</td>"));
    // A system whose only call is unpriced has no cost, not 0.00.
    std::string ranking = between(page, "<table id=\"systems-by-cost\"", "</table>");
    EXPECT_NE(std::string::npos, ranking.find("data-label=\"Cost\">no tariff</td>"));
}

TEST(HtmlReport, SystemsRankedByCostAndByTimeTheTopTwentyAndAllOthersInOneRow) {
    html_report_data data = three_months();
    data.systems.clear();
    // 25 systems: the cost falls as the time rises, so that the two rankings run opposite.
    for (int i = 0; i < 25; ++i) {
        // S100 is the dearest with 10.00 and the shortest with one minute, S124 the cheapest with
        // 9.76 and the longest with 25 minutes. The names begin with a blank, as the log leaves
        // it, and the searches below rely on it.
        data.systems.push_back(system(" S" + std::to_string(100 + i), 60LL * (i + 1), 1000 - i));
    }
    std::string page = render_html_report(data);
    std::string by_cost = between(page, "<table id=\"systems-by-cost\"", "</table>");
    std::string by_time = between(page, "<table id=\"systems-by-time\"", "</table>");
    EXPECT_EQ(1u + 20 + 1, count_of(by_cost, "<tr"));  // the head, 20 systems, all others
    // The blank before and the "<" after make the match a whole name. S100 to S119 are the twenty
    // dearest, so S120 is the first that falls into the last row.
    EXPECT_LT(by_cost.find(" S100<"), by_cost.find(" S101<"));
    EXPECT_EQ(std::string::npos, by_cost.find(" S120<"));
    EXPECT_LT(by_time.find(" S124<"), by_time.find(" S123<"));
    EXPECT_EQ(std::string::npos, by_time.find(" S104<"));
    // The five others: costs 980 to 976 cents, times 1 to 5 minutes.
    EXPECT_NE(std::string::npos,
              by_cost.find("all others (5 systems)</th><td class=\"num c-calls\" data-label=\"Calls\">5<"));
    // 980 + 979 + 978 + 977 + 976 = 4890, so 48.90. By time the five left over are S100 to S104
    // with 60 + 120 + 180 + 240 + 300 = 900 seconds. The two tables thus sum up different systems
    // in their last rows.
    EXPECT_NE(std::string::npos, by_cost.find("data-label=\"Cost\">48.90</td>"));
    EXPECT_NE(std::string::npos, by_time.find("data-label=\"Online time\">00:15:00</td>"));
    // The bars are scaled to the first of the ranking, which has the full width.
    EXPECT_NE(std::string::npos, by_cost.find("<rect class=\"bar\" width=\"100.0000%\""));
    // The full list, collapsed, has every one.
    std::string every = between(page, "<details class=\"every-system\">", "</details>");
    EXPECT_EQ(25u, count_of(every, "<th scope=\"row\""));
}

// Equal names in order means order by byte, capitals before small letters. Among the two systems
// of 400 seconds " C" therefore comes before " a"; an order that ignores case would turn them
// round.
TEST(RankSystems, EqualFiguresInNameOrder) {
    std::vector<html_system> systems = {system(" B", 300, 10), system(" A", 300, 30), system(" C", 400, 10),
                                        system(" a", 400, 30)};
    auto names = [](const std::vector<html_system>& ranked) {
        std::string text;
        for (const html_system& entry : ranked) {
            text += entry.name;
        }
        return text;
    };
    EXPECT_EQ(" A a B C", names(rank_by_cost(systems)));
    EXPECT_EQ(" C a A B", names(rank_by_online_time(systems)));
}

TEST(HtmlReport, TheWeekGridHasACellPerHourWithItsFiguresAsTitleAndATable) {
    html_report_data data = three_months();
    data.sums.calls = 4;  // one call has no hour
    std::string page = render_html_report(data);
    std::string calls = between(page, "<svg id=\"calls-heat\"", "</svg>");
    std::string cost = between(page, "<svg id=\"cost-heat\"", "</svg>");
    // This pattern leaves the class open and counts cells of any shade, 7 days of 24 hours. The
    // next one closes it after l0, the shade of an hour without calls, and finds all but the one
    // cell that has some.
    EXPECT_EQ(168u, count_of(calls, "<rect class=\"cell"));
    EXPECT_EQ(167u, count_of(calls, "<rect class=\"cell l0\""));
    EXPECT_NE(std::string::npos, calls.find("<rect class=\"cell l4\""));
    // The literal is split after the dash (E2 80 93) because a hexadecimal escape takes all the
    // hex digits that follow: joined, \x93 would swallow the 19 of the hour.
    EXPECT_NE(std::string::npos, calls.find("<title>Thu 19:00\xE2\x80\x93"
                                            "19:59: 3 calls</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>Thu 19:00\xE2\x80\x93"
                                           "19:59: 2.55</title>"));
    std::string table = between(page, "<table id=\"week-table\"", "</table>");
    EXPECT_EQ(168u + 1, count_of(table, "<th scope=\"row\""));
    // The number is the difference between the calls of the period, 4, and those in the grid, 3.
    EXPECT_NE(std::string::npos, page.find("1 calls are in no cell"));
}

TEST(HtmlReport, AHeatCellsShadeIsRoundedUp) {
    // Of 3 calls at most in an hour: 3 calls are the darkest of four shades, 2 the third, 1 the second.
    html_report_data data = three_months();
    // Clears the Thursday cell that three_months() fills, which would otherwise be a fourth cell
    // with a shade.
    data.week = {};
    data.week[0][9] = figures(3, 600, 30);
    data.week[1][9] = figures(2, 600, 20);
    data.week[2][9] = figures(1, 600, 10);
    std::string calls = between(render_html_report(data), "<svg id=\"calls-heat\"", "</svg>");
    // The shade is four times the calls over the most in an hour, rounded up: 12 / 3 = 4, 8 / 3
    // gives 3, 4 / 3 gives 2. Rounded down, the single call would get the lightest shade, and with
    // larger numbers a cell with calls could look empty.
    for (const char* cell : {"cell l4", "cell l3", "cell l2"}) {
        EXPECT_EQ(1u, count_of(calls, std::string("<rect class=\"") + cell + "\"")) << cell;
    }
    EXPECT_EQ(165u, count_of(calls, "<rect class=\"cell l0\""));
}

TEST(HtmlReport, TheCallsListedFollowTheListing) {
    html_report_data data = three_months();
    // The page prints these two lists as it gets them; choosing and sorting the calls is up to
    // whoever fills the data. With one entry and two, a mix-up of the tables shows in the counts.
    data.dearest = {data.calls[1]};
    data.longest = {data.calls[1], data.calls[2]};
    data.listing = html_call_listing::dearest_and_longest;
    std::string page = render_html_report(data);
    EXPECT_EQ(std::string::npos, page.find("id=\"call-table\""));
    EXPECT_EQ(1u, count_of(between(page, "<table id=\"dearest-calls\"", "</table>"), "<td class=\"c-date\""));
    EXPECT_EQ(2u, count_of(between(page, "<table id=\"longest-calls\"", "</table>"), "<td class=\"c-date\""));
    EXPECT_NE(std::string::npos, page.find("the call list KORVEN.TLC has every call, and <code>--csv</code>"));

    data.listing = html_call_listing::none;
    page = render_html_report(data);
    // This class stands on the tables of calls whichever listing is asked for, so its absence
    // shows that none of them is left.
    EXPECT_EQ(std::string::npos, page.find("class=\"calls stack\""));
    EXPECT_NE(std::string::npos, page.find("--html-calls=none"));

    // Streamed, a group per month, and the undated calls in one of their own.
    data.listing = html_call_listing::streamed_by_month;
    // With this listing the page comes in parts, and the rows are written between them. The tail
    // begins with the end of the calls' section, so nothing may be put between the end of the
    // stream and the tail that does not belong to that section.
    html_page parts = render_html_page(data);
    std::string streamed;
    // The stream keeps the open group and the count of calls from one call to the next: it has to
    // start out empty and be the same object for all rows and for the end.
    html_call_stream stream{};
    html_call undated = data.calls[0];
    // The text looks much like a date; it is the flag below that puts the call under "undated".
    undated.date = "9x-01-01";  // as logged
    undated.dated = false;
    // For each call the group comes first, then the row. A new group closes the one before it, so
    // calls of a month have to arrive together: 1991-11 twice, 1992-01 and undated make three
    // groups for four calls.
    for (const html_call& listed : {data.calls[0], data.calls[1], data.calls[2], undated}) {
        stream_html_calls(streamed, stream, html_call_group(listed), 1);
        add_html_call_row(streamed, listed, "");
    }
    // Closes the last group, which no later call would close; without it the count of closing tags
    // is one short.
    end_html_call_stream(streamed, stream);
    EXPECT_EQ(3u, count_of(streamed, "<details class=\"month-calls\">"));
    EXPECT_EQ(3u, count_of(streamed, "</details>"));
    EXPECT_NE(std::string::npos, streamed.find("<summary>1991-11</summary>"));
    EXPECT_NE(std::string::npos, streamed.find("<summary>undated</summary>"));
    EXPECT_EQ(4u, count_of(streamed, "<td class=\"c-date\""));
    EXPECT_EQ(4, stream.calls);
    EXPECT_EQ(0u, parts.tail.find("</section>"));
}

TEST(HtmlReport, ThePageNeedsNothingFromElsewhereAndLinksOnlyToItsSections) {
    std::string page = render_html_report(three_months());
    // As rendered the page has plain line feeds; the program turns them into CR LF on the way to
    // the file, as the whole runs below show.
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_NE(std::string::npos, page.find("<title>KORVEN report: The whole log</title>"));
    EXPECT_NE(std::string::npos, page.find("<meta charset=\"utf-8\">"));
    EXPECT_NE(std::string::npos, page.find("@media (prefers-color-scheme: dark)"));
    EXPECT_NE(std::string::npos, page.find("@media print"));
    std::regex link("href=\"#([a-z]+)\"");
    std::size_t links = 0;
    // Each link must lead to an id on the page, so a section that is renamed or dropped cannot
    // leave a dead entry behind. The exact number after the loop also fails when the pattern no
    // longer matches.
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it, ++links) {
        EXPECT_NE(std::string::npos, page.find("id=\"" + (*it)[1].str() + "\"")) << (*it)[1];
    }
    EXPECT_EQ(7u, links);
    // The SVG namespace is a name, not an address the browser fetches.
    std::string rest = std::regex_replace(page, std::regex("xmlns=\"http://www.w3.org/2000/svg\""), "");
    // The links within the page have to go before the search, as "href=" is among the words looked
    // for. What is left may not hold one of them.
    rest = std::regex_replace(rest, link, "");
    for (const char* fetch : {"http", "src=", "href=", "url(", "@import", "<script", "<link", "<img"}) {
        SCOPED_TRACE(fetch);
        EXPECT_EQ(std::string::npos, rest.find(fetch));
    }
    std::string footer = between(page, "<footer", "</footer>");
    for (const char* fact : {"KORVEN 1.0.0", "2024-01-01 12:00", "TELIX.USE", "from 1991-11-14 to 1992-01-02",
                             "Period asked for: The whole log"}) {
        EXPECT_NE(std::string::npos, footer.find(fact)) << fact;
    }
}

TEST(HtmlReport, APeriodWithoutCallsSaysSo) {
    // The data is left as it is by default, without months, days or calls, and has to render as a
    // complete page all the same.
    html_report_data data;
    data.period = "1991-01-01 to 1991-01-31";
    std::string page = render_html_report(data);
    EXPECT_EQ(std::string::npos, page.find("<svg"));
    EXPECT_EQ(std::string::npos, page.find("<table"));
    EXPECT_EQ(4u, count_of(page, "<p>No calls in this period.</p>"));  // years, systems, months, calls
    EXPECT_NE(std::string::npos, page.find("<p>No call has a date and a time that can be read.</p>"));
    EXPECT_NE(std::string::npos, page.find("id=\"first-date\">none<"));
    EXPECT_NE(std::string::npos, page.find("</html>\n"));

    // A call without a date changes the reason given: the period now has calls, but none that can
    // be placed on a chart.
    data.undated = {1, 30, cents(7), 0, 1, 0};
    data.sums = data.undated;
    page = render_html_report(data);
    EXPECT_NE(std::string::npos, page.find("<p>No call has a date that can be read.</p>"));
}

TEST(HtmlReport, AbsurdCostsFillTheirChartShowAsTheCallListWouldAndRankFirst) {
    // A tariff of huge numbers gives costs that the call list prints with thirty digits, or "inf".
    const __int128 most = INT64_MAX;
    // The costs are changed in the months and systems alone. The first month gets the largest
    // 64-bit number of hundredths, the last an infinite double while its hundredths stay 80.
    html_report_data data = three_months();
    data.months[0].sums.cost = cents(most);
    data.months[2].sums.cost.sum = HUGE_VAL;
    // Twice the largest 64-bit number fits because `most` is an __int128; as an int64_t the
    // product would overflow.
    data.systems[0].sums.cost = cents(most * 2);
    data.systems[1].sums.cost.sum = std::nan("");
    std::string page = render_html_report(data);
    std::string cost = between(page, "<svg id=\"cost-chart\"", "</svg>");
    EXPECT_NE(std::string::npos, cost.find("<title>1991-11: " + page_money_text(cents(most), "") + "</title>"));
    EXPECT_NE(std::string::npos, cost.find("<title>1992-01: inf</title>"));
    // A bar that starts at 16 and is 170 high fills the chart from top to bottom. Both the huge
    // and the infinite month do, so a height worked out from infinity may not end up as zero or as
    // no number.
    EXPECT_EQ(2u, count_of(cost, " y=\"16\" height=\"170\"/></g>"));
    std::string by_cost = between(page, "<table id=\"systems-by-cost\"", "</table>");
    EXPECT_NE(std::string::npos, by_cost.find(">" + page_money_text(cents(most * 2), "") + "</td>"));
    // A sum that is not a number ranks above every number.
    EXPECT_LT(by_cost.find(" Isar<"), by_cost.find(" Harbour<"));
}

// ---- Whole runs ---------------------------------------------------------------------------------

const std::string two_month_log =
    "91-11-14  19:03:40  Connected with : Harbour \x84 <Lights>\r\n"
    "91-11-14  19:03:40  ++ At phone #  : 020-6241187\r\n"
    "91-11-14  19:14:27  Elapsed time online 00:10:47\r\n"
    "92-01-02  20:00:00  Connected with : Isar & Co\r\n"
    "92-01-02  20:00:00  ++ At phone #  : 089-3117420\r\n"
    "92-01-02  20:05:00  Elapsed time online 00:05:00\r\n";

// The one row covers 020- numbers all day at 0.10 for each begun minute: 10:47 online makes 11
// units and 1.10, a call of 600 minutes 60.00. Numbers in 089- find no row and stay unpriced.
const std::string tariff = "020- 00:00-23:59 1 0.10 1 0.10\r\n";

TEST(HtmlRun, WritesThePageOfThePeriodWithTheNamesInUtf8) {
    // The options name months, and the page spells them out to the first and last day. Although
    // two months are asked for, calls fall in November alone, so the charts go by day.
    auto result = run_korven({"--html=calls.html", "--from=1991-11", "--to=1991-12"},
                             {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("\nDone\n", result.out);
    EXPECT_EQ("", result.err);
    ASSERT_EQ(1u, result.files.count("calls.html"));
    const std::string& page = result.files["calls.html"];
    EXPECT_EQ(0u, page.find("<!DOCTYPE html>\r\n"));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(count_of(page, "\n"), count_of(page, "\r\n"));
    EXPECT_NE(std::string::npos, page.find("Harbour \xC3\xA4 &lt;Lights&gt;"));
    EXPECT_EQ(std::string::npos, page.find("Isar"));
    EXPECT_NE(std::string::npos, page.find("1991-11-01 to 1991-12-31"));
    EXPECT_NE(std::string::npos, page.find("id=\"total-online\">00:10:47<"));
    // One month: a bar per day of November.
    EXPECT_EQ(30u, count_of(between(page, "<svg id=\"cost-chart\"", "</svg>"), "<rect class=\"bar\""));
    EXPECT_NE(std::string::npos, page.find("<title>1991-11-14: 00:10:47</title>"));
    // 1991-11-14 was a Thursday.
    EXPECT_NE(std::string::npos, page.find("<title>Thu 19:00\xE2\x80\x93"
                                           "19:59: 1 call</title>"));
    // The footer has the dates of the whole log, beyond the period.
    EXPECT_NE(std::string::npos, page.find("whose calls run from 1991-11-14 to 1992-01-02"));
}

TEST(HtmlRun, UndatedAndUnpricedCallsAreCountedAsSuch) {
    // "\x81\x81-11-14" is no date, and in UTF-8 it is as long as an ISO date: it must not be taken for one.
    const std::string log = two_month_log +
                            "\x81\x81-11-14  21:00:00  Connected with : Undated\r\n"
                            "\x81\x81-11-14  21:05:00  Elapsed time online 00:05:00\r\n";
    // Each 0x81 becomes two bytes in UTF-8, so 2 * 2 + 6 gives 10, the length of "1991-11-14". A
    // test for a date by length after the conversion would let it through.
    auto result = run_korven({"--html=calls.html"}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(0, result.status);
    const std::string& page = result.files["calls.html"];
    EXPECT_NE(std::string::npos, page.find("id=\"total-calls\">3<"));
    EXPECT_NE(std::string::npos, page.find("id=\"first-date\">1991-11-14<"));
    EXPECT_NE(std::string::npos, page.find("id=\"last-date\">1992-01-02<"));
    EXPECT_NE(std::string::npos, page.find(">undated</th>"));
    // The call to 089- and the one without a number are unpriced; the 020- one costs 11 minutes.
    EXPECT_NE(
        std::string::npos,
        page.find(
            "id=\"total-unpriced\">2<small class=\"prefixes\">no row for their prefix, 2: no prefix (1), 089- (1)"));
    // The two unpriced calls add nothing, so the total is the cost of the 020- call alone.
    EXPECT_NE(std::string::npos, page.find("id=\"total-cost\">1.10<"));
    EXPECT_EQ(2u, count_of(between(page, "<table id=\"call-table\"", "</table>"), ">no tariff</td>"));
}

TEST(HtmlRun, TheCallTableIsWholeUpToTwoThousandCallsThenTheDearestAndLongest) {
    struct {
        int calls;
        std::vector<std::string> options;
        // Call rows are counted by their date cell over the whole page, so the two lists of 50 add
        // up to 100 even where a call stands in both.
        std::size_t rows;  // call rows on the page
        // Tells the single table from the groups by month: with --html-calls=all the page has all
        // 2001 rows but not that table.
        bool whole_table;
    } cases[] = {
        {2000, {}, 2000, true},
        {2001, {}, 100, false},
        {2001, {"--html-calls=all"}, 2001, false},
        {2001, {"--html-calls=none"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        std::vector<std::string> arguments = {"--html=calls.html"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        auto result = run_korven(arguments, {{"TELIX.USE", daily_calls_log(c.calls)}, {"KORVEN.PAY", tariff}});
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.err);
        const std::string& page = result.files["calls.html"];
        EXPECT_EQ(c.rows, count_of(page, "<td class=\"c-date\""));
        EXPECT_EQ(c.whole_table, page.find("id=\"call-table\"") != std::string::npos);
        if (c.rows == 100) {
            // The longest: 600 minutes, calls 599, 1199 and 1799 in log order; the dearest are the same.
            std::string longest = between(page, "<table id=\"longest-calls\"", "</table>");
            std::string dearest = between(page, "<table id=\"dearest-calls\"", "</table>");
            EXPECT_LT(longest.find(">020-599<"), longest.find(">020-1199<"));
            EXPECT_LT(longest.find(">020-1199<"), longest.find(">020-1799<"));
            EXPECT_LT(longest.find(">020-1799<"), longest.find(">020-598<"));
            // The lengths repeat every 600 calls, so 2001 calls hold three of 600 minutes. Calls
            // of equal length stay in log order, and 020-598 with 599 minutes comes after all
            // three.
            EXPECT_EQ(3u, count_of(longest, "Online time\">10:00:00<"));
            EXPECT_EQ(3u, count_of(dearest, ">60.00</td>"));
            EXPECT_LT(dearest.find(">020-599<"), dearest.find(">020-1199<"));
            // 50 each: the shortest kept lasts 600 - 16 minutes (3 calls of each length from 600 down).
            EXPECT_NE(std::string::npos, longest.find("Online time\">09:44:00<"));
            // Sixteen lengths from 600 down to 585 minutes take 48 rows, and two calls of 584
            // minutes, 9:44, fill the list; 9:43 must not appear.
            EXPECT_EQ(std::string::npos, longest.find("Online time\">09:43:00<"));
            EXPECT_NE(std::string::npos, page.find("The period has 2" + thin + "001 calls"));
        }
        if (c.rows == 2001) {
            // The log has 28 calls in a month, and the division rounds up: 2001 calls fill 71
            // months with 1988 and leave 13 for a 72nd.
            EXPECT_EQ(static_cast<std::size_t>((c.calls + 27) / 28), count_of(page, "<details class=\"month-calls\">"));
        }
    }
}

TEST(HtmlRun, EveryCallIsGroupedByMonthInDateOrderWhateverTheLogsOrder) {
    // Months out of order and coming back: 1992-01, 1991-11, 1992-01 again, an undated call, 1991-12.
    std::string log;
    // Five sessions make four groups, since January comes twice with November between its calls.
    // The system's name repeats the date so that the order within January can be checked below.
    for (const char* date : {"92-01-02", "91-11-14", "92-01-05", "9x-01-01", "91-12-24"}) {
        log += testing_support::one_call_session(date, std::string(" BBS ") + date);
    }
    auto result = run_korven({"--html=calls.html", "--html-calls=all"}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(0, result.status);
    const std::string& page = result.files["calls.html"];
    EXPECT_EQ(4u, count_of(page, "<details class=\"month-calls\">"));
    // Each group has to stand behind the one before it. Zero works as the first bound because the
    // page opens with its doctype, so no summary can be at the very start.
    std::size_t at = 0;
    for (const char* group : {"1991-11", "1991-12", "1992-01", "undated"}) {
        SCOPED_TRACE(group);
        std::size_t found = page.find(std::string("<summary>") + group + "</summary>");
        EXPECT_NE(std::string::npos, found);
        EXPECT_LT(at, found);
        at = found;
    }
    // Within a month, the log's order.
    ASSERT_NE(std::string::npos, page.find("BBS 92-01-05<"));
    EXPECT_LT(page.find("BBS 92-01-02<"), page.find("BBS 92-01-05<"));
}

TEST(HtmlRun, EveryCallIsStreamedOnceWhateverTheMegabytesItsRowsTake) {
    // December's first 4000 calls take more than a megabyte of rows, November's 1000 come between them
    // and December's last 2000: the rows go to the temporary file and come back in several parts.
    std::string log;
    for (int call = 0; call < 7000; ++call) {
        // The remainder runs from 10 to 27, so the day has two digits without padding and is valid
        // in both months.
        std::string date = (call >= 4000 && call < 5000 ? "91-11-" : "91-12-") + std::to_string(call % 18 + 10);
        log += date + "  10:00:00  Connected with : BBS " + std::to_string(call % 7) + "\r\n" + date +
               "  10:00:00  ++ At phone #  : 020-" + std::to_string(call) + "\r\n" + date +
               "  10:00:00  Elapsed time online 00:01:00\r\n";
    }
    auto result = run_korven({"--html=calls.html", "--html-calls=all"}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(0, result.status);
    const std::string& page = result.files["calls.html"];
    // Makes sure that the rows really are as large as the test needs; if they shrank, the order
    // below would hold without several parts being read back.
    ASSERT_GT(page.size(), 2u << 20);
    EXPECT_EQ(2u, count_of(page, "<details class=\"month-calls\">"));
    // By month in date order, in the log's order within a month.
    std::vector<int> expected(7000);
    // November comes first though the log has it second: calls 4000 to 4999, then December's 0 to
    // 3999 and 5000 to 6999 in the order they were logged.
    std::iota(expected.begin(), expected.begin() + 1000, 4000);
    std::iota(expected.begin() + 1000, expected.begin() + 5000, 0);
    std::iota(expected.begin() + 5000, expected.end(), 5000);
    std::vector<int> listed;
    // The search starts at this section because phone numbers stand in the tables of systems above
    // it as well.
    std::size_t calls_section = page.find("<section id=\"calls\"");
    for (std::size_t at = page.find(">020-", calls_section); at != std::string::npos; at = page.find(">020-", at + 1)) {
        // The number starts behind the five characters of ">020-". Eight characters are more than
        // it has, and stoi stops at the tag that follows.
        listed.push_back(std::stoi(page.substr(at + 5, 8)));
    }
    EXPECT_EQ(expected, listed);
}

TEST(HtmlRun, TheFooterNamesTheFilesRead) {
    // A path that cannot be opened: the default names are read, and the footer says so.
    auto result = run_korven({"--html=calls.html", "/Umissing.use", "--tariffs=missing.pay"},
                             {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", tariff}});
    const std::string& page = result.files["calls.html"];
    // Both names given are missing, and the footer must show the files that the figures come from,
    // not those that were asked for.
    EXPECT_NE(std::string::npos, page.find("from the usage log <span class=\"file\">TELIX.USE</span> and the tariff "
                                           "file <span class=\"file\">KORVEN.PAY</span>,"))
        << page.substr(page.find("<footer"));
    auto untariffed = run_korven({"--html=calls.html"}, {{"TELIX.USE", two_month_log}});
    EXPECT_NE(std::string::npos, untariffed.files["calls.html"].find("TELIX.USE</span> without a tariff file,"));
}

TEST(HtmlRun, TheNewOptionsRefuseWhatTheyCannotTake) {
    struct {
        std::string argument;
        std::string message;
    } cases[] = {
        {"--html-calls=some", "\nRefusing --html-calls=some: the option takes one of all|none"},
        {"--html-calls", "\n--html-calls needs a value, as in --html-calls=all"},
        {"--currency=", "\n--currency needs a value, as in --currency=TEXT"},
        {"--currency=ABCDEFGHI",
         "\nRefusing --currency=ABCDEFGHI: a currency is at most 8 bytes, without control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        auto result = run_korven({"--html=calls.html", c.argument}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
        // A bad option ends the run with 2 before a report is written, unlike the 1 of a run that
        // lost one. The value ABCDEFGHI has nine bytes, one above the limit.
        EXPECT_EQ(2, result.status);
        EXPECT_EQ(c.message, result.err);
        EXPECT_EQ(0u, result.files.count("calls.html"));
    }
    auto result =
        run_korven({"--html=calls.html", "--currency=<DM>"}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", tariff}});
    // "<DM>" is within the eight bytes and has no control character, so it is accepted as it is;
    // making it harmless in markup is left to the page.
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos, result.files["calls.html"].find("id=\"total-cost\">1.10 &lt;DM&gt;<"));
}

TEST(HtmlRun, TheUsageLogIsNeverOverwrittenAndARunWithoutThePageWritesNone) {
    auto refused = run_korven({"--html=TELIX.USE"}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(1, refused.status);  // a page that is not written is a report lost
    // The refusal costs the page alone: the log keeps its bytes, and the call list is still
    // written.
    EXPECT_EQ("\nRefusing to overwrite the usage log TELIX.USE", refused.err);
    EXPECT_EQ(two_month_log, refused.files["TELIX.USE"]);
    EXPECT_EQ(1u, refused.files.count("KORVEN.TLC"));

    auto plain = run_korven({}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    auto with_page =
        run_korven({"--html=page.html", "--html-calls=all"}, {{"TELIX.USE", two_month_log}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(plain.out, with_page.out);
    EXPECT_EQ(plain.err, with_page.err);
    // Has to come before the loop: operator[] adds an empty entry for a name that is missing,
    // which would change the count. Together the two checks show that the page is the one
    // difference between the runs.
    EXPECT_EQ(plain.files.size() + 1, with_page.files.size());
    for (const auto& [name, bytes] : plain.files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bytes, with_page.files[name]);
    }
    EXPECT_NE(std::string::npos, with_page.files["page.html"].find("Isar &amp; Co"));
}

}  // namespace
}  // namespace korven
