// --daily, --weekly and --hours: the totals of the calls day by day, week by week (each week by its
// Monday), and by weekday and hour of their connection, printed as tables after the run.
#include <string>
#include <vector>

#include "base/messages.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

struct views_state {
    bool daily;               // --daily was given
    bool weekly;              // --weekly was given
    bool hours;               // --hours was given
    totals_by_day by_day;     // the calls by day and week
    totals_by_hour by_hour;   // the calls by weekday and hour
};

views_state views{};

// The month table's columns, the label wide enough for a day; every line begins with a line break.
constexpr char header_format[] = "\n%-10s %7s %12s %13s %9s %7s";
constexpr char line_format[] = "\n%-10s %7ld %12s %13s %9ld %7ld";
constexpr char hour_header_format[] = "\n%-6s";
constexpr char hour_cell_format[] = " %10s";
constexpr char end_of_table[] = "\n";

void print_table(const char* first_column, const std::vector<table_line>& lines) {
    print_out(header_format, first_column, "Calls", "Online", "Cost", "Downloads", "Uploads");
    for (const table_line& line : lines) {
        const totals& sums = line.sums;
        print_out(line_format, line.label.c_str(), sums.calls, duration_text_of(sums.online_seconds).c_str(),
                  money_text(sums.cost).c_str(), sums.downloads, sums.uploads);
    }
    print_out(end_of_table);
}

// A cell's figure: the calls, or the online time.
std::string figure(const totals& sums, bool online) {
    return online ? duration_text_of(sums.online_seconds) : std::to_string(sums.calls);
}

// The hours down, the weekdays across, each row and column with its total; the calls that cannot be
// placed (no date or connect time) on a line of their own, so that the total is every call's.
void print_hour_table(const char* title, bool online) {
    print_out(hour_header_format, title);
    for (const char* day : weekday_names) {
        print_out(hour_cell_format, day);
    }
    print_out(hour_cell_format, "Total");
    totals by_weekday[7]{};
    totals all = views.by_hour.unplaced;
    for (int hour = 0; hour < 24; ++hour) {
        totals by_hour{};
        print_out("\n%02d    ", hour);
        for (int day = 0; day < 7; ++day) {
            const totals& cell = views.by_hour.cells[day][hour];
            print_out(hour_cell_format, figure(cell, online).c_str());
            add_totals(by_hour, cell);
            add_totals(by_weekday[day], cell);
            add_totals(all, cell);
        }
        print_out(hour_cell_format, figure(by_hour, online).c_str());
    }
    print_out(hour_header_format, "Total");
    for (const totals& day : by_weekday) {
        print_out(hour_cell_format, figure(day, online).c_str());
    }
    print_out(hour_cell_format, figure(all, online).c_str());
    if (views.by_hour.unplaced.calls > 0) {
        print_out("\nundated, or no connect time: %s", figure(views.by_hour.unplaced, online).c_str());
    }
    print_out(end_of_table);
}

}  // namespace

void views_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            views.daily = input.settings->daily;
            views.weekly = input.settings->weekly;
            views.hours = input.settings->hours;
            break;
        case report_step::take_call:
            if (views.daily || views.weekly) {
                add_to_day(views.by_day, *input.call);
            }
            if (views.hours) {
                add_to_hour(views.by_hour, *input.call);
            }
            break;
        case report_step::close: break;
        case report_step::after_run:
            if (views.daily) {
                print_table("Day", day_lines(views.by_day.days, views.by_day.undated));
            }
            if (views.weekly) {
                print_table("Week of", day_lines(views.by_day.weeks, views.by_day.undated));
            }
            if (views.hours) {
                print_hour_table("Calls", false);
                print_hour_table("Online", true);
            }
            break;
        case report_step::reset: renew(views); break;
    }
}

}  // namespace korven
