// The HTML report's page. Charts are SVG whose horizontal positions are percentages of the chart's
// width and whose vertical ones are pixels: a chart fills any window, from a phone to a printed
// page, and its labels keep their size. The labels of a chart's values stand in an SVG of their
// own to its left, so that they never cover a bar.
#include "report/html_report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/codepage.h"
#include "report/html_style.h"

namespace korven {

namespace {

// ---- Texts ------------------------------------------------------------------------------------

constexpr char thin_space[] = "\xE2\x80\x89";
// Serves both as a cell's whole content and as the note's word in cost_html, where it goes through
// printf's %s; it must stay a C string without characters that need escaping.
constexpr char no_tariff[] = "no tariff";
constexpr char undated_word[] = "undated";  // as the terminal's tables say it
// Indexed by month - 1, so a caller must first make sure that the month is not 0, which stands for
// a whole year here.
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Monday is 0: the same index picks a row of the week grid, so the grid must be filled with Monday
// first.
constexpr const char* weekday_names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Online times from this many hours on are shown as hours and minutes, the exact text in the title.
constexpr std::int64_t long_online_hours = 100;

// Appends the text as it stands, as markup. Whatever comes from the log, the tariff file or the
// options has to be escaped before it gets here.
void add(std::string& page, std::string_view text) { page.append(text); }

// Appends the text, in UTF-8 or in code page 437, escaped. What each byte becomes is looked up, as every byte of a page
// of every call is: a reference, U+FFFD for a control character (HTML allows none), code page 437's in UTF-8, or none.
template <bool from_cp437>
void escape_runs(std::string& page, std::string_view text) {
    // One table for each of the two instantiations, built on the first call and only read
    // afterwards. An empty entry means that the byte is copied unchanged.
    static const std::array<std::string, 256> replaced = [] {
        std::array<std::string, 256> replacements;
        for (std::size_t byte = 0; byte < replacements.size(); ++byte) {
            char c = static_cast<char>(byte);
            // The order of the tests matters: a control character becomes the replacement
            // character in both encodings, and only then does a high byte count as code page 437.
            // Tab and newline fall through to the last case and are copied. In UTF-8 the bytes of
            // a longer sequence are copied one by one, which leaves the sequence whole.
            replacements[byte] = is_control_byte(c) && c != '\t' && c != '\n' ? replacement_character
                                 : from_cp437 && byte >= 0x80                 ? cp437_to_utf8({&c, 1})
                                                                              : "";
        }
        // These five get an empty entry from the loop above, so they must be set after it. With
        // both kinds of quotes among them, the escaped text can stand in an attribute's value as
        // well as between tags.
        for (auto [c, reference] :
             {std::pair{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}}) {
            replacements[static_cast<unsigned char>(c)] = reference;
        }
        return replacements;
    }();
    // Start of the bytes seen but not yet appended. Bytes that need no change are copied as one
    // run instead of singly: for "a<b", the "<" at 1 appends "a" and "&lt;" and sets run to 2, and
    // the last append adds "b".
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The cast keeps the index within 0 to 255: where char is signed, a byte from 0x80 on
        // would be a negative index.
        if (const std::string& replacement = replaced[static_cast<unsigned char>(text[at])]; !replacement.empty()) {
            page.append(text, run, at - run).append(replacement);
            run = at + 1;
        }
    }
    // The rest after the last replaced byte, or the whole text if there was none. When the last
    // byte was replaced, run equals the size, which append accepts and adds nothing for.
    page.append(text, run);
}

// A printf-formatted text of any length; the arguments are numbers and texts of our own. Formatted
// once where it fits a line's room, as nearly every text does.
template <typename... values>
std::string formatted(const char* format, values... arguments) {
    // The arguments pass through C's variable arguments, so a std::string has to be given as
    // c_str(). A temporary's c_str() is good here, as the temporary lives until the caller's full
    // expression ends.
    char line[256];
    int length = std::snprintf(line, sizeof line, format, arguments...);
    // The length leaves out the terminating null, so 255 characters still fit and 256 do not.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof line) {
        return {line, static_cast<std::size_t>(length)};
    }
    // A negative length is snprintf's report of an error and gives an empty text. Otherwise the
    // string gets the exact length found by the first call, and the second call's terminator falls
    // on the string's own.
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, arguments...);
    return text;
}

// The text with the digits of its first number grouped by thin spaces in threes, up to a full stop
// or their end ("-1 234 567.89", "12 345"); a text without a digit ("inf") as it is.
std::string grouped(std::string_view text) {
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // Anything before the first digit, such as a minus sign, is copied unchanged. Without a digit
    // both pointers reach the end, so the whole text is copied here and nothing below adds to it.
    const char* digits = std::find_if(text.begin(), text.end(), is_digit);
    const char* end = std::find_if_not(digits, text.end(), is_digit);
    std::string grouped_text(text.begin(), digits);
    for (const char* digit = digits; digit != end; ++digit) {
        // Counts from the right: a space goes before a digit when a multiple of three digits is
        // left, itself included. In "12345" that is the "3", giving "12 345"; the first test keeps
        // "123" from starting with a space.
        if (digit != digits && (end - digit) % 3 == 0) {
            grouped_text += thin_space;
        }
        grouped_text += *digit;
    }
    if (end != text.end()) {
        // What follows the whole part, such as the decimals, is not grouped; it goes through
        // shown_number instead.
        grouped_text += shown_number(std::string(end, text.end()));
    }
    return grouped_text;
}

std::string count_text(long count) { return grouped(std::to_string(count)); }

// An online time as markup: a long one as grouped hours and minutes, the exact time in its title.
std::string online_html(std::int64_t seconds) {
    // Below 360,000 seconds the usual duration text is short enough to stand alone. A negative
    // value takes this way too, so the conversion to unsigned below sees none.
    if (seconds < long_online_hours * 3600) {
        return duration_text_of(seconds).text;
    }
    auto whole = static_cast<std::uint64_t>(seconds);
    // Minutes are cut, not rounded: 363,959 seconds are 101 hours and 359 seconds, shown as "101 h
    // 05 min". The title keeps the seconds that this drops.
    return formatted("<span title=\"%s\">%s h %02" PRIu64 " min</span>", duration_text_of(seconds).text,
                     grouped(std::to_string(whole / 3600)).c_str(), whole % 3600 / 60);
}

// For text in UTF-8 that is to be joined to other markup. Escaping a result a second time would
// show its references as text.
std::string escaped(std::string_view text) {
    std::string html;
    escape_html(html, text);
    return html;
}

// The cost of a set of calls as markup: "no tariff" when none was priced, and a note of the
// unpriced ones beside the sum of the others.
std::string cost_html(const totals& sums, std::string_view currency) {
    // The test for calls keeps an empty set out: there both counts are 0 and equal, and it should
    // show a sum of zero rather than "no tariff".
    if (sums.calls > 0 && sums.unpriced_calls == sums.calls) {
        return no_tariff;
    }
    std::string html = escaped(page_money_text(sums.cost, currency));
    if (sums.unpriced_calls > 0) {
        // With 3 of 10 calls unpriced, the cell shows the sum of the other 7 and then "+ 3 no
        // tariff".
        html +=
            formatted(" <small class=\"unpriced\">+ %s %s</small>", count_text(sums.unpriced_calls).c_str(), no_tariff);
    }
    return html;
}

std::string month_name(int year, int month) { return formatted("%04d-%02d", year, month); }

std::string point_name(const html_dated_totals& point) {
    // A month of 0 marks the totals of a whole year and a day of 0 those of a whole month;
    // years_of makes its entries that way. The name's length follows: 1992, 1991-05 or 1991-05-03.
    if (point.month == 0) {
        return formatted("%04d", point.year);
    }
    return point.day == 0 ? month_name(point.year, point.month)
                          : formatted("%04d-%02d-%02d", point.year, point.month, point.day);
}

std::string currency_note(std::string_view currency) {
    // The currency is escaped here, so titles and captions that include the note are markup and
    // must not be escaped again.
    return currency.empty() ? std::string() : " (" + escaped(currency) + ")";
}

// ---- Chart scales -----------------------------------------------------------------------------

// Steps between grid lines: costs in cents (1, 2, 5 times a power of ten), times in seconds
// (whole minutes below an hour, whole hours above).
long long cost_step(long long largest) {
    long long step = 1;
    for (;;) {
        for (long long factor : {1, 2, 5}) {
            if (step * factor * 4 >= largest) {
                return step * factor;
            }
        }
        step *= 10;
    }
}

long long time_step(long long largest) {
    // Half an hour still serves up to exactly two hours, 7200 seconds; one second more goes on to
    // whole hours.
    for (long long minutes : {1, 2, 5, 10, 15, 30}) {
        if (minutes * 60 * 4 >= largest) {
            return minutes * 60;
        }
    }
    // The same 1, 2, 5 pattern as for costs, in hours: for 30,000 seconds four steps of two hours
    // reach 28,800, so the step is five hours.
    long long hours = 1;
    for (;;) {
        for (long long factor : {1, 2, 5}) {
            if (hours * factor * 3600 * 4 >= largest) {
                return hours * factor * 3600;
            }
        }
        hours *= 10;
    }
}

std::string cost_tick(long long cents, long long step) {
    // Every label is a multiple of the step, so with a step of whole units the division drops
    // nothing. Steps from 1 to 50 cents need the decimals.
    return step % 100 == 0 ? grouped(std::to_string(cents / 100)) : grouped(cents_text(cents));
}

std::string time_tick(long long seconds, long long step) {
    // The step decides the unit, not the value, so that one axis keeps one unit: with half-hour
    // steps the labels run 0, 30, 60, 90, 120 min.
    return step < 3600 ? formatted("%lld min", seconds / 60) : grouped(std::to_string(seconds / 3600)) + " h";
}

// ---- Charts -----------------------------------------------------------------------------------

constexpr int plot_top = 16;              // px above the highest grid line, for its label
// Bars and grid lines get their height from this through grid_y. The plot ends at 16 + 170 = 186
// px, which leaves 42 px of chart_height for the tick and the two lines of labels.
constexpr int plot_height = 170;          // px of the bars' full height
// Used for both the axis SVG and the chart SVG; their heights must agree for the value labels to
// stand at their grid lines.
constexpr int chart_height = 228;         // px in all, with two lines of labels below
// Fewer points than this keep the width of a sixth each and are centred.
constexpr int fewest_slots = 6;           // a short span still gets bars of a sensible width
constexpr std::size_t wide_labels = 12;   // most labels below a wide chart
// The labels for a phone are a subset of the wide chart's, as label_step is given the wide step as
// the divisor of the narrow one.
constexpr std::size_t narrow_labels = 6;  // most labels on a phone
// A value beyond this reaches the top of its chart: the scale's arithmetic never overflows.
constexpr long long largest_scale = 1'000'000'000'000'000;

// Picks the value, its text, the scale and the style class, so that cost and time share the code
// for charts and rankings.
enum class measure { cost, online };

// What a bar or a cell stands for: cents or seconds. A cost that is not finite, or beyond every
// scale, fills it.
long long value_of(const totals& sums, measure what) {
    if (what == measure::online) {
        // Not capped here, unlike a cost: add_chart limits the scale and grid_y the bar.
        return sums.online_seconds;
    }
    const money& cost = sums.cost;
    // The cents count only while they are exact and within the scale. A sum that fails any of the
    // three tests takes the largest value, so it has a full bar instead of a missing one.
    bool fills = !std::isfinite(cost.sum) || cost.cents_overflow || cost.cents > largest_scale;
    return fills ? largest_scale : static_cast<long long>(cost.cents);
}

std::string value_text(const totals& sums, measure what, std::string_view currency) {
    // The text comes from the totals and not from value_of, so the title of a capped bar still
    // gives the real sum. It is plain text: add_bar escapes it.
    return what == measure::cost ? page_money_text(sums.cost, currency)
                                 : std::string(duration_text_of(sums.online_seconds).text);
}

// One bar and, when it has one, its label below the chart.
struct chart_point {
    std::string name;  // in the bar's title: 1991-05, 1992 or 1991-05-03
    // Cents or seconds; it may be negative or beyond the scale, as grid_y clamps it when the bar
    // is drawn.
    long long value;
    std::string value_title;  // the value as the bar's title says it
    std::string label;        // the label's first line, or empty for none
    std::string label_below;  // its second line, or empty
    bool on_phones;           // the label shows on a phone too
};

// The texts go into the page without escaping, so they have to be markup already; the callers give
// literals.
struct chart_layout {
    std::string id;       // element id
    std::string title;    // its accessible name
    measure what;         // what a bar shows
    const char* stretch;  // "month", "year" or "day": what a bar stands for
    const char* table;    // the name of the table that gives the same figures
};

// The smallest step of `steps` that keeps the labels of `count` points within `most` and is a
// multiple of `multiple_of`.
int label_step(std::size_t count, std::size_t most, int multiple_of, std::initializer_list<int> steps) {
    // The divisions round up. With 20 months and at most 12 labels, 1 leaves 20 and 2 leaves 10,
    // so the step is 2. For a phone, with 2 as the divisor and at most 6 labels, 2 leaves 10, 3 is
    // no multiple of 2, and 6 leaves 4, so it is 6.
    int step = multiple_of;
    for (int candidate : steps) {
        step = candidate;
        if (candidate % multiple_of == 0 && (count + candidate - 1) / candidate <= most) {
            return candidate;
        }
    }
    // Reached when no listed step will do; it counts on from the last one. For 130 points and 12
    // labels, 10 would leave 13, so 11 is taken. It ends at the latest at a multiple that is no
    // smaller than the count, which leaves one label.
    while (step % multiple_of != 0 || (count + step - 1) / step > most) {
        ++step;
    }
    return step;
}

// Months: over two years, a label on every January (the year); a shorter span labels months,
// every January and the first one with their year below.
std::vector<chart_point> month_points(const std::vector<html_dated_totals>& months, measure what,
                                      std::string_view currency) {
    std::vector<chart_point> points;
    // Exactly 24 months still get month labels, at a step of 2.
    bool by_year = months.size() > 24;
    // When years are labelled, each label stands at a January, so it is the Januaries and not the
    // months that must fit.
    std::size_t januaries = 0;
    for (const html_dated_totals& month : months) {
        januaries += month.month == 1 ? 1 : 0;
    }
    // The month steps all divide 12, so the labels fall on the same months in every year and
    // January is always among them.
    int wide = by_year ? label_step(januaries, wide_labels, 1, {1, 2, 5, 10})
                       : label_step(months.size(), wide_labels, 1, {1, 2, 3, 6, 12});
    int narrow = by_year ? label_step(januaries, narrow_labels, wide, {1, 2, 5, 10})
                         : label_step(months.size(), narrow_labels, wide, {1, 2, 3, 6, 12});
    for (std::size_t i = 0; i < months.size(); ++i) {
        const html_dated_totals& month = months[i];
        chart_point point{
            point_name(month), value_of(month.sums, what), value_text(month.sums, what, currency), {}, {}, false};
        // The calendar year decides, not the position: with a step of 5 the labels are 1990, 1995
        // and 2000, wherever the span begins.
        if (by_year && month.month == 1 && month.year % wide == 0) {
            point.label = formatted("%04d", month.year);
            point.on_phones = month.year % narrow == 0;
        } else if (!by_year && (month.month - 1) % wide == 0) {
            point.label = month_names[month.month - 1];
            // Among the first `wide` months in a row exactly one has a label, so this test finds
            // the first labelled one. If the span begins in February with a step of 3, that is
            // April at index 2, and it gets the year that no January has given yet.
            if (month.month == 1 || i < static_cast<std::size_t>(wide)) {
                point.label_below = formatted("%04d", month.year);
            }
            // As narrow is a multiple of wide, every month that passes this test already has a
            // label.
            point.on_phones = (month.month - 1) % narrow == 0;
        }
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<chart_point> year_points(const std::vector<html_dated_totals>& years, measure what,
                                     std::string_view currency) {
    // Steps as for the Januaries in month_points, and like there the labels go by the calendar
    // year, such as every fifth.
    int wide = label_step(years.size(), wide_labels, 1, {1, 2, 5, 10});
    int narrow = label_step(years.size(), narrow_labels, wide, {1, 2, 5, 10});
    std::vector<chart_point> points;
    for (const html_dated_totals& year : years) {
        bool labelled = year.year % wide == 0;
        points.push_back({point_name(year),
                          value_of(year.sums, what),
                          value_text(year.sums, what, currency),
                          labelled ? point_name(year) : "",
                          {},
                          labelled && year.year % narrow == 0});
    }
    return points;
}

// Days: the first of the month with its name below, and every fifth day (every tenth on a phone).
std::vector<chart_point> day_points(const std::vector<html_dated_totals>& days, measure what,
                                    std::string_view currency) {
    std::vector<chart_point> points;
    for (const html_dated_totals& day : days) {
        // The first is named on its own, as it is no multiple of five; a month of 31 days gets 1,
        // 5, 10, 15, 20, 25 and 30, and a phone 1, 10, 20 and 30.
        bool labelled = day.day == 1 || day.day % 5 == 0;
        points.push_back({point_name(day), value_of(day.sums, what), value_text(day.sums, what, currency),
                          labelled ? std::to_string(day.day) : "", day.day == 1 ? month_names[day.month - 1] : "",
                          day.day == 1 || day.day % 10 == 0});
    }
    return points;
}

// Four decimals keep neighbouring bars from drifting visibly through rounding, however many there
// are.
std::string percent(double value) { return formatted("%.4f%%", value); }

int grid_y(long long value, long long top_value) {
    // SVG's y grows downwards, so 0 lies at 186 and the top value at 16. With a top of 1500, a
    // value of 500 is 170 * 500 / 1500 = 56 px high and lies at 130. The clamp holds negative and
    // oversized values within the plot; top_value must be above 0, as it divides.
    return plot_top + plot_height - static_cast<int>(plot_height * std::clamp(value, 0LL, top_value) / top_value);
}

// The value labels, right-aligned in the margin left of the chart.
void add_value_axis(std::string& page, const chart_layout& layout, int lines, long long step) {
    add(page, formatted(R"(<svg class="axis" aria-hidden="true" width="100%%" height="%d" )"
                        R"(xmlns="http://www.w3.org/2000/svg">)",
                        chart_height));
    for (int line = 0; line <= lines; ++line) {
        // Counts from 0 to lines inclusive, one label more than there are steps. The same grid_y
        // call as in add_grid_lines puts each label at its line; the 4 px added move the text's
        // baseline down so that the figures stand centred on it.
        long long value = step * line;
        add(page, formatted(R"(<text class="tick-label" x="100%%" dx="-6" text-anchor="end" y="%d">)",
                            grid_y(value, step * lines) + 4));
        add(page, layout.what == measure::cost ? cost_tick(value, step) : time_tick(value, step));
        add(page, "</text>");
    }
    add(page, "</svg>");
}

void add_grid_lines(std::string& page, int lines, long long step) {
    for (int line = 0; line <= lines; ++line) {
        // The highest line is step * lines, which is also the top value that add_chart gives the
        // bars. The three must stay the same for a bar to be read against the lines.
        int y = grid_y(step * line, step * lines);
        add(page, formatted(R"(<line class="grid" x1="0" x2="100%%" y1="%d" y2="%d"/>)", y, y));
    }
}

void add_point_label(std::string& page, const chart_point& point, double centre) {
    std::string x = percent(centre);
    int bottom = plot_top + plot_height;
    add(page,
        formatted(R"(<line class="tick" x1="%s" x2="%s" y1="%d" y2="%d"/>)", x.c_str(), x.c_str(), bottom, bottom + 4));
    // The label goes in unescaped: it is a number or a month's name made above. The class marks a
    // label that has no room on a phone.
    add(page, formatted(R"(<text class="point-label%s" text-anchor="middle" y="%d"><tspan x="%s">%s</tspan>)",
                        point.on_phones ? "" : " wide-only", bottom + 16, x.c_str(), point.label.c_str()));
    if (!point.label_below.empty()) {
        // Repeating x takes the second line back to the same centre; without it, it would go on
        // where the first one ended.
        add(page, formatted(R"(<tspan x="%s" dy="1.2em">%s</tspan>)", x.c_str(), point.label_below.c_str()));
    }
    add(page, "</text>");
}

void add_bar(std::string& page, const chart_point& point, const std::string& title, double left, double width,
             long long top_value) {
    int top = grid_y(point.value, top_value);
    std::string x = percent(left);
    std::string bar_width = percent(width);
    // The title is escaped here because a cost carries the currency, a text from outside; callers
    // pass it plain.
    add(page, "\n<g class=\"point\"><title>" + escaped(point.name + ": " + title) + "</title>");
    // The slot has the plot's full height whatever the value, so that the group with its title has
    // an area even where the bar is a pixel high or empty.
    add(page, formatted(R"(<rect class="slot" x="%s" width="%s" y="%d" height="%d"/>)", x.c_str(), bar_width.c_str(),
                        plot_top, plot_height));
    // The height is what remains down to the base line, so every bar stands on it, and a value of
    // 0 has a height of 0.
    add(page, formatted(R"(<rect class="bar" x="%s" width="%s" y="%d" height="%d"/></g>)", x.c_str(), bar_width.c_str(),
                        top, plot_top + plot_height - top));
}

void add_chart(std::string& page, const chart_layout& layout, const std::vector<chart_point>& points,
               std::string_view currency) {
    // Starts at 0, so negative values do not lower the scale; the cap keeps the step's arithmetic
    // in range. The points must not be empty, as the description below reads the first and the
    // last of them.
    long long largest = 0;
    for (const chart_point& point : points) {
        largest = std::max(largest, std::min(point.value, largest_scale));
    }
    long long step = layout.what == measure::cost ? cost_step(largest) : time_step(largest);
    // Rounds up to whole steps, so that the highest line is at or above the largest value. At
    // least one: when every value is 0, the top would otherwise be 0 and grid_y would divide by
    // it.
    int lines = static_cast<int>(std::max(1LL, (largest + step - 1) / step));
    const char* id = layout.id.c_str();
    // Markup from here on, since currency_note has escaped the currency; it is used as it is in
    // the caption and in the SVG's title.
    std::string title = layout.title + (layout.what == measure::cost ? currency_note(currency) : "");

    add(page, formatted(R"(<figure class="chart-box %s"><figcaption>%s</figcaption><div class="plot">)",
                        layout.what == measure::cost ? "cost" : "online", title.c_str()));
    add_value_axis(page, layout, lines, step);
    // The id also makes the ids of the title and the description, which name the chart to a screen
    // reader, so it must be unique in the page.
    add(page, formatted(R"(<svg id="%s" class="chart" role="img" aria-labelledby="%s-title %s-desc" width="100%%")"
                        R"( height="%d" xmlns="http://www.w3.org/2000/svg">)",
                        id, id, id, chart_height));
    add(page, formatted(R"(<title id="%s-title">%s</title>)", id, title.c_str()));
    add(page,
        formatted(R"(<desc id="%s-desc">One bar per %s from %s to %s; the table %s gives the same figures.</desc>)", id,
                  layout.stretch, points.front().name.c_str(), points.back().name.c_str(), layout.table));
    add_grid_lines(page, lines, step);
    // Three years get slots of 16.67% each, as if there were six; they take up 50%, so start is
    // 25% and the group is centred. From six points on the slots fill the whole width and start is
    // 0.
    double slot = 100.0 / static_cast<double>(std::max<std::size_t>(points.size(), fewest_slots));
    double start = (100.0 - slot * static_cast<double>(points.size())) / 2;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double left = start + slot * static_cast<double>(i);
        // The bar takes the middle 70% of its slot, which leaves 15% free on either side.
        add_bar(page, points[i], points[i].value_title, left + slot * 0.15, slot * 0.7, step * lines);
    }
    // The labels come after all the bars, as SVG paints in document order and a later bar could
    // otherwise cover them.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].label.empty()) {
            add_point_label(page, points[i], start + slot * (static_cast<double>(i) + 0.5));
        }
    }
    add(page, "\n</svg></div></figure>\n");
}

// ---- Tables -----------------------------------------------------------------------------------

enum class cell { data, row_header };

// The label names the column in the narrow layout, where a row is a card without the table's head.
void add_cell_html(std::string& page, cell kind, const char* cell_class, const char* label, std::string_view html) {
    // Appended piece by piece: a page of every call has eight cells a call.
    add(page, kind == cell::row_header ? R"(<th scope="row" class=")" : R"(<td class=")");
    add(page, cell_class);
    add(page, R"(" data-label=")");
    add(page, label);
    add(page, R"(">)");
    // The content goes in as markup. Text that may hold special characters has to come through
    // add_cell or be escaped by the caller.
    add(page, html);
    add(page, kind == cell::row_header ? "</th>" : "</td>");
}

// For plain text in UTF-8; content that is markup already, such as that of online_html and
// cost_html, has to go to add_cell_html, or its tags would show.
void add_cell(std::string& page, cell kind, const char* cell_class, const char* label, std::string_view text) {
    add_cell_html(page, kind, cell_class, label, escaped(text));
}

// A column header; a name that a narrow column may break gets its soft hyphen.
std::string column(const char* name, bool number = true) {
    // The name is markup, as it may hold a soft hyphen's reference; it must not be escaped.
    return formatted(R"(<th scope="col"%s>%s</th>)", number ? " class=\"num\"" : "", name);
}

std::string figure_columns() {
    // The order is the contract with add_total_cells, which fills these five columns: a change in
    // one needs the same change in the other.
    return column("Calls") + column("On&shy;line time") + column("Cost") + column("Down&shy;loads") +
           column("Up&shy;loads");
}

void add_total_cells(std::string& page, const totals& sums, std::string_view currency) {
    // The labels repeat the column names without the soft hyphen, because they are what a card of
    // the narrow layout shows beside each value.
    add_cell(page, cell::data, "num c-calls", "Calls", count_text(sums.calls));
    add_cell_html(page, cell::data, "num c-online", "Online time", online_html(sums.online_seconds));
    add_cell_html(page, cell::data, "num c-cost", "Cost", cost_html(sums, currency));
    add_cell(page, cell::data, "num c-down", "Downloads", count_text(sums.downloads));
    add_cell(page, cell::data, "num c-up", "Uploads", count_text(sums.uploads));
}

void add_totals_row(std::string& page, std::string_view name, const totals& sums, std::string_view currency) {
    add(page, "<tr>");
    // The name is plain text and is escaped by add_cell; it is the row's header, so a screen
    // reader can announce it with each figure.
    add_cell(page, cell::row_header, "c-when", "When", name);
    add_total_cells(page, sums, currency);
    add(page, "</tr>\n");
}

void open_table(std::string& page, const char* id, const char* table_class, std::string_view caption,
                const std::string& columns) {
    add(page, formatted(R"(<table id="%s" class="%s"><caption>)", id, table_class));
    // The caption is markup and is appended by itself: a string_view need not end in a null, so it
    // cannot go through printf's %s.
    add(page, caption);
    // Leaves the table's body open: the caller adds the rows and has to close both the body and
    // the table.
    add(page, "</caption>\n<thead><tr>" + columns + "</tr></thead>\n<tbody>\n");
}

void open_section(std::string& page, const char* id, const char* heading) {
    // Leaves the section open, so each way out of a caller has to see to its end tag. The id is
    // also the target of the links that add_head writes.
    add(page, formatted("<section id=\"%s\" aria-labelledby=\"%s-heading\"><h2 id=\"%s-heading\">%s</h2>\n", id, id, id,
                        heading));
}

// ---- Totals -----------------------------------------------------------------------------------

constexpr const char* cause_words[] = {"", "no row for their prefix",
                                       "rows for their prefix, but none for their connect time",
                                       "no usable online time (error)"};

// The count, then each cause with its count and the prefixes of most calls.
std::string unpriced_html(const html_report_data& data) {
    std::string html = count_text(data.sums.unpriced_calls);
    // Starts at 1: index 0 has no words, as it stands for no cause. The counts, the prefixes and
    // the numbers left out are all indexed by the same cause.
    for (std::size_t cause = 1; cause < std::size(cause_words); ++cause) {
        if (data.sums.unpriced_by_cause[cause] == 0) {
            continue;
        }
        html += formatted("<small class=\"prefixes\">%s, %s", cause_words[cause],
                          count_text(data.sums.unpriced_by_cause[cause]).c_str());
        // A colon before the first prefix, commas before the others, and neither when the list is
        // empty: "..., 5: 12 (3), 34 (2)".
        const char* separator = ": ";
        for (const html_prefix_count& prefix : data.unpriced_prefixes[cause]) {
            // An empty prefix would leave a count with nothing before it, so it is put into words.
            html += separator + (prefix.prefix.empty() ? "no prefix" : escaped(prefix.prefix)) +
                    formatted(" (%s)", count_text(prefix.calls).c_str());
            separator = ", ";
        }
        if (data.prefixes_left_out[cause] > 0) {
            html += formatted(", and %zu more: <code>korven --check-tariffs</code> lists them",
                              data.prefixes_left_out[cause]);
        }
        html += "</small>";
    }
    return html;
}

// What is odd in the log, with what to do about it; empty when nothing is.
std::string odd_calls_html(const html_report_data& data) {
    // The words are markup, with code elements in them, and are appended unescaped; each begins
    // with the space that parts it from its count.
    const std::pair<long, std::string> odd[] = {
        {data.sums.doubtful_times, formatted(" online times of %d hours or more taken from a hang-up or an exit: see "
                                             "those calls in the call list",
                                             doubtful_hours)},
        {data.sums.repeats, " calls that repeat an earlier call exactly: <code>--skip-repeats</code> leaves them out"},
        {data.replaced_calls,
         " calls replaced by a later connect line before they were completed: "
         "<code>--hangup-ends-call</code> completes a call at its hang-up"}};
    std::string html;
    for (const auto& [count, words] : odd) {
        html += count > 0 ? "<li>" + count_text(count) + words + "</li>" : "";
    }
    // Without an entry the result is empty rather than an empty list, so the caller can append it
    // without a test.
    return html.empty() ? html : R"(<ul id="odd-calls" class="note">)" + html + "</ul>\n";
}

void add_totals_section(std::string& page, const html_report_data& data) {
    const totals& sums = data.sums;
    // The html is appended as it is, so each entry below has to escape what it takes from the
    // data.
    struct item {
        const char* id;
        const char* term;
        std::string html;
    };
    // The page shows them in this order. The cost stands here without cost_html's note, as the
    // calls without a tariff have an entry of their own with their causes.
    const item items[] = {
        {"total-calls", "Calls", count_text(sums.calls)},
        {"total-online", "Online time", online_html(sums.online_seconds)},
        {"total-cost", "Cost", escaped(page_money_text(sums.cost, data.currency))},
        {"total-unpriced", "Calls without a tariff", unpriced_html(data)},
        {"total-downloads", "Downloads", count_text(sums.downloads)},
        {"total-uploads", "Uploads", count_text(sums.uploads)},
        {"first-date", "First call", data.first_date.empty() ? "none" : escaped(data.first_date)},
        {"last-date", "Last call", data.last_date.empty() ? "none" : escaped(data.last_date)},
    };
    open_section(page, "totals", "Totals");
    add(page, "<dl class=\"totals\">");
    for (const item& entry : items) {
        add(page, formatted("\n<div><dt>%s</dt><dd id=\"%s\">", entry.term, entry.id));
        add(page, entry.html);
        add(page, "</dd></div>");
    }
    add(page, "\n</dl>\n");
    if (sums.unpriced_calls > 0) {
        add(page,
            "<p class=\"note\">No row of the tariff file prices the calls without a tariff: every cost on this "
            "page leaves them out, and they show as \xE2\x80\x9Cno tariff\xE2\x80\x9D.</p>\n");
    }
    // The list of odd calls may be empty; the section has to be closed either way.
    add(page, odd_calls_html(data) + "</section>\n");
}

// ---- Years and months -------------------------------------------------------------------------

std::vector<html_dated_totals> years_of(const std::vector<html_dated_totals>& months) {
    std::vector<html_dated_totals> years;
    for (const html_dated_totals& month : months) {
        // Compares only with the last year added, so the months of one year must stand together,
        // or that year would appear twice. The 0 for month and day makes point_name write the year
        // alone.
        if (years.empty() || years.back().year != month.year) {
            years.push_back({month.year, 0, 0, {}});
        }
        add_totals(years.back().sums, month.sums);
    }
    return years;
}

// Closes the section too: a caller that appends it has to return without adding its own end tag.
const char no_calls[] = "<p>No calls in this period.</p></section>\n";

void add_years(std::string& page, const html_report_data& data, const std::vector<html_dated_totals>& years) {
    open_section(page, "years", "Years");
    // Undated calls alone still make a table, as they have a row here although no month holds
    // them.
    if (years.empty() && data.undated.calls == 0) {
        add(page, no_calls);
        return;
    }
    open_table(page, "year-table", "years stack", "Year by year", column("Year", false) + figure_columns());
    for (const html_dated_totals& year : years) {
        add_totals_row(page, point_name(year), year.sums, data.currency);
    }
    if (data.undated.calls > 0) {
        add_totals_row(page, undated_word, data.undated, data.currency);
    }
    add(page, "</tbody>\n<tfoot>");
    // The foot takes the sums of the whole report instead of adding up the rows above it.
    add_totals_row(page, "Total", data.sums, data.currency);
    add(page, "</tfoot></table>\n");
    // Over more than two years, the years say more than the months.
    if (years.size() > 2) {
        add(page, "<div class=\"charts\">\n");
        add_chart(page, {"year-cost-chart", "Cost per year", measure::cost, "year", "Year by year"},
                  year_points(years, measure::cost, data.currency), data.currency);
        add_chart(page, {"year-online-chart", "Online time per year", measure::online, "year", "Year by year"},
                  year_points(years, measure::online, data.currency), data.currency);
        add(page, "</div>\n");
    }
    add(page, "</section>\n");
}

void add_month_tables(std::string& page, const html_report_data& data) {
    const std::vector<html_dated_totals>& months = data.months;
    // Each round handles one year and goes on at the first month of the next. It relies on the
    // months of a year standing together, as years_of does.
    for (std::size_t first = 0; first < months.size();) {
        int year = months[first].year;
        std::size_t end = first;
        totals sum{};
        // The year's total stands in the summary, before its rows, so the months are added up
        // first and written in a second pass. The first month always matches its own year, so
        // `end` moves on and the outer loop comes to an end.
        while (end < months.size() && months[end].year == year) {
            add_totals(sum, months[end].sums);
            ++end;
        }
        // Only the last year in the list starts unfolded, which keeps a log of many years short on
        // the screen.
        bool last_year = end == months.size();
        add(page, formatted("<details class=\"year\"%s><summary>%04d: %s calls</summary>\n", last_year ? " open" : "",
                            year, count_text(sum.calls).c_str()));
        std::string id = formatted("months-%04d", year);
        open_table(page, id.c_str(), "months", formatted("The months of %04d", year),
                   column("Month", false) + figure_columns());
        for (std::size_t i = first; i < end; ++i) {
            add_totals_row(page, point_name(months[i]), months[i].sums, data.currency);
        }
        add(page, "</tbody></table></details>\n");
        first = end;
    }
}

void add_day_table(std::string& page, const html_report_data& data) {
    add(page, "<details class=\"days\"><summary>Day by day</summary>\n");
    open_table(page, "day-table", "months", "The days of the month", column("Day", false) + figure_columns());
    for (const html_dated_totals& day : data.days) {
        add_totals_row(page, point_name(day), day.sums, data.currency);
    }
    add(page, "</tbody></table></details>\n");
}

void add_months(std::string& page, const html_report_data& data) {
    open_section(page, "months", "Months");
    // No months can mean two things: no calls at all, or calls of which none has a readable date.
    // Both texts close the section, hence the return.
    if (data.months.empty()) {
        add(page, data.undated.calls > 0 ? "<p>No call has a date that can be read.</p></section>\n" : no_calls);
        return;
    }
    add(page, "<div class=\"charts\">\n");
    // Days, where they are given, take the place of months in the charts. Both branches use the
    // ids cost-chart and online-chart; as only one of them runs, the ids stay unique.
    if (!data.days.empty()) {
        add_chart(page, {"cost-chart", "Cost per day", measure::cost, "day", "Day by day"},
                  day_points(data.days, measure::cost, data.currency), data.currency);
        add_chart(page, {"online-chart", "Online time per day", measure::online, "day", "Day by day"},
                  day_points(data.days, measure::online, data.currency), data.currency);
    } else {
        add_chart(page, {"cost-chart", "Cost per month", measure::cost, "month", "of the months of each year"},
                  month_points(data.months, measure::cost, data.currency), data.currency);
        add_chart(page,
                  {"online-chart", "Online time per month", measure::online, "month", "of the months of each year"},
                  month_points(data.months, measure::online, data.currency), data.currency);
    }
    add(page, "</div>\n");
    if (!data.days.empty()) {
        add_day_table(page, data);
    }
    // Written in both cases, so the month's own totals are there even when the charts go by day.
    add_month_tables(page, data);
    if (data.undated.calls > 0) {
        add(page, formatted("<p class=\"note\">%s calls whose date cannot be read are in no month; the year table "
                            "counts them as %s.</p>\n",
                            count_text(data.undated.calls).c_str(), undated_word));
    }
    add(page, "</section>\n");
}

// ---- Systems ----------------------------------------------------------------------------------

constexpr std::size_t ranked_systems = 20;  // systems in each ranking; the rest is one row

std::string bar_cell(double share) {
    // Joined as strings and not through `formatted`, so its percent signs stand for themselves and
    // are not doubled.
    return "<td class=\"c-bar\"><svg class=\"hbar\" aria-hidden=\"true\" width=\"100%\" height=\"12\" "
           R"(xmlns="http://www.w3.org/2000/svg"><rect class="slot" width="100%" height="12"/><rect class="bar" width=")" +
           percent(share) + R"(" height="12"/></svg></td>)";
}

double share_of(long long part, long long whole) {
    // The test guards the division and the clamp, whose upper bound must not lie below 0. A part
    // of 30 in a whole of 120 gives 25; a negative part gives 0, and one above the whole 100.
    return whole > 0 ? 100.0 * static_cast<double>(std::clamp(part, 0LL, whole)) / static_cast<double>(whole) : 0;
}

void add_system_row(std::string& page, std::string_view rank, const html_system& system, bool with_phone,
                    std::string_view currency) {
    // Writes the cells only: the caller opens the row, adds the cell of the bar and closes the
    // row. with_phone must be what the table's system_columns was given, or cells and headers no
    // longer match.
    add_cell(page, cell::data, "num c-rank", "Rank", rank);
    add_cell(page, cell::row_header, "c-name", "System", system.name);
    if (with_phone) {
        add_cell(page, cell::data, "c-phone", "First number", system.first_phone);
    }
    add_total_cells(page, system.sums, currency);
}

std::string system_columns(bool with_phone) {
    // The last header is for the bar, which has no words of its own; its label is there for a
    // screen reader.
    return column("#") + column("System", false) + (with_phone ? column("First number", false) : "") +
           figure_columns() + R"(<th scope="col" class="c-bar"><span class="hidden-label">As a bar</span></th>)";
}

// The top of a ranking, each with a bar of its share of the first, and one row for all the others.
void add_ranking(std::string& page, const char* id, const char* caption, const std::vector<html_system>& ranked,
                 measure what, std::string_view currency) {
    open_table(page, id, formatted("systems stack ranking %s", what == measure::cost ? "cost" : "online").c_str(),
               caption, system_columns(false));
    // The list must be sorted by the same measure, the largest first, and must not be empty: its
    // first entry is the full width of a bar. If that is 0, share_of makes every bar empty.
    long long first = value_of(ranked.front().sums, what);
    html_system others{"all others", "", {}};
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        // Goes on through the whole list instead of stopping, because the systems past the limit
        // still have to be added to the last row.
        if (i >= ranked_systems) {
            add_totals(others.sums, ranked[i].sums);
            continue;
        }
        add(page, "<tr>");
        add_system_row(page, std::to_string(i + 1), ranked[i], false, currency);
        add(page, bar_cell(share_of(value_of(ranked[i].sums, what), first)) + "</tr>\n");
    }
    if (ranked.size() > ranked_systems) {
        // With 25 systems the row reads "all others (5 systems)". It has neither a rank nor a bar,
        // as a sum of many systems could exceed the first one's share.
        others.name =
            formatted("all others (%s systems)", count_text(static_cast<long>(ranked.size() - ranked_systems)).c_str());
        add(page, "<tr class=\"others\">");
        add_system_row(page, "", others, false, currency);
        add(page, "<td class=\"c-bar\"></td></tr>\n");
    }
    add(page, "</tbody></table>\n");
}

void add_systems(std::string& page, const html_report_data& data) {
    open_section(page, "systems", "Systems");
    // add_ranking and the full table below read the first system, so an empty list has to end
    // here.
    if (data.systems.empty()) {
        add(page, no_calls);
        return;
    }
    std::vector<html_system> by_cost = rank_by_cost(data.systems);
    // Also the order of the full table below, so it is sorted just once for both.
    std::vector<html_system> by_time = rank_by_online_time(data.systems);
    add_ranking(page, "systems-by-cost", "The dearest systems", by_cost, measure::cost, data.currency);
    add_ranking(page, "systems-by-time", "The systems of the longest online time", by_time, measure::online,
                data.currency);
    add(page, formatted("<details class=\"every-system\"><summary>Every system (%s), the longest online time "
                        "first</summary>\n",
                        count_text(static_cast<long>(by_time.size())).c_str()));
    open_table(page, "system-table", "systems stack", "Every system, the longest online time first",
               system_columns(true));
    // The list is sorted by online time, so its first entry is the largest and gives the full bar.
    long long longest = by_time.front().sums.online_seconds;
    for (std::size_t i = 0; i < by_time.size(); ++i) {
        add(page, "<tr>");
        add_system_row(page, std::to_string(i + 1), by_time[i], true, data.currency);
        add(page, bar_cell(share_of(by_time[i].sums.online_seconds, longest)) + "</tr>\n");
    }
    add(page, "</tbody></table></details></section>\n");
}

// ---- Hours of the week ------------------------------------------------------------------------

constexpr int heat_row = 20;     // px per weekday
// The height of a map is 7 * 20 + 22 = 162 px, for the axis SVG and the map alike.
constexpr int heat_labels = 22;  // px below the rows for the hours
constexpr int heat_levels = 4;   // shades of a cell with calls

std::string hour_span(int weekday, int hour) {
    // The minutes are fixed: an hour's cell runs from its first minute to its last, as in "Mon
    // 09:00–09:59".
    return formatted("%s %02d:00\xE2\x80\x93%02d:59", weekday_names[weekday], hour, hour);
}

void add_heat_map(std::string& page, const char* id, const char* title, const html_week_grid& week, bool cost,
                  std::string_view currency) {
    // The shades are relative to the largest cell of this map, so those of two maps cannot be
    // compared with each other.
    long long largest = 0;
    for (const auto& day : week) {
        for (const totals& hour : day) {
            largest = std::max(largest, cost ? value_of(hour, measure::cost) : static_cast<long long>(hour.calls));
        }
    }
    int height = 7 * heat_row + heat_labels;
    std::string caption = title + (cost ? currency_note(currency) : "");
    add(page, formatted(R"(<figure class="chart-box heat-box %s"><figcaption>%s</figcaption><div class="plot">)",
                        cost ? "cost" : "online", caption.c_str()));
    add(page, formatted(R"(<svg class="axis" aria-hidden="true" width="100%%" height="%d" )"
                        R"(xmlns="http://www.w3.org/2000/svg">)",
                        height));
    for (int day = 0; day < 7; ++day) {
        // Half a row down and 4 px more for the baseline, which centres the weekday's name on its
        // row of cells.
        add(page, formatted(R"(<text class="tick-label" x="100%%" dx="-6" text-anchor="end" y="%d">%s</text>)",
                            day * heat_row + heat_row / 2 + 4, weekday_names[day]));
    }
    add(page, "</svg>");
    add(page, formatted(R"(<svg id="%s" class="heat" role="img" aria-labelledby="%s-title %s-desc" width="100%%")"
                        R"( height="%d" xmlns="http://www.w3.org/2000/svg">)",
                        id, id, id, height));
    add(page, formatted(R"(<title id="%s-title">%s</title>)", id, caption.c_str()));
    add(page, formatted(R"(<desc id="%s-desc">One cell per weekday and hour of the connect time, the darker the )"
                        R"(more; the table The hours of the week gives the same figures.</desc>)",
                        id));
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            const totals& figures = week[day][hour];
            long long value = cost ? value_of(figures, measure::cost) : figures.calls;
            // Rounds up, so that even a single call is told apart from none. With a largest value
            // of 40, the values 1 to 10 give level 1, 11 gives (44 + 39) / 40 = 2, and 40 gives 4.
            // Cells without a value, and a map without any, stay at 0 and skip the division.
            int level = value <= 0 || largest <= 0
                            ? 0
                            : static_cast<int>(std::max(1LL, (value * heat_levels + largest - 1) / largest));
            std::string what = cost ? page_money_text(figures.cost, currency)
                                    : count_text(figures.calls) + (figures.calls == 1 ? " call" : " calls");
            // Escaped because the text may carry the currency.
            add(page, "\n<g class=\"hour\"><title>" + escaped(hour_span(day, hour) + ": " + what) + "</title>");
            // Each cell is narrowed by 0.1% on the left and right and by 1 px above and below,
            // which leaves a gap between neighbours.
            add(page, formatted(R"(<rect class="cell l%d" x="%s" width="%s" y="%d" height="%d"/></g>)", level,
                                percent(100.0 * hour / 24 + 0.1).c_str(), percent(100.0 / 24 - 0.2).c_str(),
                                day * heat_row + 1, heat_row - 2));
        }
    }
    // Every third hour gets a label and every sixth shows on a phone too; the half hour added puts
    // it at the middle of its column.
    for (int hour = 0; hour < 24; hour += 3) {
        add(page, formatted(R"(<text class="point-label%s" text-anchor="middle" x="%s" y="%d">%d</text>)",
                            hour % 6 == 0 ? "" : " wide-only", percent(100.0 * (hour + 0.5) / 24).c_str(),
                            7 * heat_row + 16, hour));
    }
    add(page, "\n</svg></div></figure>\n");
}

void add_week(std::string& page, const html_report_data& data) {
    open_section(page, "week", "Hours of the week");
    // Adds up the grid itself: a call without a readable date or time is in no cell, so this can
    // be less than the report's sums, and the difference is what the note below gives.
    totals placed{};
    for (const auto& day : data.week) {
        for (const totals& hour : day) {
            add_totals(placed, hour);
        }
    }
    if (placed.calls == 0) {
        add(page, "<p>No call has a date and a time that can be read.</p></section>\n");
        return;
    }
    // The paragraph stays open here so that the sentence on calls left out can join it; it is
    // closed below in either case.
    add(page, "<p class=\"note\">When the calls were made: the weekday and the hour of each call's connect time.");
    if (placed.calls < data.sums.calls) {
        add(page, formatted(" %s calls are in no cell: their date or time cannot be read.",
                            count_text(data.sums.calls - placed.calls).c_str()));
    }
    add(page, "</p>\n<div class=\"charts\">\n");
    add_heat_map(page, "calls-heat", "Calls by hour of the week", data.week, false, data.currency);
    add_heat_map(page, "cost-heat", "Cost by hour of the week", data.week, true, data.currency);
    add(page, "</div>\n<details class=\"week\"><summary>The hours of the week as a table</summary>\n");
    open_table(page, "week-table", "week", "The hours of the week",
               column("Hour", false) + column("Calls") + column("On&shy;line time") + column("Cost"));
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            const totals& figures = data.week[day][hour];
            add(page, "<tr>");
            add_cell(page, cell::row_header, "c-when", "Hour", hour_span(day, hour));
            add_cell(page, cell::data, "num c-calls", "Calls", count_text(figures.calls));
            add_cell_html(page, cell::data, "num c-online", "Online time", online_html(figures.online_seconds));
            add_cell_html(page, cell::data, "num c-cost", "Cost", cost_html(figures, data.currency));
            add(page, "</tr>\n");
        }
    }
    add(page, "</tbody>\n<tfoot>");
    add_totals_row(page, "Total", placed, data.currency);
    add(page, "</tfoot></table></details></section>\n");
}

// ---- Calls ------------------------------------------------------------------------------------

std::string call_columns() {
    // The order has to match the six cells that add_html_call_row writes.
    return column("Date", false) + column("Time", false) + column("Number", false) + column("System", false) +
           column("On&shy;line time") + column("Cost");
}

void add_call_table(std::string& page, const char* id, std::string_view caption, const std::vector<html_call>& calls,
                    std::string_view currency) {
    open_table(page, id, "calls stack", caption, call_columns());
    for (const html_call& call : calls) {
        add_html_call_row(page, call, currency);
    }
    add(page, "</tbody></table>\n");
}

std::string call_list_pointer(const html_report_data& data) {
    // Ends without a full stop and begins in lower case, as both callers set it into the end of a
    // sentence. It is markup, with the file's name already escaped.
    return "the call list " + escaped(data.origin.call_list_name) +
           " has every call, and <code>--csv</code> writes "
           "them for a spreadsheet";
}

void add_calls_head(std::string& page, const html_report_data& data) {
    open_section(page, "calls", "Calls");
    // Every way out of this function leaves the section open, this one too, which is why the text
    // is not no_calls: that one would close it. The tail made by render_html_page has the end tag.
    if (data.sums.calls == 0) {
        add(page, "<p>No calls in this period.</p>\n");
        return;
    }
    switch (data.listing) {
        case html_call_listing::every_call:
            add_call_table(page, "call-table", "Every call of the period, in the order of the log", data.calls,
                           data.currency);
            break;
        case html_call_listing::dearest_and_longest:
            // Ends in a semicolon on purpose: call_list_pointer completes the sentence. The two
            // sizes are those of the lists given, which may be shorter than what was asked for.
            add(page, formatted("<p class=\"note\">The period has %s calls: here are the %zu most expensive and the "
                                "%zu longest; ",
                                count_text(data.sums.calls).c_str(), data.dearest.size(), data.longest.size()));
            add(page, call_list_pointer(data) + ".</p>\n");
            add_call_table(page, "dearest-calls", "The most expensive calls, the dearest first", data.dearest,
                           data.currency);
            add_call_table(page, "longest-calls", "The longest calls, the longest first", data.longest, data.currency);
            break;
        case html_call_listing::streamed_by_month:
            // Only the note is written here. The tables follow from stream_html_calls and
            // add_html_call_row, between the page's head and its tail.
            add(page,
                "<p class=\"note\">Every call of the period, a month at a time in date order, the calls of a month in "
                "the order of the log.</p>\n");
            break;
        case html_call_listing::none:
            add(page, "<p class=\"note\">The calls are left out of this page (<code>--html-calls=none</code>); " +
                          call_list_pointer(data) + ".</p>\n");
            break;
    }
}

// ---- The page ---------------------------------------------------------------------------------

void add_head(std::string& page, const html_report_data& data) {
    add(page,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"light dark\">\n<title>KORVEN report: ");
    // The period is shown here and again under the heading, and escaped in both places.
    escape_html(page, data.period);
    add(page, "</title>\n<style>\n");
    add(page, html_style);
    add(page, "</style>\n</head>\n<body>\n<header><h1>Calls, costs and time online</h1>\n<p class=\"period\">");
    escape_html(page, data.period);
    // Each link needs its section's id: open_section sets all but the last, which is the footer's.
    // The order is that in which render_html_page adds the sections.
    add(page,
        "</p></header>\n<nav class=\"sections\" aria-label=\"Sections\"><a href=\"#totals\">Totals</a>"
        "<a href=\"#years\">Years</a><a href=\"#systems\">Systems</a><a href=\"#week\">Hours</a>"
        "<a href=\"#months\">Months</a><a href=\"#calls\">Calls</a><a href=\"#about\">About</a></nav>\n<main>\n");
}

void add_footer(std::string& page, const html_report_data& data) {
    const html_origin& origin = data.origin;
    // Closes the main element that add_head opened. The names, the version and the times are texts
    // from the report's data and are each escaped.
    add(page, "</main>\n<footer id=\"about\"><p>Written by KORVEN " + escaped(origin.version) + " on " +
                  escaped(origin.written_at) + " from the usage log <span class=\"file\">" + escaped(origin.log_name) +
                  "</span>" +
                  (origin.tariff_name.empty()
                       ? std::string(" without a tariff file")
                       : " and the tariff file <span class=\"file\">" + escaped(origin.tariff_name) + "</span>"));
    // A log without a first date has no span to name, so the sentence goes straight on to its full
    // stop.
    if (!origin.log_first_date.empty()) {
        add(page, ", whose calls run from " + escaped(origin.log_first_date) + " to " + escaped(origin.log_last_date));
    }
    add(page, ". Period asked for: " + escaped(data.period) + ".</p></footer>\n</body>\n</html>\n");
}

}  // namespace

// ---- Contract ---------------------------------------------------------------------------------

void escape_html(std::string& page, std::string_view text) { escape_runs<false>(page, text); }

std::string page_money_text(const money& sum, std::string_view currency) {
    // The result is plain text: whoever puts it into the page has to escape it, as the currency is
    // taken as given.
    std::string text = grouped(money_text(sum));
    if (!currency.empty()) {
        text += ' ';
        text += currency;
    }
    return text;
}

// While both sums are exact their cents decide; else their sums in double precision, "nan" above all.
bool costs_more(const money& first, const money& second) {
    auto exact = [](const money& sum) { return std::isfinite(sum.sum) && !sum.cents_overflow; };
    // Both have to be exact: cents that overflowed say nothing about the size of the sum, so one
    // such sum moves the comparison to the doubles.
    if (exact(first) && exact(second)) {
        return first.cents > second.cents;
    }
    // A "nan" compares as false with everything, which would make it equal to all sums and upset a
    // sort; as infinity it has a place at the top, level with an infinite sum.
    auto ordered = [](const money& sum) {
        return std::isnan(sum.sum) ? std::numeric_limits<double>::infinity() : sum.sum;
    };
    return ordered(first) > ordered(second);
}

namespace {

// Takes the list by value, so it sorts a copy of its own and the caller's order stays as it was,
// unless the caller moves it in.
std::vector<html_system> ranked_by(std::vector<html_system> systems, measure what) {
    std::sort(systems.begin(), systems.end(), [what](const html_system& a, const html_system& b) {
        // costs_more is a strict comparison, so costs are equal only when it is false both ways;
        // then the name decides.
        if (what == measure::cost && (costs_more(a.sums.cost, b.sums.cost) || costs_more(b.sums.cost, a.sums.cost))) {
            return costs_more(a.sums.cost, b.sums.cost);
        }
        if (what == measure::online && a.sums.online_seconds != b.sums.online_seconds) {
            return a.sums.online_seconds > b.sums.online_seconds;
        }
        // Without this, equal systems could come out in any order, as std::sort does not keep the
        // one they had. The names make the ranking repeatable.
        return a.name < b.name;
    });
    return systems;
}

}  // namespace

std::vector<html_system> rank_by_cost(std::vector<html_system> systems) {
    return ranked_by(std::move(systems), measure::cost);
}

std::vector<html_system> rank_by_online_time(std::vector<html_system> systems) {
    return ranked_by(std::move(systems), measure::online);
}

// Splits the page inside the Calls section: the head ends with that section open, and the tail
// begins by closing it. Calls that are streamed go between the two, and end_html_call_stream must
// run before the tail is written.
html_page render_html_page(const html_report_data& data) {
    html_page page;
    add_head(page.head, data);
    add_totals_section(page.head, data);
    // Made here from the months, so the years and the months cannot disagree.
    std::vector<html_dated_totals> years = years_of(data.months);
    add_years(page.head, data, years);
    add_systems(page.head, data);
    add_week(page.head, data);
    add_months(page.head, data);
    add_calls_head(page.head, data);
    add(page.tail, "</section>\n");
    add_footer(page.tail, data);
    return page;
}

// The whole page as one text. With the listing streamed_by_month it holds just the note on the
// calls, as nothing is written between head and tail.
std::string render_html_report(const html_report_data& data) {
    html_page page = render_html_page(data);
    return page.head + page.tail;
}

void add_html_call_row(std::string& page, const html_call& call, std::string_view currency) {
    // The markup around the six cells' contents, made once by the cells' own function and cut where each goes.
    static const std::array<std::string, 7> markup = [] {
        // Classes and labels go in pairs, in the order of call_columns; the texts below follow the
        // same order.
        const char* classes[] = {"c-date", "c-time", "c-phone", "c-name", "num c-online", "num c-cost"};
        const char* labels[] = {"Date", "Time", "Number", "System", "Online time", "Cost"};
        std::array<std::string, 7> pieces{"<tr>"};
        for (std::size_t i = 0; i < std::size(classes); ++i) {
            // The marker takes the place of a cell's content. add_cell_html passes it through,
            // whereas add_cell would escape it as a control character and it could not be found
            // again.
            add_cell_html(pieces[i], cell::data, classes[i], labels[i], "\x01");
            std::size_t content = pieces[i].find('\x01');
            // What follows the marker, the cell's end tag, begins the next piece; it has to be
            // copied before the resize cuts it off. Thus piece 1 is the end of the date's cell and
            // the start of the time's.
            pieces[i + 1] = pieces[i].substr(content + 1);
            pieces[i].resize(content);
        }
        // Six cells leave seven pieces; the last one is the final cell's end tag, to which the
        // row's is added.
        return pieces[6] += "</tr>\n", pieces;
    }();
    // Pointers, so that no text is copied for a row. The cost is not among them, as it is made
    // from the call's totals.
    const std::string* texts[] = {&call.date, &call.time, &call.phone, &call.system, &call.online};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        add(page, markup[i]);
        escape_runs<true>(page, *texts[i]);  // converted from code page 437 as it is escaped
    }
    // cost_html returns markup that is already escaped, so it is appended directly.
    page.append(markup[5]).append(cost_html(call.sums, currency)).append(markup[6]);
}

// The first seven characters of a date such as 1991-05-03 are its year and month, which head the
// group; undated calls share one group.
std::string html_call_group(const html_call& call) { return call.dated ? call.date.substr(0, 7) : undated_word; }

// Opens a group's table when one is needed and writes no rows: the caller appends those after it.
// `calls` is the number of rows that go with this call, and it is added to the running count.
// Calls of one group must come one after another, or the group gets a second table.
void stream_html_calls(std::string& out, html_call_stream& stream, std::string_view group, long calls) {
    if (!stream.open || group != stream.group) {
        // Has to come first, as the former group's table would otherwise still be open around the
        // new one.
        end_html_call_stream(out, stream);
        add(out, "<details class=\"month-calls\"><summary>" + escaped(group) + "</summary>\n");
        // Numbered by the group's first call, as counted over the whole stream: after 120 calls
        // the next table is calls-from-121. A group that comes back still gets a new id, provided
        // calls were counted in between.
        std::string id = formatted("calls-from-%ld", stream.calls + 1);
        open_table(out, id.c_str(), "calls stack", "The calls of " + escaped(group), call_columns());
        stream.group = group;
        stream.open = true;
    }
    stream.calls += calls;
}

void end_html_call_stream(std::string& out, html_call_stream& stream) {
    // Does nothing when no table is open, so it can be called after an empty stream or twice. The
    // group's name and the count stay, which keeps later ids from starting at 1 again.
    if (stream.open) {
        add(out, "</tbody></table></details>\n");
        stream.open = false;
    }
}

}  // namespace korven
