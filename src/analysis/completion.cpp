#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "analysis/analysis.h"
#include "base/text.h"
#include "report/exports.h"
#include "report/period.h"
#include "report/report.h"
#include "run/options.h"
#include "tariff/tariff.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

// The call list's layout: the header line once, then one line per completed call.
constexpr char header_format[] = "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s";
// A call line is "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f"; its last field is made apart, by
// price_format, so that each distinct cost is converted once.
constexpr char call_format[] = "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %s";
constexpr char price_format[] = "%6.2f";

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

void settle_online_time(call_fields& call) {
    if (holds_clock(call.online)) {
        return;
    }
    if (holds_clock(call.hangup_time)) {
        copy_text(call.online, elapsed_between(call.hangup_time, call.time).text);
    } else if (holds_clock(call.exit_time)) {
        copy_text(call.online, elapsed_between(call.exit_time, call.time).text);
    } else {
        copy_text(call.online, no_time_text);
    }
}

// The price column for a cost, in `spare` when its text is too long to be kept.
const char* price_column(float cost, char (&spare)[48]) {
    auto bits = std::bit_cast<std::uint32_t>(cost);
    price_text& entry = analysis.price_texts[(bits * 2654435761u) >> 20 & (price_text_slots - 1)];
    if (entry.text[0] != '\0' && entry.cost_bits == bits) {
        return entry.text;
    }
    // Every text has at least six characters, so a slot in use never holds the empty text.
    int length = std::snprintf(spare, sizeof spare, price_format, static_cast<double>(cost));
    if (length > 0 && static_cast<std::size_t>(length) < sizeof entry.text) {
        std::memcpy(entry.text, spare, static_cast<std::size_t>(length) + 1);
        entry.cost_bits = bits;
    }
    return spare;
}

// The completed call as the exports take it.
completed_call exported_call(const call_fields& call, float cost) {
    completed_call done{};
    done.log_date = call.date;
    done.date_known = read_log_date(call.date, done.date);
    done.time = call.time;
    done.phone = call.phone;
    done.name = call.name;
    done.online = call.online;
    done.online_seconds = parse_clock_text(call.online);
    done.cost = cost;
    done.downloads = count_transfers(reports.download_list);
    done.uploads = count_transfers(reports.upload_list);
    done.first_download = reports.download_list.head;
    done.first_upload = reports.upload_list.head;
    return done;
}

}  // namespace

void write_call_list_header() {
    write_format(analysis.call_list, header_format, "Date", "Time", "Phone", "Name", "Online", "~~$");
}

void settle_call() {
    call_fields& call = analysis.call_record;
    settle_online_time(call);
    char prefix[sizeof(call_fields::phone) + 1];
    bool has_prefix = dialling_prefix(call.phone, prefix);
    price_call(tariffs.tariff_list, has_prefix ? prefix : nullptr, call.time, call.online);
}

void finish_call() {
    if (analysis.call_finished) {
        return;
    }
    settle_call();
    const call_fields& call = analysis.call_record;
    // A call outside the period is settled and closed, but leaves no trace in any report.
    if (call_in_period(run_options.dates, call.date)) {
        char price[48];  // the largest float takes 42 characters
        reports.statistics_tree =
            insert_totals(reports.statistics_tree, call.name, call.phone, call.online,
                          count_transfers(reports.download_list), count_transfers(reports.upload_list));
        write_format(analysis.call_list, call_format, call.date, call.time, call.phone, call.name, call.online,
                     price_column(tariffs.call_cost, price));
        if (exports_wanted()) {
            export_call(exported_call(call, tariffs.call_cost));
        }
    }
    analysis.call_finished = true;
}

void reset_call() {
    analysis.call_record = call_fields{};
    free_transfers(reports.download_list);
    free_transfers(reports.upload_list);
    analysis.transfer_direction = direction::none;
}

}  // namespace korven
