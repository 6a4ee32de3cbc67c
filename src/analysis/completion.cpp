// Completing a call: its online time settled, its price, the period, and the one record for the reports.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "analysis/analysis.h"
#include "base/losses.h"
#include "base/text.h"
#include "tariff/tariff.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

constexpr char no_time_text[] = "error";
constexpr char phone_separators[] = " -";

bool holds_clock(const char* text) { return std::strchr(text, ':') != nullptr; }

// The first group of the dialled number followed by "-", or false when the number has no group.
bool dialling_prefix(const char* phone, char (&prefix)[sizeof(call_fields::phone) + 1]) {
    phone += std::strspn(phone, phone_separators);
    std::size_t length = std::strcspn(phone, phone_separators);
    if (length == 0) {
        return false;
    }
    std::memcpy(prefix, phone, length);
    prefix[length] = '-';
    prefix[length + 1] = '\0';
    return true;
}

time_origin settle_online_time(call_fields& call) {
    if (holds_clock(call.online)) {
        return time_origin::online_line;
    }
    if (holds_clock(call.hangup_time)) {
        copy_text(call.online, elapsed_between(call.hangup_time, call.time).text);
        return time_origin::hangup;
    }
    if (holds_clock(call.exit_time)) {
        copy_text(call.online, elapsed_between(call.exit_time, call.time).text);
        return time_origin::exit;
    }
    copy_text(call.online, no_time_text);
    return time_origin::none;
}

// A hash of the fields that make a call the same call, each with its terminator; never 0, which marks
// a free place of the table. The library's hash of a text takes eight bytes a step: FNV-1a's byte a step
// took 0.15 s of the 1 GB log's 2.9 s with --skip-repeats.
std::uint64_t hash_of_call(const call_fields& call) {
    std::uint64_t hash = 0;
    for (const char* field : {call.date, call.time, call.phone, call.name, call.online}) {
        hash = (std::rotl(hash, 27) ^ std::hash<std::string_view>{}({field, std::strlen(field) + 1})) *
               0x9E3779B97F4A7C15ULL;
    }
    hash ^= hash >> 32;  // the high bits' part in the low ones, which place it in the table
    return hash != 0 ? hash : 1;
}

// The place of the hash in a table of `size` places (a power of two): its own, or the free one where
// it would go.
std::size_t place_of(const std::vector<std::uint64_t, record_allocator<std::uint64_t>>& table, std::uint64_t hash) {
    std::size_t mask = table.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (table[at] != 0 && table[at] != hash) {
        at = (at + 1) & mask;
    }
    return at;
}

// Keeps the hash; false when it was kept before. Throws std::bad_alloc when the table cannot grow.
bool remember_call(std::uint64_t hash) {
    auto& table = analysis.calls_seen;
    if (2 * (analysis.calls_seen_count + 1) > table.size()) {
        std::vector<std::uint64_t, record_allocator<std::uint64_t>> larger(
            std::max<std::size_t>(1024, 2 * table.size()));
        for (std::uint64_t kept : table) {
            if (kept != 0) {
                larger[place_of(larger, kept)] = kept;
            }
        }
        table.swap(larger);
    }
    std::size_t at = place_of(table, hash);
    if (table[at] == hash) {
        return false;
    }
    table[at] = hash;
    ++analysis.calls_seen_count;
    return true;
}

// Whether an earlier call had the same date, time, number, name and online time, by its hash (0 when
// repeats are not looked for). Only a hash of
// each call is kept, 8 bytes a call in a table at most half full: two different calls share one with odds of about 1 in
// 10^7 for a log of two million calls. When memory runs out for them, the hashes are dropped (the memory goes back to
// the reports) and no later call counts as a repeat; the run says so.
bool repeats_an_earlier_call(std::uint64_t hash) {
    if (hash == 0) {
        return false;
    }
    try {
        return !remember_call(hash);
    } catch (const std::bad_alloc&) {
        analysis.calls_seen = decltype(analysis.calls_seen){};  // its memory given back, not only emptied
        analysis.calls_seen_count = 0;
        analysis.repeats_unchecked = true;
        note_loss(lost_report);
        return false;
    }
}

// The record that every report takes; `prefix` is the dialling prefix the call was priced by, "" for none.
completed_call completed(const call_fields& call, const char* prefix, time_origin origin, std::uint64_t hash) {
    completed_call done{};
    done.log_date = call.date;
    done.date_known = read_log_date(call.date, done.date);
    done.time = call.time;
    done.phone = call.phone;
    done.name = call.name;
    done.online = call.online;
    done.online_seconds = parse_clock_text(call.online);
    done.cost = tariffs.call_cost;
    done.origin = origin;
    done.cause = tariffs.call_cause != price_cause::priced && origin == time_origin::none ? price_cause::no_time
                                                                                          : tariffs.call_cause;
    done.doubtful_time = origin != time_origin::online_line && origin != time_origin::none &&
                         done.online_seconds >= doubtful_hours * 3600;
    done.repeat = repeats_an_earlier_call(hash);
    done.prefix = prefix;
    done.downloads = count_transfers(transfers.download_list);
    done.uploads = count_transfers(transfers.upload_list);
    done.first_download = transfers.download_list.head;
    done.first_upload = transfers.upload_list.head;
    return done;
}

// Makes sure the call has an online time (or "error") and prices it by its prefix, which it
// leaves in `prefix` (empty for none), its hash in `hash` when repeats are looked for; gives where the
// online time came from.
time_origin settle_call(char (&prefix)[sizeof(call_fields::phone) + 1], std::uint64_t& hash) {
    call_fields& call = analysis.call_record;
    time_origin origin = settle_online_time(call);
    hash = analysis.repeats_unchecked || !analysis.repeats_looked_for ? 0 : hash_of_call(call);
    if (hash != 0 && !analysis.calls_seen.empty()) {
        // Fetched while the call is priced: a long log's table is far larger than the cache, and the
        // wait for the place was 0.15 s of the 1 GB log's 2.7 s with --skip-repeats.
        __builtin_prefetch(&analysis.calls_seen[hash & (analysis.calls_seen.size() - 1)]);
    }
    bool has_prefix = dialling_prefix(call.phone, prefix);
    if (!has_prefix) {
        prefix[0] = '\0';
    }
    price_call(tariffs.tariff_list, has_prefix ? prefix : nullptr, call.time, call.online);
    return origin;
}

}  // namespace

void finish_call() {
    if (analysis.call_finished) {
        return;
    }
    char prefix[sizeof(call_fields::phone) + 1];
    std::uint64_t hash = 0;
    time_origin origin = settle_call(prefix, hash);
    completed_call call = completed(analysis.call_record, prefix, origin, hash);
    if (call.date_known) {
        widen_span(analysis.log_dates, call.date);  // every call of the log, inside the period or not
    }
    // A call outside the period is settled and closed, but leaves no trace in any report.
    const period& dates = analysis.settings.dates;
    if (call.repeat && analysis.settings.skip_repeats) {
        // --skip-repeats: the copy leaves no trace in any report.
    } else if (!is_limited(dates) || (call.date_known && in_period(dates, call.date))) {
        report_call(call);
    } else if (!call.date_known) {
        ++analysis.undated_calls;
    }
    analysis.call_finished = true;
}

void reset_call() {
    analysis.call_record = call_fields{};
    free_transfers(transfers.download_list);
    free_transfers(transfers.upload_list);
    analysis.transfer_direction = direction::none;
}

}  // namespace korven
