// --systems=FILE: one CSV row per system called in the period, in the order of --sort (by name
// unless told), in the dialect of --csv-dialect (RFC 4180 unless told), always with cleaned texts;
// with --per-year, the rows of each year behind a column of the year.
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/system_sums.h"

namespace korven {

namespace {

struct systems_export_state {
    csv_style style;                         // the dialect
    system_order order;                      // the order of the rows
    text_writer file;                        // open while the log is read
    bool per_year;                           // --per-year: the rows of each year, behind its year
    std::map<int, systems_by_name> by_year;  // the calls by system, by year with --per-year, else under 0
};

systems_export_state systems_export{};

constexpr char columns[] =
    "system,first phone,calls,online seconds,online minutes,cost,downloads,uploads,first date,last date,"
    "calls without tariff";

void write_system(int year, const std::string& name, const system_sums& system) {
    const csv_style& style = systems_export.style;
    std::string row;
    if (systems_export.per_year) {
        add_field(row, year != undated_year ? std::to_string(year) : "", style);
    }
    add_name(row, name.c_str(), style);
    add_text(row, system.first_phone.c_str(), style);
    add_number(row, system.sums.calls, style);
    add_number(row, system.sums.online_seconds, style);
    add_minutes(row, system.sums.online_seconds, style);
    add_decimal(row, money_text(system.sums.cost), style);
    add_number(row, system.sums.downloads, style);
    add_number(row, system.sums.uploads, style);
    add_field(row, system.any_dated ? iso_date(system.first_date) : "", style);
    add_field(row, system.any_dated ? iso_date(system.last_date) : "", style);
    add_number(row, system.sums.unpriced_calls, style);
    end_row(systems_export.file, row);
}

}  // namespace

void systems_export_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open: {
            csv_dialect dialect = input.settings->dialect;
            systems_export.style = style_of(dialect == csv_dialect::unnamed ? csv_dialect::rfc4180 : dialect);
            systems_export.order = input.settings->order;
            systems_export.per_year = input.settings->per_year;
            open_csv_export(systems_export.file, input.settings->systems_path, systems_export.style,
                            systems_export.per_year ? std::string("year,") + columns : columns,
                            costs_shown | transfers_shown);
            break;
        }
        case report_step::take_call:
            if (is_open(systems_export.file)) {
                add_to_system(systems_export.by_year[year_key(systems_export.per_year, *input.call)], *input.call);
            }
            break;
        case report_step::close:
            for (const auto& [year, systems] : systems_export.by_year) {
                for (const listed_system& system : systems_in_order(systems, systems_export.order)) {
                    write_system(year, *system.name, *system.sums);
                }
            }
            close_writer(systems_export.file);
            break;
        case report_step::after_run: break;
        case report_step::reset:
            close_writer(systems_export.file);
            renew(systems_export);
            break;
    }
}

}  // namespace korven
