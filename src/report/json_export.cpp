// --json=FILE: the whole run as one UTF-8 JSON document. The run and every call are written while
// the log is read (the calls with their transfers nested), the totals, the years, the months and the
// systems at its end. Texts of the log are converted from code page 437, names lose the log's leading
// blank; a cost that is not finite is null, with a note beside it that says what it was.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/codepage.h"
#include "base/files.h"
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/system_sums.h"
#include "tariff/tariff.h"

namespace korven {

namespace {

// What a byte becomes inside a JSON string, copied whole (one store of eight bytes) and then counted
// by its length.
struct json_byte {
    char text[7];
    std::uint8_t length;
};
using byte_table = json_byte[256];

// The document being written: the bytes are made into a room kept from call to call and go to the
// file whenever it is full, a write_text for many calls.
struct json_writer {
    text_writer file;   // open while the log is read
    std::string bytes;  // the first `made` bytes are made and not yet written, the rest is room
    std::size_t made;
};

constexpr std::size_t json_part_size = 1 << 15;  // the room; a longer text grows it

struct json_state {
    json_writer json;            // the document, a part at a time
    bool after_call;             // a call is written: the next one follows a comma
    byte_table utf8_bytes;       // a byte of a UTF-8 text: itself or its escape
    byte_table cp437_bytes;      // a byte of a text of the log: its escape or its character's UTF-8
    totals_by_month by_month;    // the calls of the period by month
    systems_by_name systems;     // the calls of the period by system
    unpriced_prefixes unpriced;  // the unpriced calls by cause and prefix
};

json_state json{};

void set_byte(json_byte& entry, std::string_view text) {
    std::copy(text.begin(), text.end(), entry.text);
    entry.length = static_cast<std::uint8_t>(text.size());
}

// JSON escapes '"', '\' and the bytes below 0x20; the upper half of a text of the log is converted
// from code page 437, that of a UTF-8 text stays as it is.
void fill_byte_tables() {
    for (int value = 0; value < 256; ++value) {
        char byte = static_cast<char>(value);
        char escaped[8];
        int length = value < 0x20 ? std::snprintf(escaped, sizeof escaped, "\\u%04x", value)
                                  : std::snprintf(escaped, sizeof escaped, "\\%c", byte);
        bool escapes = value < 0x20 || byte == '"' || byte == '\\';
        std::string_view as_json = escapes ? std::string_view(escaped, length) : std::string_view(&byte, 1);
        set_byte(json.utf8_bytes[value], as_json);
        set_byte(json.cp437_bytes[value], value < 0x80 ? as_json : cp437_to_utf8({&byte, 1}));
    }
}

void write_made(json_writer& w) {
    write_text(w.file, w.bytes.data(), w.made);
    w.made = 0;
}

// The bytes made go to the file, and the room grows for a piece longer than it.
void make_room(json_writer& w, std::size_t most) {
    write_made(w);
    w.bytes.resize(std::max({w.bytes.size(), most, json_part_size}));
}

// Where `most` more bytes go; the caller then says where they ended (made_up_to).
char* room_for(json_writer& w, std::size_t most) {
    if (w.bytes.size() - w.made < most) {
        make_room(w, most);
    }
    return w.bytes.data() + w.made;
}

void made_up_to(json_writer& w, const char* end) { w.made = static_cast<std::size_t>(end - w.bytes.data()); }

void put_bytes(json_writer& w, std::string_view bytes) {
    std::memcpy(room_for(w, bytes.size()), bytes.data(), bytes.size());
    w.made += bytes.size();
}

// A piece of the document as written here, a key with its quotes, colon and comma: its length is
// known when compiled, and so its copy is a few moves.
template <std::size_t size>
void put(json_writer& w, const char (&piece)[size]) {
    std::memcpy(room_for(w, size), piece, size - 1);
    w.made += size - 1;
}

void put_comma_unless(json_writer& w, bool first) {
    if (!first) {
        put(w, ",");
    }
}

void put_number(json_writer& w, long long value) {
    char* at = room_for(w, 20);
    made_up_to(w, std::to_chars(at, at + 20, value).ptr);
}

// The text as a JSON string, each byte through the table.
void put_string(json_writer& w, std::string_view text, const byte_table& table) {
    char* at = room_for(w, 6 * text.size() + 10);  // six bytes a byte at most (\u001f), each entry copied whole
    *at++ = '"';
    for (char byte : text) {
        const json_byte& entry = table[static_cast<unsigned char>(byte)];
        std::memcpy(at, &entry, sizeof entry);
        at += entry.length;
    }
    *at++ = '"';
    made_up_to(w, at);
}

// The members: what goes before the value (a comma, the key with its quotes and colon), then the value.
template <std::size_t size>
void number(json_writer& w, const char (&before)[size], long long value) {
    put(w, before);
    put_number(w, value);
}

template <std::size_t size>
void text(json_writer& w, const char (&before)[size], std::string_view utf8) {
    put(w, before);
    put_string(w, utf8, json.utf8_bytes);
}

// A text of the log, converted from code page 437; null for one that memory could not hold.
template <std::size_t size>
void log_text(json_writer& w, const char (&before)[size], const char* logged) {
    put(w, before);
    logged != nullptr ? put_string(w, logged, json.cp437_bytes) : put(w, "null");
}

// A file name from the command line (path_to_utf8); null for none.
template <std::size_t size>
void path_text(json_writer& w, const char (&before)[size], const char* path) {
    put(w, before);
    path == nullptr ? put(w, "null") : put_string(w, path_to_utf8(path), json.utf8_bytes);
}

template <std::size_t size>
void date(json_writer& w, const char (&before)[size], bool known, const calendar_date& day) {
    put(w, before);
    known ? put_string(w, iso_date(day), json.utf8_bytes) : put(w, "null");
}

// ","cost": the number, or null and "cost_note" with what printf writes for it ("inf", "-nan", ...).
void cost(json_writer& w, std::string_view printed, bool finite) {
    put(w, ",\"cost\":");
    finite ? put_bytes(w, printed) : text(w, "null,\"cost_note\":", "not finite: " + std::string(printed));
}

void totals_members(json_writer& w, const totals& sums) {
    number(w, "\"calls\":", sums.calls);
    number(w, ",\"online_seconds\":", sums.online_seconds);
    cost(w, money_text(sums.cost), std::isfinite(money_value(sums.cost)));
    number(w, ",\"downloads\":", sums.downloads);
    number(w, ",\"uploads\":", sums.uploads);
    number(w, ",\"calls_without_tariff\":", sums.unpriced_calls);
    put(w, ",\"unpriced_by_cause\":{");
    for (int cause = 1; cause < 4; ++cause) {
        put_comma_unless(w, cause == 1);
        put_string(w, cause_names[cause], json.utf8_bytes);
        number(w, ":", sums.unpriced_by_cause[cause]);
    }
    number(w, "},\"repeats\":", sums.repeats);
    number(w, ",\"doubtful_times\":", sums.doubtful_times);
}

void transfers(json_writer& w, const transfer_entry* first) {
    put(w, "[");
    for (const transfer_entry* transfer = first; transfer != nullptr; transfer = transfer->next) {
        put_comma_unless(w, transfer == first);
        log_text(w, "{\"file\":", transfer->file_name);
        log_text(w, ",\"protocol\":", transfer->protocol);
        number(w, ",\"cps\":", transfer->cps);
        put(w, "}");
    }
    put(w, "]");
}

void call_object(json_writer& w, const completed_call& call) {
    put_comma_unless(w, !json.after_call);
    json.after_call = true;
    date(w, "\n{\"date\":", call.date_known, call.date);
    put(w, ",\"logged_date\":");
    put_string(w, {call.log_date, strnlen(call.log_date, 8)}, json.cp437_bytes);
    log_text(w, ",\"time\":", call.time);
    log_text(w, ",\"phone\":", call.phone);
    log_text(w, ",\"system\":", without_leading_blank(call.name));
    log_text(w, ",\"online\":", call.online);
    number(w, ",\"online_seconds\":", call.online_seconds);
    char printed[longest_cost_text];
    cost(w, {put_cost_text(std::end(printed), call.cost), std::end(printed)}, std::isfinite(call.cost));
    call.cause == price_cause::priced
        ? put(w, ",\"priced\":true,\"unpriced_cause\":null")
        : text(w, ",\"priced\":false,\"unpriced_cause\":", cause_names[static_cast<int>(call.cause)]);
    text(w, ",\"online_from\":", origin_names[static_cast<int>(call.origin)]);
    call.repeat ? put(w, ",\"repeat\":true,\"downloads\":") : put(w, ",\"repeat\":false,\"downloads\":");
    transfers(w, call.first_download);
    put(w, ",\"uploads\":");
    transfers(w, call.first_upload);
    put(w, "}");
}

// The files read, under the names they were opened by; the calls follow.
void run_object(json_writer& w, const run_settings& settings, const char* log_name) {
    path_text(w, "{\"run\":{\"log\":", log_name);
    path_text(w, ",\"tariff_file\":", tariffs.file_name);
    date(w, ",\"period\":{\"from\":", settings.dates.has_from, settings.dates.from);
    date(w, ",\"to\":", settings.dates.has_to, settings.dates.to);
    text(w, "},\"version\":", KORVEN_VERSION);
    put(w, "},\n\"calls\":[");
}

// A totals object with what names it first (a year, a month, a system).
template <typename naming>
void totals_object(json_writer& w, bool first, const totals& sums, naming&& name) {
    put_comma_unless(w, first);
    put(w, "\n{");
    name();
    put(w, ",");
    totals_members(w, sums);
    put(w, "}");
}

void closing_part(json_writer& w, const log_facts& log) {
    put(w, "\n],\n\"totals\":{");
    totals_members(w, total_of(json.by_month));
    // The prefixes of each cause's unpriced calls, the most calls first.
    put(w, "},\n\"unpriced_prefixes\":{");
    for (int cause = 1; cause < 4; ++cause) {
        put_comma_unless(w, cause == 1);
        put_string(w, cause_names[cause], json.utf8_bytes);
        put(w, ":[");
        std::size_t left_out = 0;
        bool first = true;
        for (const auto& [prefix, calls] : most_frequent(json.unpriced.of_cause[cause], SIZE_MAX, left_out)) {
            put_comma_unless(w, std::exchange(first, false));
            log_text(w, "{\"prefix\":", prefix.c_str());
            number(w, ",\"calls\":", calls);
            put(w, "}");
        }
        put(w, "]");
    }
    number(w, "},\"replaced_calls\":", log.replaced_calls);
    put(w, ",\n\"years\":[");
    bool first = true;
    for (const year_totals& year : every_year(json.by_month)) {
        totals_object(w, std::exchange(first, false), year.sums, [&] { number(w, "\"year\":", year.year); });
    }
    put(w, "],\n\"months\":[");
    first = true;
    for (const month_totals& month : every_month(json.by_month)) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
        totals_object(w, std::exchange(first, false), month.sums, [&] { text(w, "\"month\":", label); });
    }
    put(w, "],\n\"undated\":{");
    totals_members(w, json.by_month.undated);
    put(w, "},\n\"systems\":[");
    first = true;
    for (const auto& entry : json.systems) {
        const system_sums& system = entry.second;
        totals_object(w, std::exchange(first, false), system.sums, [&] {
            log_text(w, "\"name\":", without_leading_blank(entry.first.c_str()));
            log_text(w, ",\"first_phone\":", system.first_phone.c_str());
            date(w, ",\"first_date\":", system.any_dated, system.first_date);
            date(w, ",\"last_date\":", system.any_dated, system.last_date);
        });
    }
    put(w, "]}\n");
}

}  // namespace

void json_export_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            if (input.settings->json_path != nullptr && open_export_for_writing(json.json.file, input.settings->json_path,
                                                                                 costs_shown | transfers_shown)) {
                fill_byte_tables();
                run_object(json.json, *input.settings, input.log_name);
            }
            break;
        case report_step::take_call:
            if (is_open(json.json.file)) {
                call_object(json.json, *input.call);
                add_to_month(json.by_month, *input.call);
                add_to_system(json.systems, *input.call);
                count_unpriced(json.unpriced, *input.call);
            }
            break;
        case report_step::close:
            if (is_open(json.json.file)) {
                closing_part(json.json, *input.log);
            }
            write_made(json.json);
            close_writer(json.json.file);
            break;
        case report_step::after_run: break;
        case report_step::reset:
            write_made(json.json);
            close_writer(json.json.file);
            renew(json);
            break;
    }
}

}  // namespace korven
