// The reports of a run: one table of them, opened once, fed every completed call as one record,
// and closed at the end of the log; and the transfers of the call being rebuilt.
#pragma once

#include <cstdint>

#include "base/text_writer.h"
#include "report/settings.h"
#include "tariff/tariff.h"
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

/// Where a call's online time came from: its online-time line, its hang-up or Telix's exit (counted
/// from the connect time), or nowhere ("error").
enum class time_origin { online_line, hangup, exit, none };

/// The names the exports give the causes and the origins, in the order of their enums.
inline constexpr const char* cause_names[] = {"priced", "no_row", "no_band", "no_time"};
inline constexpr const char* origin_names[] = {"online_line", "hangup", "exit", "none"};

/// An online time from this many hours on, taken from a hang-up or an exit, is likely a missing line.
inline constexpr std::int32_t doubtful_hours = 12;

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
    price_cause cause;                     // a row of the tariff file priced it, or why none did
    time_origin origin;                    // where its online time came from
    bool doubtful_time;                    // doubtful_hours or more taken from a hang-up or an exit
    bool repeat;                           // same date, time, number, name and online time as an earlier call
    long downloads;                        // number of downloads
    long uploads;                          // number of uploads
    const transfer_entry* first_download;  // the downloads in arrival order, or nullptr
    const transfer_entry* first_upload;    // the uploads in arrival order, or nullptr
};

/// The default name of the call list, which the page points to.
inline constexpr char default_call_list_name[] = "KORVEN.TLC";

/// What the log held beyond the calls of the period, for the rows at the end of the log.
struct log_facts {
    date_span dates;         // the dates of every call of the log that could be read, in the period or not
    long undated_left_out;   // calls left out of a limited period: their date cannot be read
    long replaced_calls;     // calls that a later connect line replaced before they were completed
    long filtered_out = -1;  // calls of the period that --system and --number left out; -1 without them
};

/// Whether the summary of the run is printed: asked for, or standard error is a terminal, where a user reads it.
bool summary_wanted(const run_settings& settings);
/// Whether a report of the run tells the calls that repeat an earlier one (the summary, the page, JSON) or
/// leaves them out (--skip-repeats): only then are the calls remembered to find them.
bool repeats_shown(const run_settings& settings);
/// Opens every report the settings ask for, once the usage log is open (under `log_name`) and protected.
void open_reports(const run_settings& settings, const char* log_name);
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
