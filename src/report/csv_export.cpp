// --csv and --transfers: the calls and the transfers as CSV files (RFC 4180) for spreadsheets, a
// header row, then one row per call or per transfer, texts converted from code page 437 to UTF-8.
// Without --csv-dialect the files keep the columns and bytes they always had; a dialect named adds
// the online minutes and writes the cleaned texts of csv_format.h.
#include <string>

#include "report/csv_format.h"
#include "report/rows.h"

namespace korven {

namespace {

struct csv_state {
    csv_style style;        // the dialect of both files
    text_writer calls;      // --csv, open while the log is read
    text_writer transfers;  // --transfers, open while the log is read
    std::string row;        // the row being built, its room kept from row to row
};

csv_state csv{};

constexpr char calls_columns[] = "date,time,phone,system,online seconds,online,cost,downloads,uploads";
constexpr char cleaned_calls_columns[] =
    "date,time,phone,system,online seconds,online minutes,online,cost,downloads,uploads,unpriced because,online from";
constexpr char transfers_columns[] = "date,time,system,direction,protocol,file,cps";

void add_date(std::string& row, const completed_call& call) {
    call.date_known ? add_field(row, iso_date(call.date), csv.style) : add_text(row, call.log_date, csv.style);
}

// The call's date, time and system begin every row of its transfers: they are built once.
void write_transfers(const completed_call& call) {
    csv.row.clear();
    add_date(csv.row, call);
    add_text(csv.row, call.time, csv.style);
    add_name(csv.row, call.name, csv.style);
    std::size_t call_fields = csv.row.size();
    for (auto [direction, transfer] : {std::pair{"download", call.first_download}, {"upload", call.first_upload}}) {
        for (; transfer != nullptr; transfer = transfer->next) {
            csv.row.resize(call_fields);
            add_field(csv.row, direction, csv.style);
            add_text(csv.row, transfer->protocol, csv.style);
            add_text(csv.row, transfer->file_name, csv.style);
            add_number(csv.row, transfer->cps, csv.style);
            end_row(csv.transfers, csv.row);
        }
    }
}

void write_call_row(const completed_call& call) {
    std::string& row = csv.row;
    row.clear();
    add_date(row, call);
    add_text(row, call.time, csv.style);
    add_text(row, call.phone, csv.style);
    add_name(row, call.name, csv.style);
    add_number(row, call.online_seconds, csv.style);
    if (csv.style.cleaned) {
        add_minutes(row, call.online_seconds, csv.style);
    }
    add_text(row, call.online, csv.style);
    add_cost(row, call.cost, csv.style);
    add_number(row, call.downloads, csv.style);
    add_number(row, call.uploads, csv.style);
    if (csv.style.cleaned) {
        add_field(row, call.cause != price_cause::priced ? cause_names[static_cast<int>(call.cause)] : "", csv.style);
        add_field(row, origin_names[static_cast<int>(call.origin)], csv.style);
    }
    end_row(csv.calls, row);
}

void write_rows(const completed_call& call) {
    if (is_open(csv.calls)) {
        write_call_row(call);
    }
    if (is_open(csv.transfers)) {
        write_transfers(call);
    }
}

}  // namespace

void csv_exports_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            csv.style = style_of(input.settings->dialect);
            open_csv_export(csv.calls, input.settings->csv_path, csv.style,
                            csv.style.cleaned ? cleaned_calls_columns : calls_columns, costs_shown | transfers_shown);
            open_csv_export(csv.transfers, input.settings->transfers_path, csv.style, transfers_columns,
                            transfers_shown);
            if (is_open(csv.calls) || is_open(csv.transfers)) {
                make_rows_beside(write_rows, is_open(csv.transfers));
            }
            break;
        case report_step::take_call: break;
        case report_step::close:
        case report_step::reset:
            close_writer(csv.calls);
            close_writer(csv.transfers);
            break;
        case report_step::after_run: break;
    }
}

}  // namespace korven
