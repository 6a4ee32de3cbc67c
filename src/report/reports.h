// The reports of a run: one table of them, opened once, fed every completed call as one record,
// and closed at the end of the log; and the transfers of the call being rebuilt.
#pragma once

#include <cstdint>

#include "base/text_writer.h"
#include "timetext/calendar.h"

namespace korven {

/// One file transfer of the current call.
struct transfer_entry {
    char* file_name;       // the transferred file, owned; nullptr when it could not be copied
    char* protocol;        // the protocol, owned; nullptr when it could not be copied
    std::int16_t cps;      // characters per second
    transfer_entry* next;  // the following transfer, in arrival order
};

/// A list of transfers in arrival order; the tail is kept so that appending never walks the list.
struct transfer_list {
    transfer_entry* head;  // the first transfer, or nullptr
    transfer_entry* tail;  // the last transfer, or nullptr
};

struct transfer_state {
    transfer_list download_list;  // downloads of the current call
    transfer_list upload_list;    // uploads of the current call
};

extern transfer_state transfers;

/// Appends a transfer holding copies of the texts; an entry for which memory runs out is not added,
/// and the run notes a transfer lost.
void append_transfer(transfer_list& list, const char* file_name, const char* protocol, std::int16_t cps);
/// Number of transfers in the list.
long count_transfers(const transfer_list& list);
/// Releases every transfer and empties the list.
void free_transfers(transfer_list& list);

/// A completed call as every report takes it; the texts are the call record's, valid during the hand-over.
struct completed_call {
    const char* log_date;                  // the date as logged, YY-MM-DD (its first 8 bytes)
    bool date_known;                       // log_date could be read: date holds it
    calendar_date date;                    // the date with its four-digit year, when date_known
    const char* time;                      // clock time of the connection
    const char* phone;                     // number dialled, whole
    const char* prefix;                    // the dialling prefix it was priced by ("020-"), "" for none
    const char* name;                      // the system's whole name, leading blank included
    const char* online;                    // online time as the call list shows it (or "error")
    std::int32_t online_seconds;           // online time in seconds ("error" counts 0)
    float cost;                            // the call's cost
    bool priced;                           // a row of the tariff file priced it
    long downloads;                        // number of downloads
    long uploads;                          // number of uploads
    const transfer_entry* first_download;  // the downloads in arrival order, or nullptr
    const transfer_entry* first_upload;    // the uploads in arrival order, or nullptr
};

/// Which calls the page lists (--html-calls).
enum class html_calls_rule {
    by_count,  // every call of a period of at most 2,000; else the most expensive and the longest
    all,       // every call, grouped by month
    none,      // no call
};

/// The default name of the call list, which the page points to.
inline constexpr char default_call_list_name[] = "KORVEN.TLC";

/// How the CSV exports write their fields (--csv-dialect); `unnamed` keeps --csv and --transfers as
/// they have always been written.
enum class csv_dialect { unnamed, rfc4180, spreadsheet, spreadsheet_semicolon };

/// The order of the systems in --systems and --top (--sort): most cost, most online time or most
/// calls first, or by name; `unnamed` when no --sort was given (--systems is then by name).
enum class system_order { unnamed, name, cost, time, calls };

/// What the reports take from the command line; a path is nullptr when not given.
struct report_settings {
    const char* call_list_path;   // /T: the call list (else KORVEN.TLC)
    const char* kept_path;        // /P: the kept sessions (else KORVEN.USE)
    const char* removed_path;     // /D: the removed sessions (else KORVEN.TRS)
    const char* statistics_path;  // /S: the statistics (else KORVEN.STT)
    bool split_enabled;           // the log is written back split into kept and removed sessions
    period dates;                 // --from, --to: the period the calls were taken from
    bool monthly;                 // --monthly: the month table after the run
    const char* csv_path;         // --csv: one row per call
    const char* transfers_path;   // --transfers: one row per transfer
    const char* html_path;        // --html: the page
    html_calls_rule html_calls;   // --html-calls: which calls the page lists
    const char* currency;         // --currency: shown after every cost of the page, or nullptr
    const char* version;          // the program's version, for the page's footer and --json
    const char* log_name;         // the usage log as named (given or default; set by the log pass)
    const char* tariff_name;      // the tariff file as named (given or default), for --json
    bool summary;                 // the summary of the run after the tables, on standard error
    int tariff_mistakes;          // the tariff file's likely mistakes, counted for the summary
    csv_dialect dialect;          // --csv-dialect: how the CSV exports are written
    const char* systems_path;     // --systems: one row per system
    const char* json_path;        // --json: the whole run as one JSON document
    bool yearly;                  // --yearly: the year table after the run, and year subtotals in the month table
    long top_count;               // --top: how many systems the top tables show; 0 for none
    system_order order;           // --sort: the order of --systems and --top
};

/// What the log held beyond the calls of the period, for the rows at the end of the log.
struct log_facts {
    date_span dates;        // the dates of every call of the log that could be read, in the period or not
    long undated_left_out;  // calls left out of a limited period: their date cannot be read
};

/// Opens every report the settings ask for, once the usage log is open and protected.
void open_reports(const report_settings& settings);
/// Hands one completed call inside the period to every report.
void report_call(const completed_call& call);
/// Writes what the reports still hold and closes their files.
void close_reports(const log_facts& log);
/// What the reports print after the run's "Done" (the month table).
void print_reports_after_run();
/// The file of the split log that takes a session kept, or one removed; not open without the split.
text_writer& split_log_file(bool kept);

/// Closes every report and forgets its data and the current call's transfers; for tests and the end.
void reset_reports();

}  // namespace korven
