// The transfers of the current call and the per-system statistics.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "base/memory.h"
#include "base/text_writer.h"
#include "timetext/timetext.h"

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

inline constexpr int total_text_size = 16;  // a duration text of any count of seconds

/// The statistics of one system; its name is the key it is kept under.
struct system_totals {
    char* first_phone;                   // the number of the first call, owned; nullptr when it could not be copied
    char online_total[total_text_size];  // online time of the first call, as logged (cut to fit)
    seconds_count online_seconds;        // the total online time once a second call is merged
    bool summed;                         // a second call is merged: the total is online_seconds
    long downloads;                      // downloads over all calls
    long uploads;                        // uploads over all calls
};

/// Names in the order of their unsigned bytes, a name before every longer one that begins with it.
struct name_order {
    using is_transparent = void;
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

/// The per-system statistics by name, each name an owned copy.
using statistics_map =
    std::map<char*, system_totals, name_order, record_allocator<std::pair<char* const, system_totals>>>;

struct report_state {
    transfer_list download_list;     // downloads of the current call
    transfer_list upload_list;       // uploads of the current call
    statistics_map statistics_tree;  // the per-system statistics
    text_writer statistics;          // KORVEN.STT
};

extern report_state reports;

/// Appends a transfer holding copies of the texts; an entry for which memory runs out is not added.
void append_transfer(transfer_list& list, const char* file_name, const char* protocol, std::int16_t cps);
/// Number of transfers in the list.
long count_transfers(const transfer_list& list);
/// Releases every transfer and empties the list.
void free_transfers(transfer_list& list);

/// Merges a completed call, with its counts of downloads and uploads, into the statistics. When
/// memory runs out for a new system, says so and leaves the call out.
void insert_totals(statistics_map& tree, const char* system_name, const char* phone, const char* online, long downloads,
                   long uploads);
/// Writes one line per system, in name order.
void write_totals(const statistics_map& tree, text_writer& file);

/// Releases the lists and the tree; for tests and the end of a run.
void reset_report_state();

}  // namespace korven
