// --monthly and --yearly: the totals of the calls month by month and year by year, printed as tables
// after the run. With both, the month table also closes each year with its subtotal.
#include <cstdio>

#include "base/messages.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

struct month_table_state {
    bool wanted;               // --monthly was given
    bool yearly;               // --yearly was given
    totals_by_month by_month;  // the calls of the period by month
};

month_table_state month_table{};

// Every line begins with a line break; a line feed after the total ends the table.
constexpr char header_format[] = "\n%-7s %7s %12s %13s %9s %7s";
constexpr char line_format[] = "\n%-7s %7ld %12s %13s %9ld %7ld";
constexpr char end_of_table[] = "\n";
constexpr char undated_label[] = "undated";
constexpr char total_label[] = "Total";

void print_line(const char* label, const totals& sums) {
    print_out(line_format, label, sums.calls, duration_text_of(sums.online_seconds).text, money_text(sums.cost).c_str(),
              sums.downloads, sums.uploads);
}

void print_year_line(const year_totals& year) {
    char label[16];
    std::snprintf(label, sizeof label, "%04d", year.year);
    print_line(label, year.sums);
}

void print_end_of_table() {
    if (month_table.by_month.undated.calls > 0) {
        print_line(undated_label, month_table.by_month.undated);
    }
    print_line(total_label, total_of(month_table.by_month));
    print_out(end_of_table);
}

void print_month_table() {
    print_out(header_format, "Month", "Calls", "Online", "Cost", "Downloads", "Uploads");
    std::vector<year_totals> years = every_year(month_table.by_month);
    auto year = years.begin();
    for (const month_totals& month : every_month(month_table.by_month)) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
        print_line(label, month.sums);
        if (month_table.yearly && month.month == 12) {
            print_year_line(*year++);
        }
    }
    if (month_table.yearly && year != years.end()) {
        print_year_line(*year);  // the last year, its months up to the last call
    }
    print_end_of_table();
}

void print_year_table() {
    print_out(header_format, "Year", "Calls", "Online", "Cost", "Downloads", "Uploads");
    for (const year_totals& year : every_year(month_table.by_month)) {
        print_year_line(year);
    }
    print_end_of_table();
}

}  // namespace

void month_table_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            month_table.wanted = input.settings->monthly;
            month_table.yearly = input.settings->yearly;
            break;
        case report_step::take_call:
            if (month_table.wanted || month_table.yearly) {
                add_to_month(month_table.by_month, *input.call);
            }
            break;
        case report_step::close: break;
        case report_step::after_run:
            if (month_table.wanted) {
                print_month_table();
            }
            if (month_table.yearly) {
                print_year_table();
            }
            break;
        case report_step::reset: renew(month_table); break;
    }
}

}  // namespace korven
