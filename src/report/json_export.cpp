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

// What a byte becomes inside a JSON string: copied whole, one store of eight bytes, then counted.
struct json_byte {
    char text[7];
    std::uint8_t length;
};
using byte_table = json_byte[256];

// The document is made into a room kept from call to call, which goes to the file whenever it is
// full: a write_text for many calls.
struct json_state {
    text_writer file;   // open while the log is read
    std::string bytes;  // the first `made` bytes are made and not yet written, the rest is room
    std::size_t made;
    bool after_element;          // an element of the array being written (calls, years, ...) is written
    byte_table cp437_bytes;      // a byte of a text of the log: its escape or its character's UTF-8
    byte_table utf8_bytes;       // a byte of a UTF-8 text: itself or its escape
    totals_by_month by_month;    // the calls of the period by month
    systems_by_name systems;     // the calls of the period by system
    unpriced_prefixes unpriced;  // the unpriced calls by cause and prefix
};

json_state json{};

json_byte byte_of(std::string_view text) {
    json_byte entry{};
    std::copy(text.begin(), text.end(), entry.text);
    entry.length = static_cast<std::uint8_t>(text.size());
    return entry;
}

// JSON escapes '"', '\' and the bytes below 0x20; the upper half of a text of the log is converted
// from code page 437, that of a UTF-8 text stays as it is.
void fill_byte_tables() {
    for (int value = 0; value < 256; ++value) {
        char byte = static_cast<char>(value);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, value < 0x20 ? "\\u%04x" : "\\%c", value);
        bool escapes = value < 0x20 || byte == '"' || byte == '\\';
        json.utf8_bytes[value] = byte_of(escapes ? escaped : std::string_view(&byte, 1));
        json.cp437_bytes[value] = value < 0x80 ? json.utf8_bytes[value] : byte_of(cp437_to_utf8({&byte, 1}));
    }
}

void write_made(json_state& w) {
    write_text(w.file, w.bytes.data(), w.made);
    w.made = 0;
}

// Apart from room_for, which is then made inline where it is called: 8 M instructions of 534 M.
void make_room(json_state& w, std::size_t most) {
    write_made(w);  // the room is 32 KB, and grows only for a piece longer than it
    w.bytes.resize(std::max({w.bytes.size(), most, std::size_t{1} << 15}));
}

// Where `most` more bytes go; the caller then says where they ended (made_up_to).
char* room_for(json_state& w, std::size_t most) {
    if (w.bytes.size() - w.made < most) {
        make_room(w, most);
    }
    return w.bytes.data() + w.made;
}

void made_up_to(json_state& w, const char* end) { w.made = static_cast<std::size_t>(end - w.bytes.data()); }

// A piece of the document as written here, keys with their quotes, colons and commas: its length is
// known when compiled, and so its copy is a few moves.
template <std::size_t size>
void put(json_state& w, const char (&piece)[size]) {
    std::memcpy(room_for(w, size), piece, size - 1);
    w.made += size - 1;
}

// The piece that opens an array of elements with a comma between them (next_element).
template <std::size_t size>
void open_array(json_state& w, const char (&piece)[size]) {
    put(w, piece);
    w.after_element = false;
}

void next_element(json_state& w) {
    if (std::exchange(w.after_element, true)) {
        put(w, ",");
    }
}

// The text as a JSON string, each byte through the table.
void put_string(json_state& w, std::string_view text, const byte_table& table) {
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
void number(json_state& w, const char (&before)[size], long long value) {
    put(w, before);
    char* at = room_for(w, 20);
    made_up_to(w, std::to_chars(at, at + 20, value).ptr);
}

// A text of the log (nullptr when memory could not hold it: null) or one of the program's own, ASCII.
template <std::size_t size>
void text(json_state& w, const char (&before)[size], const char* value, const byte_table& table = json.cp437_bytes) {
    put(w, before);
    value != nullptr ? put_string(w, value, table) : put(w, "null");
}

// ,"cost": the number, or null and "cost_note" with what printf writes for it ("inf", "-nan", ...).
void cost(json_state& w, std::string_view printed, bool finite) {
    put(w, R"(,"cost":)");
    finite ? made_up_to(w, std::copy(printed.begin(), printed.end(), room_for(w, printed.size())))
           : text(w, R"(null,"cost_note":)", ("not finite: " + std::string(printed)).c_str());
}

void totals_members(json_state& w, const totals& sums) {
    number(w, R"("calls":)", sums.calls);
    number(w, R"(,"online_seconds":)", sums.online_seconds);
    cost(w, money_text(sums.cost), std::isfinite(money_value(sums.cost)));
    number(w, R"(,"downloads":)", sums.downloads);
    number(w, R"(,"uploads":)", sums.uploads);
    number(w, R"(,"calls_without_tariff":)", sums.unpriced_calls);
    put(w, R"(,"unpriced_by_cause":{)");
    for (int cause = 1; cause < 4; ++cause) {
        cause == 1 ? text(w, "", cause_names[cause]) : text(w, ",", cause_names[cause]);
        number(w, ":", sums.unpriced_by_cause[cause]);
    }
    number(w, R"(},"repeats":)", sums.repeats);
    number(w, R"(,"doubtful_times":)", sums.doubtful_times);
}

void transfers(json_state& w, const transfer_entry* first) {
    put(w, "[");
    for (const transfer_entry* transfer = first; transfer != nullptr; transfer = transfer->next) {
        transfer == first ? put(w, "{") : put(w, ",{");
        text(w, R"("file":)", transfer->file_name);
        text(w, R"(,"protocol":)", transfer->protocol);
        number(w, R"(,"cps":)", transfer->cps);
        put(w, "}");
    }
    put(w, "]");
}

void call_object(json_state& w, const completed_call& call) {
    next_element(w);
    text(w, "\n{\"date\":", call.date_known ? iso_date(call.date).c_str() : nullptr);
    put(w, R"(,"logged_date":)");
    put_string(w, {call.log_date, strnlen(call.log_date, 8)}, w.cp437_bytes);
    text(w, R"(,"time":)", call.time);
    text(w, R"(,"phone":)", call.phone);
    text(w, R"(,"system":)", without_leading_blank(call.name));
    text(w, R"(,"online":)", call.online);
    number(w, R"(,"online_seconds":)", call.online_seconds);
    char printed[longest_cost_text];
    cost(w, {put_cost_text(std::end(printed), call.cost), std::end(printed)}, std::isfinite(call.cost));
    call.cause == price_cause::priced
        ? put(w, R"(,"priced":true,"unpriced_cause":null)")
        : text(w, R"(,"priced":false,"unpriced_cause":)", cause_names[static_cast<int>(call.cause)]);
    text(w, R"(,"online_from":)", origin_names[static_cast<int>(call.origin)]);
    call.repeat ? put(w, R"(,"repeat":true,"downloads":)") : put(w, R"(,"repeat":false,"downloads":)");
    transfers(w, call.first_download);
    put(w, R"(,"uploads":)");
    transfers(w, call.first_upload);
    put(w, "}");
}

// The files read, under the names they were opened by (path_to_utf8); the calls follow.
void run_object(json_state& w, const run_settings& settings, const char* log_name) {
    const period& dates = settings.dates;
    text(w, R"({"run":{"log":)", path_to_utf8(log_name).c_str(), w.utf8_bytes);
    text(w, R"(,"tariff_file":)", tariffs.file_name != nullptr ? path_to_utf8(tariffs.file_name).c_str() : nullptr,
         w.utf8_bytes);
    text(w, R"(,"period":{"from":)", dates.has_from ? iso_date(dates.from).c_str() : nullptr);
    text(w, R"(,"to":)", dates.has_to ? iso_date(dates.to).c_str() : nullptr);
    text(w, R"(},"version":)", KORVEN_VERSION);
    open_array(w, "},\n\"calls\":[");
}

// A totals object with what names it first (a year, a month, a system).
template <typename naming>
void totals_object(json_state& w, const totals& sums, naming&& name) {
    next_element(w);
    put(w, "\n{");
    name();
    put(w, ",");
    totals_members(w, sums);
    put(w, "}");
}

void closing_part(json_state& w, const log_facts& log) {
    put(w, "\n],\n\"totals\":{");
    totals_members(w, total_of(w.by_month));
    // The prefixes of each cause's unpriced calls, the most calls first.
    put(w, "},\n\"unpriced_prefixes\":{");
    for (int cause = 1; cause < 4; ++cause) {
        cause == 1 ? text(w, "", cause_names[cause]) : text(w, ",", cause_names[cause]);
        open_array(w, ":[");
        std::size_t left_out = 0;
        for (const auto& [prefix, calls] : most_frequent(w.unpriced.of_cause[cause], SIZE_MAX, left_out)) {
            next_element(w);
            text(w, R"({"prefix":)", prefix.c_str());
            number(w, R"(,"calls":)", calls);
            put(w, "}");
        }
        put(w, "]");
    }
    number(w, R"(},"replaced_calls":)", log.replaced_calls);
    open_array(w, ",\n\"years\":[");
    for (const year_totals& year : every_year(w.by_month)) {
        totals_object(w, year.sums, [&] { number(w, R"("year":)", year.year); });
    }
    open_array(w, "],\n\"months\":[");
    for (const month_totals& month : every_month(w.by_month)) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
        totals_object(w, month.sums, [&] { text(w, R"("month":)", label); });
    }
    put(w, "],\n\"undated\":{");
    totals_members(w, w.by_month.undated);
    open_array(w, "},\n\"systems\":[");
    for (const auto& entry : w.systems) {
        const system_sums& system = entry.second;
        totals_object(w, system.sums, [&] {
            text(w, R"("name":)", without_leading_blank(entry.first.c_str()));
            text(w, R"(,"first_phone":)", system.first_phone.c_str());
            text(w, R"(,"first_date":)", system.any_dated ? iso_date(system.first_date).c_str() : nullptr);
            text(w, R"(,"last_date":)", system.any_dated ? iso_date(system.last_date).c_str() : nullptr);
        });
    }
    put(w, "]}\n");
}

void take_call(const completed_call& call) {
    call_object(json, call);
    add_to_month(json.by_month, call);
    add_to_system(json.systems, call);
    count_unpriced(json.unpriced, call);
}

}  // namespace

void json_export_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            if (input.settings->json_path != nullptr &&
                open_export_for_writing(json.file, input.settings->json_path, costs_shown | transfers_shown)) {
                fill_byte_tables();
                run_object(json, *input.settings, input.log_name);
                make_rows_beside(take_call, true);
            }
            break;
        case report_step::take_call: break;  // taken beside the log pass
        case report_step::close:
            if (is_open(json.file)) {
                closing_part(json, *input.log);
            }
            write_made(json);
            close_writer(json.file);
            break;
        case report_step::after_run: break;
        case report_step::reset:
            write_made(json);
            close_writer(json.file);
            renew(json);
            break;
    }
}

}  // namespace korven
