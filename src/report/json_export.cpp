// --json=FILE: the whole run as one UTF-8 JSON document. The run and every call are written while
// the log is read (the calls with their transfers nested), the totals, the years, the months and the
// systems at its end. Texts of the log are converted from code page 437, names lose the log's leading
// blank; a cost that is not finite is null, with a note beside it that says what it was.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/files.h"
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/system_sums.h"
#include "tariff/tariff.h"

namespace korven {

namespace {

// A JSON text being made: it places its own commas, one before every value but the first of its
// object or array.
struct json_writer {
    std::string out;   // what is made and not yet written to the file
    bool after_value;  // the next value follows another one of its object or array
};

struct json_state {
    text_writer file;            // open while the log is read
    json_writer json;            // the document, a part at a time
    totals_by_month by_month;    // the calls of the period by month
    systems_by_name systems;     // the calls of the period by system
    unpriced_prefixes unpriced;  // the unpriced calls by cause and prefix
};

json_state json{};

// Appends the UTF-8 text as a JSON string.
// The bytes between two that need an escape go in at once: a byte at a time, the document took three
// times as long to write as the reports beside it.
void add_string(std::string& out, std::string_view utf8) {
    out += '"';
    std::size_t plain = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(utf8, plain, at - plain);
        if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += '\\';
            out += utf8[at];
        }
        plain = at + 1;
    }
    out.append(utf8, plain);
    out += '"';
}

// The comma a value needs, a line break when asked, and its key, if any.
void begin(json_writer& w, const char* key, bool on_new_line = false) {
    w.out += w.after_value ? "," : "";
    w.out += on_new_line ? "\n" : "";
    if (key != nullptr) {
        add_string(w.out, key);
        w.out += ':';
    }
    w.after_value = true;
}

void open(json_writer& w, const char* key, char bracket, bool on_new_line = false) {
    begin(w, key, on_new_line);
    w.out += bracket;
    w.after_value = false;
}

void close(json_writer& w, char bracket) {
    w.out += bracket;
    w.after_value = true;
}

void raw(json_writer& w, const char* key, std::string_view text) {
    begin(w, key);
    w.out += text;
}

void number(json_writer& w, const char* key, long long value) { raw(w, key, std::to_string(value)); }

void text(json_writer& w, const char* key, std::string_view utf8) {
    begin(w, key);
    add_string(w.out, utf8);
}

// A text of the log, converted from code page 437; null for one that memory could not hold.
void log_text(json_writer& w, const char* key, const char* logged) {
    logged != nullptr ? text(w, key, cp437_to_utf8(logged)) : raw(w, key, "null");
}

// A file name from the command line (path_to_utf8); null for none.
void path_text(json_writer& w, const char* key, const char* path) {
    path == nullptr ? raw(w, key, "null") : text(w, key, path_to_utf8(path));
}

void date(json_writer& w, const char* key, bool known, const calendar_date& day) {
    known ? text(w, key, iso_date(day)) : raw(w, key, "null");
}

// "cost": the number, or null and "cost_note" with what printf writes for it ("inf", "-nan", ...).
void cost(json_writer& w, const std::string& printed, bool finite) {
    raw(w, "cost", finite ? printed : "null");
    if (!finite) {
        text(w, "cost_note", "not finite: " + printed);
    }
}

void totals_members(json_writer& w, const totals& sums) {
    number(w, "calls", sums.calls);
    number(w, "online_seconds", sums.online_seconds);
    cost(w, money_text(sums.cost), std::isfinite(money_value(sums.cost)));
    number(w, "downloads", sums.downloads);
    number(w, "uploads", sums.uploads);
    number(w, "calls_without_tariff", sums.unpriced_calls);
    open(w, "unpriced_by_cause", '{');
    for (int cause = 1; cause < 4; ++cause) {
        number(w, cause_names[cause], sums.unpriced_by_cause[cause]);
    }
    close(w, '}');
    number(w, "repeats", sums.repeats);
    number(w, "doubtful_times", sums.doubtful_times);
}

void transfers(json_writer& w, const char* key, const transfer_entry* first) {
    open(w, key, '[');
    for (const transfer_entry* transfer = first; transfer != nullptr; transfer = transfer->next) {
        open(w, nullptr, '{');
        log_text(w, "file", transfer->file_name);
        log_text(w, "protocol", transfer->protocol);
        number(w, "cps", transfer->cps);
        close(w, '}');
    }
    close(w, ']');
}

void call_object(json_writer& w, const completed_call& call) {
    open(w, nullptr, '{', true);
    date(w, "date", call.date_known, call.date);
    log_text(w, "logged_date", std::string(call.log_date, strnlen(call.log_date, 8)).c_str());
    log_text(w, "time", call.time);
    log_text(w, "phone", call.phone);
    log_text(w, "system", without_leading_blank(call.name));
    log_text(w, "online", call.online);
    number(w, "online_seconds", call.online_seconds);
    cost(w, cost_text(call.cost), std::isfinite(call.cost));
    raw(w, "priced", call.cause == price_cause::priced ? "true" : "false");
    call.cause == price_cause::priced ? raw(w, "unpriced_cause", "null")
                                      : text(w, "unpriced_cause", cause_names[static_cast<int>(call.cause)]);
    text(w, "online_from", origin_names[static_cast<int>(call.origin)]);
    raw(w, "repeat", call.repeat ? "true" : "false");
    transfers(w, "downloads", call.first_download);
    transfers(w, "uploads", call.first_upload);
    close(w, '}');
}

// The files read, under the names they were opened by; the calls follow.
void run_object(json_writer& w, const run_settings& settings, const char* log_name) {
    open(w, nullptr, '{');
    open(w, "run", '{');
    path_text(w, "log", log_name);
    path_text(w, "tariff_file", tariffs.file_name);
    open(w, "period", '{');
    date(w, "from", settings.dates.has_from, settings.dates.from);
    date(w, "to", settings.dates.has_to, settings.dates.to);
    close(w, '}');
    text(w, "version", KORVEN_VERSION);
    close(w, '}');
    open(w, "calls", '[', true);
}

// A totals object with what names it first (a year, a month, a system).
template <typename naming>
void totals_object(json_writer& w, const totals& sums, naming&& name) {
    open(w, nullptr, '{', true);
    name();
    totals_members(w, sums);
    close(w, '}');
}

void closing_part(json_writer& w, const log_facts& log) {
    w.out += '\n';
    close(w, ']');
    open(w, "totals", '{', true);
    totals_members(w, total_of(json.by_month));
    close(w, '}');
    // The prefixes of each cause's unpriced calls, the most calls first.
    open(w, "unpriced_prefixes", '{', true);
    for (int cause = 1; cause < 4; ++cause) {
        open(w, cause_names[cause], '[');
        std::size_t left_out = 0;
        for (const auto& [prefix, calls] : most_frequent(json.unpriced.of_cause[cause], SIZE_MAX, left_out)) {
            open(w, nullptr, '{');
            log_text(w, "prefix", prefix.c_str());
            number(w, "calls", calls);
            close(w, '}');
        }
        close(w, ']');
    }
    close(w, '}');
    number(w, "replaced_calls", log.replaced_calls);
    open(w, "years", '[', true);
    for (const year_totals& year : every_year(json.by_month)) {
        totals_object(w, year.sums, [&] { number(w, "year", year.year); });
    }
    close(w, ']');
    open(w, "months", '[', true);
    for (const month_totals& month : every_month(json.by_month)) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
        totals_object(w, month.sums, [&] { text(w, "month", label); });
    }
    close(w, ']');
    open(w, "undated", '{', true);
    totals_members(w, json.by_month.undated);
    close(w, '}');
    open(w, "systems", '[', true);
    for (const auto& entry : json.systems) {
        const system_sums& system = entry.second;
        totals_object(w, system.sums, [&] {
            log_text(w, "name", without_leading_blank(entry.first.c_str()));
            log_text(w, "first_phone", system.first_phone.c_str());
            date(w, "first_date", system.any_dated, system.first_date);
            date(w, "last_date", system.any_dated, system.last_date);
        });
    }
    close(w, ']');
    close(w, '}');
    w.out += '\n';
}

// Writes what the writer made and empties it.
void write_part() {
    write_text(json.file, json.json.out.data(), json.json.out.size());
    json.json.out.clear();
}

}  // namespace

void json_export_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            if (input.settings->json_path != nullptr &&
                open_export_for_writing(json.file, input.settings->json_path, costs_shown | transfers_shown)) {
                run_object(json.json, *input.settings, input.log_name);
                write_part();
            }
            break;
        case report_step::take_call:
            if (is_open(json.file)) {
                call_object(json.json, *input.call);
                write_part();
                add_to_month(json.by_month, *input.call);
                add_to_system(json.systems, *input.call);
                count_unpriced(json.unpriced, *input.call);
            }
            break;
        case report_step::close:
            if (is_open(json.file)) {
                closing_part(json.json, *input.log);
                write_part();
            }
            close_writer(json.file);
            break;
        case report_step::after_run: break;
        case report_step::reset:
            close_writer(json.file);
            renew(json);
            break;
    }
}

}  // namespace korven
