// The HTML report's page. Charts are SVG whose horizontal positions are percentages of the chart's
// width and whose vertical ones are pixels: a chart fills any window, from a phone to a printed
// page, and its labels keep their size.
#include "report/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "report/html_style.h"

namespace korven {

namespace {

// ---- Texts ------------------------------------------------------------------------------------

constexpr char replacement_character[] = "\xEF\xBF\xBD";
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void add(std::string& page, std::string_view text) { page.append(text); }

// A printf-formatted text of any length; the arguments are numbers and texts of our own.
template <typename... values>
std::string formatted(const char* format, values... arguments) {
    int length = std::snprintf(nullptr, 0, format, arguments...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, arguments...);
    return text;
}

std::string count_text(long count) { return formatted("%ld", count); }

std::string month_text(const html_month& month) { return formatted("%04d-%02d", month.year, month.month); }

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
    for (long long minutes : {1, 2, 5, 10, 15, 30}) {
        if (minutes * 60 * 4 >= largest) {
            return minutes * 60;
        }
    }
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
    return step % 100 == 0 ? formatted("%lld", cents / 100) : cents_text(cents);
}

std::string time_tick(long long seconds, long long step) {
    return step < 3600 ? formatted("%lld min", seconds / 60) : formatted("%lld h", seconds / 3600);
}

// ---- Charts -----------------------------------------------------------------------------------

constexpr int plot_top = 16;              // px above the highest grid line, for its label
constexpr int plot_height = 170;          // px of the bars' full height
constexpr int chart_height = 228;         // px in all, with two lines of month labels below
constexpr int fewest_slots = 6;           // a short span still gets bars of a sensible width
constexpr std::size_t wide_labels = 16;   // most month labels on a wide chart
constexpr std::size_t narrow_labels = 6;  // most month labels on a phone
// A month beyond this reaches the top of its chart: the scale's arithmetic never overflows.
constexpr long long largest_scale = 1'000'000'000'000'000;

struct chart {
    const char* id;                                  // element id
    const char* title;                               // its accessible name
    const char* measure;                             // what a bar shows, for the description
    long long (*value)(const html_month&);           // the value of a month
    std::string (*value_text)(const html_month&);    // the value as a bar's title says it
    long long (*step)(long long);                    // grid step for the largest value
    std::string (*tick_text)(long long, long long);  // a grid line's label
};

// A cost that is not finite, or beyond every scale, fills its bar.
long long month_cost(const html_month& month) {
    const money& cost = month.sums.cost;
    bool fills = !std::isfinite(cost.sum) || cost.cents_overflow || cost.cents > largest_scale;
    return fills ? largest_scale : static_cast<long long>(cost.cents);
}
long long month_online(const html_month& month) { return month.sums.online_seconds; }
std::string cost_value_text(const html_month& month) { return money_text(month.sums.cost); }
std::string online_value_text(const html_month& month) { return duration_text_of(month.sums.online_seconds); }

constexpr chart cost_chart = {"cost-chart", "Cost per month", "the cost of the calls", month_cost, cost_value_text,
                              cost_step,    cost_tick};
constexpr chart online_chart = {
    "online-chart", "Online time per month", "the online time", month_online, online_value_text, time_step, time_tick};

// Every `step`-th month is labelled: the smallest step of whole quarters, halves or years that is
// a multiple of `multiple_of` and keeps the labels within `most`.
int label_step(std::size_t months, std::size_t most, int multiple_of) {
    int step = 1;
    for (int next : {2, 3, 4, 6, 12}) {
        if (step % multiple_of == 0 && (months + step - 1) / step <= most) {
            return step;
        }
        step = next;
    }
    while (step % multiple_of != 0 || (months + step - 1) / step > most) {
        step += 12;
    }
    return step;
}

std::string percent(double value) { return formatted("%.4f%%", value); }

int grid_y(long long value, long long top_value) {
    return plot_top + plot_height - static_cast<int>(plot_height * std::clamp(value, 0LL, top_value) / top_value);
}

void add_grid_lines(std::string& page, int lines, long long step) {
    for (int line = 0; line <= lines; ++line) {
        int y = grid_y(step * line, step * lines);
        add(page, formatted(R"(<line class="grid" x1="0" x2="100%%" y1="%d" y2="%d"/>)", y, y));
    }
}

// The labels come after the bars, so that they stand on top of them.
void add_grid_labels(std::string& page, const chart& bars, int lines, long long step) {
    for (int line = 0; line <= lines; ++line) {
        add(page, formatted("\n<text class=\"tick-label\" x=\"2\" y=\"%d\">", grid_y(step * line, step * lines) - 4));
        add(page, bars.tick_text(step * line, step));
        add(page, "</text>");
    }
}

void add_month_label(std::string& page, const html_month& month, double centre, bool narrow_too) {
    std::string x = percent(centre);
    add(page, formatted(R"(<text class="month-label%s" text-anchor="middle" y="%d">)", narrow_too ? "" : " wide-only",
                        plot_top + plot_height + 16));
    add(page, formatted(R"(<tspan x="%s">%s</tspan><tspan x="%s" dy="1.2em">%04d</tspan></text>)", x.c_str(),
                        month_names[(month.month - 1) % 12], x.c_str(), month.year));
}

void add_bar(std::string& page, const chart& bars, const html_month& month, double left, double width,
             long long top_value) {
    long long value = bars.value(month);
    int top = grid_y(value, top_value);
    std::string x = percent(left);
    std::string bar_width = percent(width);
    add(page, "\n<g class=\"month\"><title>" + month_text(month) + ": " + bars.value_text(month) + "</title>");
    add(page, formatted(R"(<rect class="slot" x="%s" width="%s" y="%d" height="%d"/>)", x.c_str(), bar_width.c_str(),
                        plot_top, plot_height));
    add(page, formatted(R"(<rect class="bar" x="%s" width="%s" y="%d" height="%d"/></g>)", x.c_str(), bar_width.c_str(),
                        top, plot_top + plot_height - top));
}

void add_chart(std::string& page, const chart& bars, const std::vector<html_month>& months) {
    long long largest = 0;
    for (const html_month& month : months) {
        largest = std::max(largest, std::min(bars.value(month), largest_scale));
    }
    long long step = bars.step(largest);
    int lines = static_cast<int>(std::max(1LL, (largest + step - 1) / step));
    const char* id = bars.id;

    add(page, formatted(R"(<figure class="chart-box"><figcaption id="%s-caption">%s</figcaption>)", id, bars.title));
    add(page, formatted(R"(<svg id="%s" class="chart" role="img" aria-labelledby="%s-title %s-desc" width="100%%")"
                        R"( height="%d" xmlns="http://www.w3.org/2000/svg">)",
                        id, id, id, chart_height));
    add(page, formatted(R"(<title id="%s-title">%s</title>)", id, bars.title));
    add(page, formatted(R"(<desc id="%s-desc">One bar per month for %s from %s to %s; the table Month by month)"
                        R"( gives the same figures.</desc>)",
                        id, bars.measure, month_text(months.front()).c_str(), month_text(months.back()).c_str()));
    add_grid_lines(page, lines, step);

    double slot = 100.0 / static_cast<double>(std::max<std::size_t>(months.size(), fewest_slots));
    double start = (100.0 - slot * static_cast<double>(months.size())) / 2;
    int wide_step = label_step(months.size(), wide_labels, 1);
    int narrow_step = label_step(months.size(), narrow_labels, wide_step);
    for (std::size_t i = 0; i < months.size(); ++i) {
        double left = start + slot * static_cast<double>(i);
        add_bar(page, bars, months[i], left + slot * 0.15, slot * 0.7, step * lines);
        if (i % wide_step == 0) {
            add_month_label(page, months[i], left + slot / 2, i % narrow_step == 0);
        }
    }
    add_grid_labels(page, bars, lines, step);
    add(page, "\n</svg></figure>\n");
}

// ---- Sections ---------------------------------------------------------------------------------

enum class cell { data, row_header };

// The label names the column in the narrow layout, where a row is a card without the table's head.
void add_cell(std::string& page, cell kind, const char* cell_class, const char* label, std::string_view text) {
    const char* open = kind == cell::row_header ? R"(<th scope="row")" : "<td";
    add(page, formatted(R"(%s class="%s" data-label="%s">)", open, cell_class, label));
    escape_html(page, text);
    add(page, kind == cell::row_header ? "</th>" : "</td>");
}

void add_totals(std::string& page, const html_totals& totals) {
    struct item {
        const char* id;
        const char* term;
        std::string value;
    };
    const item items[] = {
        {"total-calls", "Calls", count_text(totals.sums.calls)},
        {"total-online", "Online time", duration_text_of(totals.sums.online_seconds)},
        {"total-cost", "Cost", money_text(totals.sums.cost)},
        {"total-downloads", "Downloads", count_text(totals.sums.downloads)},
        {"total-uploads", "Uploads", count_text(totals.sums.uploads)},
        {"first-date", "First call", totals.first_date.empty() ? "none" : totals.first_date},
        {"last-date", "Last call", totals.last_date.empty() ? "none" : totals.last_date},
    };
    add(page,
        "<section aria-labelledby=\"totals-heading\"><h2 id=\"totals-heading\">Totals</h2>\n<dl class=\"totals\">");
    for (const item& entry : items) {
        add(page, formatted("\n<div><dt>%s</dt><dd id=\"%s\">", entry.term, entry.id));
        escape_html(page, entry.value);
        add(page, "</dd></div>");
    }
    add(page, "\n</dl></section>\n");
}

void add_month_row(std::string& page, std::string_view month, const totals& sums) {
    add(page, "<tr>");
    add_cell(page, cell::row_header, "c-month", "Month", month);
    add_cell(page, cell::data, "num c-calls", "Calls", count_text(sums.calls));
    add_cell(page, cell::data, "num c-online", "Online time", duration_text_of(sums.online_seconds));
    add_cell(page, cell::data, "num c-cost", "Cost", money_text(sums.cost));
    add_cell(page, cell::data, "num c-down", "Downloads", count_text(sums.downloads));
    add_cell(page, cell::data, "num c-up", "Uploads", count_text(sums.uploads));
    add(page, "</tr>\n");
}

void add_months(std::string& page, const html_report_data& data) {
    add(page, "<section aria-labelledby=\"months-heading\"><h2 id=\"months-heading\">Month by month</h2>\n");
    if (data.months.empty()) {
        add(page, data.undated.sums.calls > 0 ? "<p>No call has a date that can be read.</p></section>\n"
                                              : "<p>No calls in this period.</p></section>\n");
        return;
    }
    add(page, "<div class=\"charts\">\n");
    add_chart(page, cost_chart, data.months);
    add_chart(page, online_chart, data.months);
    add(page, "</div>\n<table id=\"month-table\" class=\"months\"><caption>Month by month</caption>\n");
    add(page,
        "<thead><tr><th scope=\"col\">Month</th><th scope=\"col\" class=\"num\">Calls</th>"
        "<th scope=\"col\" class=\"num\">On&shy;line time</th><th scope=\"col\" class=\"num\">Cost</th>"
        "<th scope=\"col\" class=\"num\">Down&shy;loads</th><th scope=\"col\" class=\"num\">Up&shy;loads</th>"
        "</tr></thead>\n<tbody>\n");
    for (const html_month& month : data.months) {
        add_month_row(page, month_text(month), month.sums);
    }
    const html_month& undated = data.undated;
    if (undated.sums.calls > 0) {
        add_month_row(page, "no date", undated.sums);
    }
    add(page, "</tbody>\n<tfoot>");
    add_month_row(page, "Total", data.totals.sums);
    add(page, "</tfoot></table></section>\n");
}

void add_system_row(std::string& page, std::size_t rank, const html_system& system, std::int64_t longest) {
    const totals& sums = system.sums;
    double share = longest > 0 ? 100.0 * static_cast<double>(sums.online_seconds) / static_cast<double>(longest) : 0;
    add(page, "<tr>");
    add_cell(page, cell::data, "num c-rank", "Rank", std::to_string(rank));
    add_cell(page, cell::row_header, "c-name", "System", system.name);
    add_cell(page, cell::data, "c-phone", "First number", system.first_phone);
    add_cell(page, cell::data, "num c-calls", "Calls", count_text(sums.calls));
    add_cell(page, cell::data, "num c-online", "Online time", duration_text_of(sums.online_seconds));
    add_cell(page, cell::data, "num c-cost", "Cost", money_text(sums.cost));
    add_cell(page, cell::data, "num c-down", "Downloads", count_text(sums.downloads));
    add_cell(page, cell::data, "num c-up", "Uploads", count_text(sums.uploads));
    add(page,
        "<td class=\"c-bar\"><svg class=\"hbar\" aria-hidden=\"true\" width=\"100%\" height=\"12\" "
        "xmlns=\"http://www.w3.org/2000/svg\"><rect class=\"slot\" width=\"100%\" height=\"12\"/>"
        "<rect class=\"bar\" width=\"" +
            percent(share) + "\" height=\"12\"/></svg></td></tr>\n");
}

void add_systems(std::string& page, const std::vector<html_system>& systems) {
    add(page, "<section aria-labelledby=\"systems-heading\"><h2 id=\"systems-heading\">Systems by online time</h2>\n");
    if (systems.empty()) {
        add(page, "<p>No calls in this period.</p></section>\n");
        return;
    }
    add(page,
        "<table id=\"system-table\" class=\"systems stack\"><caption>Systems, the longest online time "
        "first</caption>\n<thead><tr><th scope=\"col\" class=\"num\">#</th><th scope=\"col\">System</th>"
        "<th scope=\"col\">First number</th><th scope=\"col\" class=\"num\">Calls</th>"
        "<th scope=\"col\" class=\"num\">On&shy;line time</th><th scope=\"col\" class=\"num\">Cost</th>"
        "<th scope=\"col\" class=\"num\">Down&shy;loads</th><th scope=\"col\" class=\"num\">Up&shy;loads</th>"
        "<th scope=\"col\"><span class=\"hidden-label\">Online time as a bar</span></th></tr></thead>\n<tbody>\n");
    std::int64_t longest = systems.front().sums.online_seconds;
    for (std::size_t i = 0; i < systems.size(); ++i) {
        add_system_row(page, i + 1, systems[i], longest);
    }
    add(page, "</tbody></table></section>\n");
}

void add_calls(std::string& page, const std::vector<html_call>& calls) {
    add(page, "<section aria-labelledby=\"calls-heading\"><h2 id=\"calls-heading\">Calls</h2>\n");
    if (calls.empty()) {
        add(page, "<p>No calls in this period.</p></section>\n");
        return;
    }
    add(page,
        "<table id=\"call-table\" class=\"calls stack\"><caption>Every call of the period, in the order of the "
        "log</caption>\n<thead><tr><th scope=\"col\">Date</th><th scope=\"col\">Time</th>"
        "<th scope=\"col\">Number</th><th scope=\"col\">System</th><th scope=\"col\" class=\"num\">On&shy;line "
        "time</th><th scope=\"col\" class=\"num\">Cost</th></tr></thead>\n<tbody>\n");
    for (const html_call& call : calls) {
        add(page, "<tr>");
        add_cell(page, cell::data, "c-date", "Date", call.date);
        add_cell(page, cell::data, "c-time", "Time", call.time);
        add_cell(page, cell::data, "c-phone", "Number", call.phone);
        add_cell(page, cell::data, "c-name", "System", call.system);
        add_cell(page, cell::data, "num c-online", "Online time", call.online);
        add_cell(page, cell::data, "num c-cost", "Cost", money_text(call.sums.cost));
        add(page, "</tr>\n");
    }
    add(page, "</tbody></table></section>\n");
}

}  // namespace

// ---- Contract ---------------------------------------------------------------------------------

void escape_html(std::string& page, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': page += "&amp;"; break;
            case '<': page += "&lt;"; break;
            case '>': page += "&gt;"; break;
            case '"': page += "&quot;"; break;
            case '\'': page += "&#39;"; break;
            case '\t':
            case '\n': page += c; break;
            default:
                // Control characters are not allowed in an HTML text; they would also be invisible.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    page += replacement_character;
                } else {
                    page += c;
                }
        }
    }
}

std::vector<html_system> rank_systems(const std::vector<html_call>& calls) {
    std::map<std::string, html_system> by_name;
    for (const html_call& call : calls) {
        auto [entry, is_new] = by_name.try_emplace(call.system, html_system{call.system, call.phone, {}});
        add_totals(entry->second.sums, call.sums);
    }
    std::vector<html_system> ranked;
    ranked.reserve(by_name.size());
    for (auto& entry : by_name) {
        ranked.push_back(std::move(entry.second));
    }
    // The map gave name order; a stable sort keeps it among systems of equal time.
    std::stable_sort(ranked.begin(), ranked.end(), [](const html_system& a, const html_system& b) {
        return a.sums.online_seconds > b.sums.online_seconds;
    });
    return ranked;
}

std::string render_html_report(const html_report_data& data) {
    std::string page;
    add(page,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"light dark\">\n<title>KORVEN report: ");
    escape_html(page, data.period);
    add(page, "</title>\n<style>\n");
    add(page, html_style);
    add(page, "</style>\n</head>\n<body>\n<header><h1>Calls, costs and time online</h1>\n<p class=\"period\">");
    escape_html(page, data.period);
    add(page, "</p></header>\n<main>\n");
    add_totals(page, data.totals);
    add_months(page, data);
    add_systems(page, data.systems);
    add_calls(page, data.calls);
    add(page, "</main>\n<footer><p>Written by KORVEN from the usage log.</p></footer>\n</body>\n</html>\n");
    return page;
}

}  // namespace korven
