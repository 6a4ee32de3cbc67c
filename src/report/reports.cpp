#include "report/reports.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "base/block_worker.h"
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

enum class report_kind {
    call_list,
    split_log,
    statistics,
    month_table,
    csv_exports,
    html_page,
    systems_export,
    json_export,
    top_tables,
    summary,
    views,
};

// Opened, fed and closed in this order, which decides the report that gets a path two of them name.
// A new report is one more row here, one more case in run_every_report, and its own file.
constexpr report_kind report_table[] = {
    report_kind::call_list,   report_kind::split_log,   report_kind::statistics, report_kind::month_table,
    report_kind::views,       report_kind::csv_exports, report_kind::html_page,  report_kind::systems_export,
    report_kind::json_export, report_kind::top_tables,  report_kind::summary,  // last: after the tables, it names every
                                                                               // file written
};

const run_settings no_settings{};  // before the reports are opened

struct reports_state {
    const run_settings* settings = &no_settings;  // the settings the reports were opened with
    long filtered_out = 0;                        // calls of the period that --system and --number left out
};

reports_state reports{};

// What the exports do with each call (their rows, their sums) is done by a thread of its own, from
// copies of the calls, while the log pass goes on. On the 1 GB log, four cores, against the default
// run: --json 1.56 times done by the pass itself, 1.22 times beside it; the page with every call
// 1.70 and 1.31; every report at once 2.96 and 1.79.
struct row_makers_state {
    row_maker makers[std::size(report_table)];  // at most one a report, in the order of the table
    std::size_t count;
    bool with_transfers;         // a maker reads the calls' transfers
    char* block;                 // the block being filled with copies of calls, or nullptr
    std::size_t filled;          // its bytes filled
    std::exception_ptr failure;  // what a maker threw on the thread (memory the standard library could not have)
};

row_makers_state row_makers{};

// A copy of a call in a block, with its transfers and its texts behind it up to the next copy.
struct copied_call {
    std::size_t size;
    completed_call call;
};

void make_rows(const completed_call& call) {
    for (std::size_t i = 0; i < row_makers.count; ++i) {
        row_makers.makers[i](call);
    }
}

// Once a maker has thrown, the run stops at the end of the log, as it would have where the pass threw.
void make_rows_of_block(void* /*tag*/, const char* bytes, std::size_t length) {
    try {
        for (const char* end = bytes + length; bytes < end && !row_makers.failure;) {
            const auto* copy = reinterpret_cast<const copied_call*>(bytes);
            make_rows(copy->call);
            bytes += copy->size;
        }
    } catch (...) {
        row_makers.failure = std::current_exception();
    }
}

block_worker row_thread{make_rows_of_block};

// The rest of a block; `at` is nullptr once something did not fit.
struct block_room {
    char* at;
    char* end;
};

char* take(block_room& room, std::size_t size, std::size_t alignment) {
    void* at = room.at;
    auto space = static_cast<std::size_t>(room.end - room.at);
    if (room.at == nullptr || std::align(alignment, size, at, space) == nullptr) {
        room.at = nullptr;
        return nullptr;
    }
    room.at = static_cast<char*>(at) + size;
    return static_cast<char*>(at);
}

char* copy_text(block_room& room, const char* text) {
    std::size_t size = text != nullptr ? std::strlen(text) + 1 : 0;
    char* copy = text != nullptr ? take(room, size, 1) : nullptr;
    return copy != nullptr ? static_cast<char*>(std::memcpy(copy, text, size)) : nullptr;
}

transfer_entry* copy_transfers(block_room& room, const transfer_entry* first) {
    transfer_entry* copied = nullptr;
    transfer_entry** link = &copied;
    for (const transfer_entry* transfer = first; transfer != nullptr && room.at != nullptr; transfer = transfer->next) {
        char* place = take(room, sizeof(transfer_entry), alignof(transfer_entry));
        if (place != nullptr) {
            *link = new (place) transfer_entry{nullptr, nullptr, transfer->cps, nullptr};
            (*link)->file_name = copy_text(room, transfer->file_name);
            (*link)->protocol = copy_text(room, transfer->protocol);
            link = &(*link)->next;
        }
    }
    return copied;
}

// The call copied into `room`, for the thread: its texts and transfers are the next call's once the
// hand-over ends. False when it does not fit.
bool copy_call(block_room& room, const completed_call& call) {
    char* start = take(room, sizeof(copied_call), alignof(copied_call));
    if (start == nullptr) {
        return false;
    }
    auto* copy = new (start) copied_call{0, call};
    copy->call.log_date = copy_text(room, call.log_date);
    copy->call.time = copy_text(room, call.time);
    copy->call.phone = copy_text(room, call.phone);
    copy->call.prefix = copy_text(room, call.prefix);
    copy->call.name = copy_text(room, call.name);
    copy->call.online = copy_text(room, call.online);
    copy->call.first_download = row_makers.with_transfers ? copy_transfers(room, call.first_download) : nullptr;
    copy->call.first_upload = row_makers.with_transfers ? copy_transfers(room, call.first_upload) : nullptr;
    take(room, 0, alignof(copied_call));  // where the next copy begins
    if (room.at == nullptr) {
        return false;
    }
    copy->size = static_cast<std::size_t>(room.at - start);
    return true;
}

void hand_over_block() {
    if (row_makers.block != nullptr) {
        hand_over(row_thread, nullptr, row_makers.filled);
        row_makers.block = nullptr;
    }
}

void hand_to_row_makers(const completed_call& call) {
    for (int tries = 0; tries < 2; ++tries) {
        if (row_makers.block == nullptr) {
            row_makers.block = claim_block(row_thread);
            row_makers.filled = 0;
        }
        if (row_makers.block == nullptr) {
            make_rows(call);  // no thread to be had
            return;
        }
        block_room room{row_makers.block + row_makers.filled, row_makers.block + worker_block_size};
        if (copy_call(room, call)) {
            row_makers.filled = static_cast<std::size_t>(room.at - row_makers.block);
            return;
        }
        hand_over_block();
    }
    // A call too large for a block of its own (hundreds of transfers): its rows are made here, once
    // those of every call before it are made.
    wait_for_blocks(row_thread);
    make_rows(call);
}

// Every row made and the thread ended, before any report closes; gives what a maker threw there.
std::exception_ptr finish_row_makers() {
    hand_over_block();
    end_worker(row_thread);
    std::exception_ptr failure = row_makers.failure;
    row_makers = row_makers_state{};
    return failure;
}

// Letters in small case; a number without what people write between its digits ("0031-20/665" is "003120665").
std::string comparable(std::string_view text, bool number) {
    std::string kept;
    for (char c : text) {
        if (!number || std::string_view(" -/().").find(c) == std::string_view::npos) {
            kept += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return kept;
}

// --system and --number, beside the period: whether the call's name holds one TEXT (letter case ignored;
// as UTF-8, so that "München" typed on a UTF-8 terminal finds the log's code page 437), and whether its
// number, separators ignored, begins with one PREFIX.
bool wanted(const std::vector<std::string>& values, const char* text, bool number) {
    std::string field = values.empty() ? "" : comparable(number ? std::string(text) : cleaned_utf8(text), number);
    return values.empty() || std::any_of(values.begin(), values.end(), [&](const std::string& value) {
               std::string sought = comparable(value, number);
               return number ? field.starts_with(sought) : field.find(sought) != std::string::npos;
           });
}

// With --no-write only the tables of the terminal and the summary run; the views leave out their file.
bool writes_a_file(report_kind kind) {
    return kind != report_kind::month_table && kind != report_kind::views && kind != report_kind::top_tables &&
           kind != report_kind::summary;
}

void run_every_report(report_step step, const report_input& input) {
    for (report_kind kind : report_table) {
        if (step != report_step::reset && reports.settings->no_write && writes_a_file(kind)) {
            continue;
        }
        switch (kind) {
            case report_kind::call_list: call_list_report(step, input); break;
            case report_kind::split_log: split_log_report(step, input); break;
            case report_kind::statistics: statistics_report(step, input); break;
            case report_kind::month_table: month_table_report(step, input); break;
            case report_kind::csv_exports: csv_exports_report(step, input); break;
            case report_kind::html_page: html_page_report(step, input); break;
            case report_kind::systems_export: systems_export_report(step, input); break;
            case report_kind::json_export: json_export_report(step, input); break;
            case report_kind::top_tables: top_tables_report(step, input); break;
            case report_kind::summary: summary_report(step, input); break;
            case report_kind::views: views_report(step, input); break;
        }
    }
}

}  // namespace

void open_reports(const run_settings& settings, const char* log_name) {
    reports.settings = &settings;
    show_decimal_comma(settings.decimal_comma);
    run_every_report(report_step::open, {&settings, nullptr, nullptr, log_name});
}

void report_call(const completed_call& call) {
    const run_settings& settings = *reports.settings;
    if (!wanted(settings.system_filters, call.name, false) || !wanted(settings.number_filters, call.phone, true)) {
        ++reports.filtered_out;
        return;
    }
    run_every_report(report_step::take_call, {nullptr, &call});
    if (row_makers.count > 0) {
        hand_to_row_makers(call);
    }
}

void make_rows_beside(row_maker maker, bool reads_transfers) {
    row_makers.with_transfers |= reads_transfers;
    if (row_makers.count < std::size(row_makers.makers)) {  // room for one a report
        row_makers.makers[row_makers.count++] = maker;
    }
}

void close_reports(const log_facts& log) {
    const run_settings& settings = *reports.settings;
    bool unfiltered = settings.system_filters.empty() && settings.number_filters.empty();
    log_facts facts = log;  // a copy, whatever else the log's facts hold
    facts.filtered_out = unfiltered ? -1 : reports.filtered_out;
    if (std::exception_ptr failure = finish_row_makers()) {
        std::rethrow_exception(failure);
    }
    run_every_report(report_step::close, {nullptr, nullptr, &facts});
}

void print_reports_after_run() { run_every_report(report_step::after_run, {}); }

void reset_reports() {
    finish_row_makers();  // a maker's failure is that of a run already ended
    run_every_report(report_step::reset, {});
    reports = reports_state{};
    show_decimal_comma(false);
    free_transfers(transfers.download_list);
    free_transfers(transfers.upload_list);
}

}  // namespace korven
