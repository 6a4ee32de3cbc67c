// --daily, --weekly (each week by its Monday) and --hours (by weekday and connect hour) after the run;
// --tables=FILE, the tables asked for with the terminal's figures, as CSV rows or one JSON document.
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/messages.h"
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/system_sums.h"
#include "report/totals.h"

namespace korven {

namespace {

constexpr const char* weekday_names[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct table_line {
    std::string label;  // a line of a table: the month, year, day, Monday or weekday and hour, "undated", "Total"
    totals sums;        // its calls
};

// The lines of the undated calls, when any, and of the total of every line before.
void end_lines(std::vector<table_line>& lines, const totals& undated) {
    totals sum = undated;
    for (const table_line& line : lines) {
        add_totals(sum, line.sums);
    }
    if (undated.calls > 0) {
        lines.push_back({"undated", undated});
    }
    lines.push_back({"Total", sum});
}

std::vector<table_line> month_lines(const totals_by_month& by_month, bool years) {
    std::vector<table_line> lines;
    for (const month_totals& month : every_month(by_month)) {
        char label[16];
        std::snprintf(label, sizeof label, years ? "%04d" : "%04d-%02d", month.year, month.month);
        if (lines.empty() || lines.back().label != label) {
            lines.push_back({label, {}});
        }
        add_totals(lines.back().sums, month.sums);
    }
    end_lines(lines, by_month.undated);
    return lines;
}

std::vector<table_line> day_lines(const std::map<calendar_date, totals>& days, const totals& undated) {
    std::vector<table_line> lines;
    lines.reserve(days.size() + 2);
    for (const auto& [date, sums] : days) {
        lines.push_back({iso_date(date), sums});
    }
    end_lines(lines, undated);
    return lines;
}

std::vector<table_line> hour_lines(const totals (&cells)[7][24], const totals& unplaced) {
    std::vector<table_line> lines;
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            char label[16];
            std::snprintf(label, sizeof label, "%s %02d", weekday_names[day], hour);
            lines.push_back({label, cells[day][hour]});
        }
    }
    end_lines(lines, unplaced);
    return lines;
}

const run_settings none_asked{};  // before the reports are opened

struct views_state {
    const run_settings* asked = nullptr;    // the tables asked for, none before the reports are opened
    bool json;                              // the file of --tables ends in ".json"
    csv_style style;                        // the dialect of its CSV rows
    text_writer file;                       // --tables, open while the log is read
    totals_by_month by_month;               // the calls by month
    std::map<calendar_date, totals> days;   // the days that hold a call
    std::map<calendar_date, totals> weeks;  // the weeks that hold a call, by their Monday
    totals undated;                         // the calls whose date cannot be read
    totals cells[7][24];                    // by weekday (Monday 0) and connect hour
    totals unplaced;                        // the calls whose date or connect time cannot be read
};

views_state views{};  // all zero but its writer, which is made by code: it takes no room in the program file

const run_settings& asked() { return views.asked != nullptr ? *views.asked : none_asked; }

void add_to_views(const completed_call& call) {
    add_to_month(views.by_month, call);
    int hour = (call.time[0] - '0') * 10 + (call.time[1] - '0');  // of the connect time, HH:MM:SS
    bool placed = call.date_known && std::strspn(call.time, "0123456789") >= 2 && hour < 24;
    add_call(placed ? views.cells[weekday_of(call.date)][hour] : views.unplaced, call);
    if (!call.date_known) {
        add_call(views.undated, call);
        return;
    }
    add_call(views.days[call.date], call);
    using namespace std::chrono;  // a week by its Monday
    year_month_day monday{sys_days{year{call.date.year} / call.date.month / call.date.day} -
                          days{weekday_of(call.date)}};
    add_call(views.weeks[{int{monday.year()}, static_cast<int>(unsigned{monday.month()}),
                          static_cast<int>(unsigned{monday.day()})}],
             call);
}

// The month table's columns, the label wide enough for a day; every line begins with a line break.
constexpr char header_format[] = "\n%-10s %7s %12s %13s %9s %7s";
constexpr char line_format[] = "\n%-10s %7ld %12s %13s %9ld %7ld";
constexpr char columns[] = "table,period,calls,online seconds,online,cost,downloads,uploads";

void print_table(const char* first_column, const std::vector<table_line>& lines) {
    print_out(header_format, first_column, "Calls", "Online", "Cost", "Downloads", "Uploads");
    for (const auto& [label, sums] : lines) {
        print_out(line_format, label.c_str(), sums.calls, duration_text_of(sums.online_seconds).text,
                  money_text(sums.cost).c_str(), sums.downloads, sums.uploads);
    }
    print_out("\n");
}

// Hours down, weekdays across, with totals; the calls no cell takes (no date or time) in the total and a line.
void print_hour_table(const char* title, bool online) {
    totals grid[25][8]{};
    grid[24][7] = views.unplaced;
    for (int hour = 0; hour < 24; ++hour) {
        for (int day = 0; day < 7; ++day) {
            for (totals* sum : {&grid[hour][day], &grid[hour][7], &grid[24][day], &grid[24][7]}) {
                add_totals(*sum, views.cells[day][hour]);
            }
        }
    }
    auto figure = [online](const totals& sums) {
        return online ? std::string(duration_text_of(sums.online_seconds).text) : std::to_string(sums.calls);
    };
    print_out("\n%-6s %10s %10s %10s %10s %10s %10s %10s %10s", title, "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun",
              "Total");
    for (int hour = 0; hour <= 24; ++hour) {
        print_out(hour < 24 ? "\n%02d    " : "\nTotal ", hour);
        for (const totals& cell : grid[hour]) {
            print_out(" %10s", figure(cell).c_str());
        }
    }
    if (views.unplaced.calls > 0) {
        print_out("\nundated, or no connect time: %s", figure(views.unplaced).c_str());
    }
    print_out("\n");
}

// One table into the file: CSV rows, or a member of the JSON document (a cost not finite is null).
void write_table(const char* table, const std::vector<table_line>& lines, bool first) {
    constexpr const char* keys[] = {"period", "calls", "online_seconds", "online", "cost", "downloads", "uploads"};
    std::string out = views.json ? std::string(first ? "{" : ",").append("\n\"").append(table).append(R"(":[)") : "";
    for (const auto& [label, sums] : lines) {
        std::string cost = money_text(sums.cost);
        cost = !views.json ? csv_number(cost, views.style) : std::isfinite(money_value(sums.cost)) ? cost : "null";
        const std::string fields[] = {label,
                                      std::to_string(sums.calls),
                                      std::to_string(sums.online_seconds),
                                      duration_text_of(sums.online_seconds).text,
                                      cost,
                                      std::to_string(sums.downloads),
                                      std::to_string(sums.uploads)};
        out += !views.json ? table : &label == &lines.front().label ? "\n{" : ",\n{";
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            const char* quote = views.json && (i == 0 || i == 3) ? "\"" : "";  // the period and the online time
            out.append(!views.json ? std::string(1, views.style.separator) : i > 0 ? "," : "");
            out.append(views.json ? "\"" : "").append(views.json ? keys[i] : "").append(views.json ? "\":" : "");
            out.append(quote).append(fields[i]).append(quote);
        }
        out += views.json ? "}" : "\n";
    }
    out += views.json ? "]" : "";
    write_text(views.file, out.data(), out.size());
}

void write_tables() {
    const run_settings& tables = asked();
    bool first = true;
    for (auto [wanted, name, lines] : {
             std::tuple(tables.monthly, "month", month_lines(views.by_month, false)),
             std::tuple(tables.yearly, "year", month_lines(views.by_month, true)),
             std::tuple(tables.daily, "day", day_lines(views.days, views.undated)),
             std::tuple(tables.weekly, "week", day_lines(views.weeks, views.undated)),
             std::tuple(tables.hours, "hour", hour_lines(views.cells, views.unplaced)),
         }) {
        if (wanted) {
            write_table(name, lines, std::exchange(first, false));
        }
    }
    write_text(views.file, "\n}\n", views.json ? 3 : 0);
}

void open_views(const run_settings& settings) {
    views.asked = &settings;
    if (settings.tables_path != nullptr && !settings.no_write) {
        views.json = std::string_view(settings.tables_path).ends_with(".json");
        views.style = style_of(settings.dialect == csv_dialect::unnamed ? csv_dialect::rfc4180 : settings.dialect);
        if (views.json) {
            open_export_for_writing(views.file, settings.tables_path, costs_shown);
        } else {
            open_csv_export(views.file, settings.tables_path, views.style, columns, costs_shown);
        }
    }
}

}  // namespace

void views_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open: open_views(*input.settings); break;
        case report_step::take_call:
            if (is_open(views.file) || asked().daily || asked().weekly || asked().hours) {
                add_to_views(*input.call);
            }
            break;
        case report_step::close:
            if (is_open(views.file)) {
                write_tables();
            }
            close_writer(views.file);
            break;
        case report_step::after_run:
            if (asked().daily) {
                print_table("Day", day_lines(views.days, views.undated));
            }
            if (asked().weekly) {
                print_table("Week of", day_lines(views.weeks, views.undated));
            }
            if (asked().hours) {
                print_hour_table("Calls", false);
                print_hour_table("Online", true);
            }
            break;
        case report_step::reset:
            close_writer(views.file);
            renew(views);
            break;
    }
}

}  // namespace korven
