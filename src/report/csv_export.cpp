#include "report/csv_export.h"

#include <string>

#include "base/codepage.h"

namespace korven {

namespace {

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

void write_calls_header(text_writer& file) { write_text(file, calls_header, sizeof calls_header - 1); }

void write_call_row(text_writer& file, const completed_call& call) {
    write_row(file, date_field(call) + ',' + text_field(call.time) + ',' + text_field(call.phone) + ',' +
                        text_field(call.name) + ',' + std::to_string(call.online_seconds) + ',' +
                        text_field(call.online) + ',' + csv_field(cost_text(call.cost)) + ',' +
                        std::to_string(call.downloads) + ',' + std::to_string(call.uploads));
}

void write_transfers_header(text_writer& file) { write_text(file, transfers_header, sizeof transfers_header - 1); }

void write_transfer_rows(text_writer& file, const completed_call& call) {
    write_transfers(file, call, call.first_download, "download");
    write_transfers(file, call, call.first_upload, "upload");
}

}  // namespace korven
