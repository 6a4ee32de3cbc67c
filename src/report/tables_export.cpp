// --tables=FILE: the tables asked for (--monthly, --yearly, --daily, --weekly, --hours) with the
// figures the terminal shows, as CSV rows in the dialect of --csv-dialect (RFC 4180 unless told), or
// as one JSON document when FILE ends in ".json".
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/system_sums.h"
#include "report/totals.h"

namespace korven {

namespace {

struct tables_export_state {
    bool json;                        // FILE ends in ".json"
    csv_style style;                  // the dialect of the CSV rows
    bool months, years, days, weeks;  // the tables asked for
    bool hours;                       // the weekday and hour table asked for
    text_writer file;                 // open while the log is read
    totals_by_month by_month;         // the calls of the period by month
    totals_by_day by_day;             // by day and week
    totals_by_hour by_hour;           // by weekday and hour
};

tables_export_state tables{};

constexpr char columns[] = "table,period,calls,online seconds,online,cost,downloads,uploads";

// Writes one row per line with the table's name first, so the rows of several tables can share one
// file under one header. The online time appears twice, as plain seconds and as a duration text.
void write_csv(const char* table, const std::vector<table_line>& lines) {
    const csv_style& style = tables.style;
    for (const table_line& line : lines) {
        std::string row;
        add_field(row, table, style);
        add_field(row, line.label, style);
        add_field(row, std::to_string(line.sums.calls), style);
        add_field(row, std::to_string(line.sums.online_seconds), style);
        add_field(row, duration_text_of(line.sums.online_seconds), style);
        add_field(row, csv_number(money_text(line.sums.cost), style), style);
        add_field(row, std::to_string(line.sums.downloads), style);
        end_row(tables.file, row, std::to_string(line.sums.uploads));
    }
}

// "table": [{"period": ..., ...}, ...]; a cost that is not finite is null, as in --json.
void write_json(const char* table, const std::vector<table_line>& lines, bool first) {
    // The first table opens the document, and a later one begins with the comma that parts it from
    // the table before: a leading month table gives a brace, a line break and "month":[, while a
    // year table after it gives a comma in place of the brace.
    std::string out = std::string(first ? "{" : ",") + "\n\"" + table + "\":[";
    for (const table_line& line : lines) {
        const totals& sums = line.sums;
        // A sum that is not finite has a text such as inf or nan, for which JSON has no number, so
        // this text is used just when money_value is finite.
        std::string cost = money_text(sums.cost);
        // The first line is told by its address, which works because the loop binds a reference
        // into the vector; with a copy, a comma would come before the first object too.
        out += (&line == &lines.front() ? "\n" : ",\n") + std::string("{\"period\":\"") + line.label +
               "\",\"calls\":" + std::to_string(sums.calls) +
               ",\"online_seconds\":" + std::to_string(sums.online_seconds) + ",\"online\":\"" +
               duration_text_of(sums.online_seconds) +
               "\",\"cost\":" + (std::isfinite(money_value(sums.cost)) ? cost : "null") +
               ",\"downloads\":" + std::to_string(sums.downloads) + ",\"uploads\":" + std::to_string(sums.uploads) +
               "}";
    }
    out += "]";
    write_text(tables.file, out.data(), out.size());
}

// Writes the asked tables in the order month, year, day, week, hour. The lambdas put off the
// building, so a table not asked for is not built; they capture nothing, as a plain function
// pointer requires, and reach the sums through the global state.
void write_tables() {
    struct asked_table {
        bool asked;
        const char* name;
        std::vector<table_line> (*lines)();
    };
    // Five tables come from three sums: months and years share by_month, days and weeks share
    // by_day and its undated calls.
    const asked_table every_table[] = {
        {tables.months, "month", [] { return month_lines(tables.by_month); }},
        {tables.years, "year", [] { return year_lines(tables.by_month); }},
        {tables.days, "day", [] { return day_lines(tables.by_day.days, tables.by_day.undated); }},
        {tables.weeks, "week", [] { return day_lines(tables.by_day.weeks, tables.by_day.undated); }},
        {tables.hours, "hour", [] { return hour_lines(tables.by_hour); }},
    };
    bool first = true;
    for (const asked_table& table : every_table) {
        if (table.asked && tables.json) {
            write_json(table.name, table.lines(), first);
            // Cleared after the first table written, not the first in the array: with just years
            // and hours asked for, year gets the brace and hour the comma.
            first = false;
        } else if (table.asked) {
            write_csv(table.name, table.lines());
        }
    }
    if (tables.json) {
        write_text(tables.file, "\n}\n", 3);
    }
}

}  // namespace

void tables_export_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open: {
            const run_settings& settings = *input.settings;
            // Without a path the writer is not opened here, and the is_open tests then keep the
            // later steps from summing or writing.
            if (settings.tables_path == nullptr) {
                break;
            }
            tables.json = std::string_view(settings.tables_path).ends_with(".json");
            csv_dialect dialect = settings.dialect;
            tables.style = style_of(dialect == csv_dialect::unnamed ? csv_dialect::rfc4180 : dialect);
            tables.months = settings.monthly;
            tables.years = settings.yearly;
            tables.days = settings.daily;
            tables.weeks = settings.weekly;
            tables.hours = settings.hours;
            if (tables.json) {
                open_export_for_writing(tables.file, settings.tables_path, costs_shown);
            } else {
                open_csv_export(tables.file, settings.tables_path, tables.style, columns, costs_shown);
            }
            break;
        }
        case report_step::take_call:
            // All three sums are fed whichever tables were asked for; the choice is made in
            // write_tables.
            if (is_open(tables.file)) {
                add_to_month(tables.by_month, *input.call);
                add_to_day(tables.by_day, *input.call);
                add_to_hour(tables.by_hour, *input.call);
            }
            break;
        case report_step::close:
            // The tables need the sums of all calls taken, so they are written at this step,
            // before the writer is closed.
            if (is_open(tables.file)) {
                write_tables();
            }
            close_writer(tables.file);
            break;
        case report_step::after_run: break;
        case report_step::reset:
            close_writer(tables.file);
            renew(tables);
            break;
    }
}

}  // namespace korven
