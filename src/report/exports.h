// The reports beyond the fixed ones: every completed call inside the period is handed, as one
// plain record, to the month-by-month summary and to the export files that the options ask for.
#pragma once

#include <cstdint>
#include <string>

#include "report/period.h"
#include "report/report.h"

namespace korven {

struct long_options;

/// A completed call as the exports see it; the texts are the call record's, valid during the hand-over.
struct completed_call {
    const char* log_date;                  // the date as logged, YY-MM-DD
    bool date_known;                       // log_date could be read: date holds it
    calendar_date date;                    // the date with its four-digit year, when date_known
    const char* time;                      // clock time of the connection
    const char* phone;                     // number dialled
    const char* name;                      // the system's whole name, leading blank included
    const char* online;                    // online time as the call list shows it (or "error")
    std::int32_t online_seconds;           // online time in seconds ("error" counts 0)
    float cost;                            // the call's cost
    bool priced;                           // a tariff row priced the call (else its cost is 0)
    const char* prefix;                    // the dialling prefix the tariff was looked up by, or nullptr
    long downloads;                        // number of downloads
    long uploads;                          // number of uploads
    const transfer_entry* first_download;  // the downloads in arrival order, or nullptr
    const transfer_entry* first_upload;    // the uploads in arrival order, or nullptr
};

/// Opens the export files that the options name, refusing the usage log as every report does;
/// called once the usage log is open. Remembers whether any export wants the calls.
void open_exports(const long_options& options);
/// Whether any export takes the calls; when none does, no record need be made.
bool exports_wanted();
/// Hands one completed call inside the period to every export.
void export_call(const completed_call& call);
/// Writes what is pending and closes the export files.
void close_exports();

/// The cost as the call list shows it, "%.2f" without padding.
std::string cost_text(float cost);
/// The cost in hundredths, exactly as cost_text rounds it (saturated to the 64-bit range).
std::int64_t cost_in_cents(float cost);
/// Hundredths as money is written: an optional "-", the units, a full stop and two digits.
std::string cents_text(std::int64_t cents);
/// a + b, saturated to the 64-bit range, so that absurd costs add up without overflowing.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

/// Closes every export and forgets its data; for tests and the end of a run.
void reset_export_state();

}  // namespace korven
