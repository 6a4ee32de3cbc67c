// --csv and --transfers: the calls and the transfers as CSV files (RFC 4180) for spreadsheets, a
// header row, then one row per call or per transfer, texts converted from code page 437 to UTF-8.
// Without --csv-dialect the files keep the columns and bytes they always had; a dialect named adds
// the online minutes and writes the cleaned texts of csv_format.h.
#include <string>

#include "report/csv_format.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

struct csv_state {
    csv_style style;        // the dialect of both files
    text_writer calls;      // --csv, open while the log is read
    text_writer transfers;  // --transfers, open while the log is read
};

csv_state csv{};

constexpr char calls_columns[] = "date,time,phone,system,online seconds,online,cost,downloads,uploads";
constexpr char cleaned_calls_columns[] =
    "date,time,phone,system,online seconds,online minutes,online,cost,downloads,uploads,unpriced because,online from";
constexpr char transfers_columns[] = "date,time,system,direction,protocol,file,cps";

std::string date_field(const completed_call& call) {
    return call.date_known ? iso_date(call.date) : csv_text(call.log_date, csv.style);
}

void write_transfers(const completed_call& call, const transfer_entry* first, const char* direction) {
    for (const transfer_entry* transfer = first; transfer != nullptr; transfer = transfer->next) {
        std::string row;
        add_field(row, date_field(call), csv.style);
        add_field(row, csv_text(call.time, csv.style), csv.style);
        add_field(row, csv_name(call.name, csv.style), csv.style);
        add_field(row, direction, csv.style);
        add_field(row, csv_text(transfer->protocol, csv.style), csv.style);
        add_field(row, csv_text(transfer->file_name, csv.style), csv.style);
        end_row(csv.transfers, row, std::to_string(transfer->cps));
    }
}

void write_call_row(const completed_call& call) {
    std::string row;
    add_field(row, date_field(call), csv.style);
    add_field(row, csv_text(call.time, csv.style), csv.style);
    add_field(row, csv_text(call.phone, csv.style), csv.style);
    add_field(row, csv_name(call.name, csv.style), csv.style);
    add_field(row, std::to_string(call.online_seconds), csv.style);
    if (csv.style.cleaned) {
        add_field(row, csv_minutes(call.online_seconds, csv.style), csv.style);
    }
    add_field(row, csv_text(call.online, csv.style), csv.style);
    add_field(row, csv_number(csv_field(cost_text(call.cost)), csv.style), csv.style);
    add_field(row, std::to_string(call.downloads), csv.style);
    if (!csv.style.cleaned) {
        end_row(csv.calls, row, std::to_string(call.uploads));
        return;
    }
    add_field(row, std::to_string(call.uploads), csv.style);
    add_field(row, call.cause != price_cause::priced ? cause_names[static_cast<int>(call.cause)] : "", csv.style);
    end_row(csv.calls, row, origin_names[static_cast<int>(call.origin)]);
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
            break;
        case report_step::take_call:
            if (is_open(csv.calls)) {
                write_call_row(*input.call);
            }
            if (is_open(csv.transfers)) {
                write_transfers(*input.call, input.call->first_download, "download");
                write_transfers(*input.call, input.call->first_upload, "upload");
            }
            break;
        case report_step::close:
        case report_step::reset:
            close_writer(csv.calls);
            close_writer(csv.transfers);
            break;
        case report_step::after_run: break;
    }
}

}  // namespace korven
