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

struct json_state {
    text_writer file;          // open while the log is read
    bool any_call;             // a call was written: the next is preceded by a comma
    totals_by_month by_month;     // the calls of the period by month
    systems_by_name systems;      // the calls of the period by system
    unpriced_prefixes unpriced;   // the unpriced calls by cause and prefix
};

json_state json{};

// Appends the UTF-8 text as a JSON string.
void add_string(std::string& out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void add_log_text(std::string& out, const char* text) { add_string(out, cp437_to_utf8(text)); }

void add_path(std::string& out, const char* path) { add_string(out, path_to_utf8(path)); }

void add_key(std::string& out, const char* key) {
    add_string(out, key);
    out += ':';
}

void add_number(std::string& out, const char* key, long long value) {
    add_key(out, key);
    out += std::to_string(value);
}

// "cost": the number, or null and "cost_note" with what printf writes for it ("inf", "-nan", ...).
void add_cost(std::string& out, const std::string& text, bool finite) {
    add_key(out, "cost");
    if (finite) {
        out += text;
        return;
    }
    out += "null,";
    add_key(out, "cost_note");
    add_string(out, "not finite: " + text);
}

void add_totals(std::string& out, const totals& sums) {
    add_number(out, "calls", sums.calls);
    out += ',';
    add_number(out, "online_seconds", sums.online_seconds);
    out += ',';
    add_cost(out, money_text(sums.cost), std::isfinite(money_value(sums.cost)));
    out += ',';
    add_number(out, "downloads", sums.downloads);
    out += ',';
    add_number(out, "uploads", sums.uploads);
    out += ',';
    add_number(out, "calls_without_tariff", sums.unpriced_calls);
    out += ",\"unpriced_by_cause\":{";
    for (int cause = 1; cause < 4; ++cause) {
        add_number(out, cause_names[cause], sums.unpriced_by_cause[cause]);
        out += cause < 3 ? "," : "},";
    }
    add_number(out, "repeats", sums.repeats);
    out += ',';
    add_number(out, "doubtful_times", sums.doubtful_times);
}

void add_date(std::string& out, const char* key, bool known, const calendar_date& date) {
    add_key(out, key);
    if (known) {
        add_string(out, iso_date(date));
    } else {
        out += "null";
    }
}

void add_transfers(std::string& out, const char* key, const transfer_entry* first) {
    add_key(out, key);
    out += '[';
    for (const transfer_entry* transfer = first; transfer != nullptr; transfer = transfer->next) {
        out += "{";
        add_key(out, "file");
        transfer->file_name != nullptr ? add_log_text(out, transfer->file_name) : void(out += "null");
        out += ',';
        add_key(out, "protocol");
        transfer->protocol != nullptr ? add_log_text(out, transfer->protocol) : void(out += "null");
        out += ',';
        add_number(out, "cps", transfer->cps);
        out += transfer->next != nullptr ? "}," : "}";
    }
    out += ']';
}

std::string call_object(const completed_call& call) {
    std::string out = json.any_call ? ",\n{" : "\n{";
    add_date(out, "date", call.date_known, call.date);
    out += ',';
    add_key(out, "logged_date");
    add_log_text(out, std::string(call.log_date, strnlen(call.log_date, 8)).c_str());
    out += ',';
    add_key(out, "time");
    add_log_text(out, call.time);
    out += ',';
    add_key(out, "phone");
    add_log_text(out, call.phone);
    out += ',';
    add_key(out, "system");
    add_log_text(out, without_leading_blank(call.name));
    out += ',';
    add_key(out, "online");
    add_log_text(out, call.online);
    out += ',';
    add_number(out, "online_seconds", call.online_seconds);
    out += ',';
    add_cost(out, cost_text(call.cost), std::isfinite(call.cost));
    out += ",\"priced\":";
    out += call.cause == price_cause::priced ? "true" : "false";
    out += ",\"unpriced_cause\":";
    call.cause == price_cause::priced ? void(out += "null") : add_string(out, cause_names[static_cast<int>(call.cause)]);
    out += ',';
    add_key(out, "online_from");
    add_string(out, origin_names[static_cast<int>(call.origin)]);
    out += call.repeat ? ",\"repeat\":true," : ",\"repeat\":false,";
    add_transfers(out, "downloads", call.first_download);
    out += ',';
    add_transfers(out, "uploads", call.first_upload);
    out += '}';
    return out;
}

// The files read, under the names they were opened by.
std::string run_object(const run_settings& settings, const char* log_name) {
    std::string out = "{\"run\":{";
    add_key(out, "log");
    add_path(out, log_name);
    out += ',';
    add_key(out, "tariff_file");
    tariffs.file_name != nullptr ? add_path(out, tariffs.file_name) : void(out += "null");
    out += ",\"period\":{";
    add_date(out, "from", settings.dates.has_from, settings.dates.from);
    out += ',';
    add_date(out, "to", settings.dates.has_to, settings.dates.to);
    out += "},";
    add_key(out, "version");
    add_string(out, KORVEN_VERSION);
    out += "},\n\"calls\":[";
    return out;
}

// The prefixes of each cause's unpriced calls, the most calls first.
std::string unpriced_part() {
    std::string out = "\n\"unpriced_prefixes\":{";
    for (int cause = 1; cause < 4; ++cause) {
        add_key(out, cause_names[cause]);
        const char* comma = "[";
        std::size_t left_out = 0;
        for (const auto& [prefix, calls] : most_frequent(json.unpriced.of_cause[cause], SIZE_MAX, left_out)) {
            out += comma;
            out += "{";
            add_key(out, "prefix");
            add_log_text(out, prefix.c_str());
            out += ',';
            add_number(out, "calls", calls);
            out += '}';
            comma = ",";
        }
        out += *comma == '[' ? "[]" : "]";
        out += cause < 3 ? "," : "},";
    }
    return out;
}

std::string closing_part(const log_facts& log) {
    std::string out = "\n],\n\"totals\":{";
    add_totals(out, total_of(json.by_month));
    out += "}," + unpriced_part();
    add_number(out, "replaced_calls", log.replaced_calls);
    out += ",\n\"years\":[";
    const char* comma = "";
    for (const year_totals& year : every_year(json.by_month)) {
        out += comma;
        out += "\n{";
        add_number(out, "year", year.year);
        out += ',';
        add_totals(out, year.sums);
        out += '}';
        comma = ",";
    }
    out += "],\n\"months\":[";
    comma = "";
    for (const month_totals& month : every_month(json.by_month)) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
        out += comma;
        out += "\n{";
        add_key(out, "month");
        add_string(out, label);
        out += ',';
        add_totals(out, month.sums);
        out += '}';
        comma = ",";
    }
    out += "],\n\"undated\":{";
    add_totals(out, json.by_month.undated);
    out += "},\n\"systems\":[";
    comma = "";
    for (const auto& [name, system] : json.systems) {
        out += comma;
        out += "\n{";
        add_key(out, "name");
        add_log_text(out, without_leading_blank(name.c_str()));
        out += ',';
        add_key(out, "first_phone");
        add_log_text(out, system.first_phone.c_str());
        out += ',';
        add_date(out, "first_date", system.any_dated, system.first_date);
        out += ',';
        add_date(out, "last_date", system.any_dated, system.last_date);
        out += ',';
        add_totals(out, system.sums);
        out += '}';
        comma = ",";
    }
    out += "]}\n";
    return out;
}

void write_string(const std::string& text) { write_text(json.file, text.data(), text.size()); }

}  // namespace

void json_export_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            if (input.settings->json_path != nullptr &&
                open_export_for_writing(json.file, input.settings->json_path, costs_shown | transfers_shown)) {
                write_string(run_object(*input.settings, input.log_name));
            }
            break;
        case report_step::take_call:
            if (is_open(json.file)) {
                write_string(call_object(*input.call));
                json.any_call = true;
                add_to_month(json.by_month, *input.call);
                add_to_system(json.systems, *input.call);
                count_unpriced(json.unpriced, *input.call);
            }
            break;
        case report_step::close:
            if (is_open(json.file)) {
                write_string(closing_part(*input.log));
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
