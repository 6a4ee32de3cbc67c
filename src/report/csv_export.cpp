// --csv and --transfers: the calls and the transfers as CSV files (RFC 4180) for spreadsheets, a
// header row, then one row per call or per transfer, texts converted from code page 437 to UTF-8.
#include <string>

#include "base/codepage.h"
#include "base/files.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

struct csv_state {
    text_writer calls;      // --csv, open while the log is read
    text_writer transfers;  // --transfers, open while the log is read
};

csv_state csv{};

// Rows end with CR LF, as RFC 4180 asks: the writer puts the CR before every line feed.
constexpr char calls_header[] = "date,time,phone,system,online seconds,online,cost,downloads,uploads\n";
constexpr char transfers_header[] = "date,time,system,direction,protocol,file,cps\n";

// A text of the log as a field: converted to UTF-8, then quoted where needed.
std::string text_field(const char* text) { return csv_field(cp437_to_utf8(text != nullptr ? text : "")); }

std::string date_field(const completed_call& call) {
    return call.date_known ? iso_date(call.date) : text_field(call.log_date);
}

void write_row(text_writer& file, const std::string& row) {
    write_text(file, row.data(), row.size());
    write_text(file, "\n", 1);
}

void write_transfers(text_writer& file, const completed_call& call, const transfer_entry* first,
                     const char* direction) {
    for (const transfer_entry* transfer = first; transfer != nullptr; transfer = transfer->next) {
        write_row(file, date_field(call) + ',' + text_field(call.time) + ',' + text_field(call.name) + ',' + direction +
                            ',' + text_field(transfer->protocol) + ',' + text_field(transfer->file_name) + ',' +
                            std::to_string(transfer->cps));
    }
}

void write_call_row(text_writer& file, const completed_call& call) {
    write_row(file, date_field(call) + ',' + text_field(call.time) + ',' + text_field(call.phone) + ',' +
                        text_field(call.name) + ',' + std::to_string(call.online_seconds) + ',' +
                        text_field(call.online) + ',' + csv_field(cost_text(call.cost)) + ',' +
                        std::to_string(call.downloads) + ',' + std::to_string(call.uploads));
}

void open_csv(text_writer& file, const char* path, const char* header, std::size_t header_length) {
    if (path != nullptr && open_export_for_writing(file, path)) {
        write_text(file, header, header_length);
    }
}

}  // namespace

std::string csv_field(std::string_view text) {
    if (text.find_first_of("\",\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void csv_exports_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            open_csv(csv.calls, input.settings->csv_path, calls_header, sizeof calls_header - 1);
            open_csv(csv.transfers, input.settings->transfers_path, transfers_header, sizeof transfers_header - 1);
            break;
        case report_step::take_call:
            if (is_open(csv.calls)) {
                write_call_row(csv.calls, *input.call);
            }
            if (is_open(csv.transfers)) {
                write_transfers(csv.transfers, *input.call, input.call->first_download, "download");
                write_transfers(csv.transfers, *input.call, input.call->first_upload, "upload");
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
