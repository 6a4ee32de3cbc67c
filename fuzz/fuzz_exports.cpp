// Fuzz target: a whole run that writes every export and prints every view, with its options taken
// from the first bytes of the input and the rest as the usage log. Byte 0 chooses the CSV dialect
// (bits 0-1, 0 for none given), the order of the systems (bits 2-4, 1 to 4 for cost, time, calls,
// name) and --monthly and --yearly (bits 5 and 6); byte 1 --html-calls (bits 0-1, 1 all, 2 none) and
// --top (bits 2-7, 0 for none given); bytes 2-3 and 4-5 --from and --to (see date_option).
// Besides the sanitizers and leaks it reads the three CSVs with a strict RFC 4180 reader in the
// dialect's form (with control bytes refused where the texts are cleaned), the JSON with a strict
// RFC 8259 parser, and the page for its elements, all as UTF-8; and it checks that the exports agree
// on the number of calls, transfers and systems. The terminal views go to /dev/null: only the
// sanitizers watch them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format_checks.h"
#include "fuzz_support.h"

namespace {

using namespace korven::fuzzing;

constexpr std::size_t option_bytes = 6;

constexpr const char* export_names[] = {"calls.csv", "transfers.csv", "systems.csv", "report.json", "report.html"};

struct dialect_row {
    const char* option;  // the option that chooses it, or nullptr for none given
    csv_rules rules;     // of the systems, and of the calls and the transfers but that these are cleaned only when
                         // a dialect is named
};
constexpr dialect_row dialects[] = {
    {nullptr, {',', false, true}},
    {"--csv-dialect=rfc4180", {',', false, true}},
    {"--csv-dialect=spreadsheet", {',', true, true}},
    {"--csv-dialect=spreadsheet-semicolon", {';', true, true}},
};

constexpr const char* orders[] = {"--sort=cost", "--sort=time", "--sort=calls", "--sort=name"};
constexpr const char* html_calls[] = {"--html-calls=all", "--html-calls=none"};

// A day as a number that orders as the days do: year, month and day as decimal digits.
constexpr int day_number(int year, int month, int day) { return year * 10000 + month * 100 + day; }

struct date_choice {
    std::string text;  // the option's value; empty for none given
    int first, last;   // the days it begins and ends the period with, as day_number gives them
};

// Two bytes as a date of one of the forms --from and --to take: bits 0-1 of the first the form
// (none, year, month, day), its bits 2-5 the year from 1986, the second the month and the day.
date_choice date_option(std::uint8_t form_and_year, std::uint8_t month_and_day) {
    int year = 1986 + ((form_and_year >> 2) & 15);
    int month = 1 + month_and_day % 12;
    int day = 1 + (month_and_day / 12) % 28;
    char text[16];
    switch (form_and_year & 3) {
        case 1:
            std::snprintf(text, sizeof text, "%04d", year);
            return {text, day_number(year, 1, 1), day_number(year, 12, 31)};
        case 2:
            std::snprintf(text, sizeof text, "%04d-%02d", year, month);
            return {text, day_number(year, month, 1), day_number(year, month, 31)};
        case 3:
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            return {text, day_number(year, month, day), day_number(year, month, day)};
        default: return {"", 0, day_number(9999, 12, 31)};
    }
}

std::vector<std::string> options_of(const std::uint8_t* bytes) {
    std::vector<std::string> options{"/U" + in_scratch("TELIX.USE"),
                                     "/$" + in_scratch("KORVEN.PAY"),
                                     "/T" + in_scratch("KORVEN.TLC"),
                                     "/S" + in_scratch("KORVEN.STT"),
                                     "/x",
                                     "--csv=" + in_scratch("calls.csv"),
                                     "--transfers=" + in_scratch("transfers.csv"),
                                     "--systems=" + in_scratch("systems.csv"),
                                     "--json=" + in_scratch("report.json"),
                                     "--html=" + in_scratch("report.html")};
    if (const char* dialect = dialects[bytes[0] & 3].option) {
        options.emplace_back(dialect);
    }
    if (unsigned order = (bytes[0] >> 2) & 7; order >= 1 && order <= 4) {
        options.emplace_back(orders[order - 1]);
    }
    if ((bytes[0] & 0x20) != 0) {
        options.emplace_back("--monthly");
    }
    if ((bytes[0] & 0x40) != 0) {
        options.emplace_back("--yearly");
    }
    if (unsigned listing = bytes[1] & 3; listing == 1 || listing == 2) {
        options.emplace_back(html_calls[listing - 1]);
    }
    if (unsigned top = bytes[1] >> 2; top != 0) {
        options.push_back("--top=" + std::to_string(top));
    }
    date_choice from = date_option(bytes[2], bytes[3]);
    date_choice to = date_option(bytes[4], bytes[5]);
    if (to.last < from.first) {
        std::swap(from, to);  // a period that ends before it begins is refused
    }
    if (!from.text.empty()) {
        options.push_back("--from=" + from.text);
    }
    if (!to.text.empty()) {
        options.push_back("--to=" + to.text);
    }
    return options;
}

void check(const std::string& fault, const char* file) {
    if (!fault.empty()) {
        fail((std::string(file) + ": " + fault).c_str());
    }
}

csv_table checked_csv(const char* name, const csv_rules& rules) {
    csv_table table = read_csv(read_file(name), rules);
    check(table.fault, name);
    return table;
}

std::size_t items_of(const json_value& object, const char* name) {
    const json_value* array = object.member(name);
    if (array == nullptr || array->type != json_value::kind::array) {
        fail("the JSON lacks an array it always holds");
    }
    return array->items.size();
}

// The exports tell the same calls, transfers and systems.
void compare(const csv_table& calls, const csv_table& transfers, const csv_table& systems, const json_value& json) {
    if (json.type != json_value::kind::object) {
        fail("the JSON is no object");
    }
    if (calls.rows.size() - 1 != items_of(json, "calls")) {
        fail("the CSV and the JSON hold different numbers of calls");
    }
    std::size_t json_transfers = 0;
    for (const json_value& call : json.member("calls")->items) {
        json_transfers += items_of(call, "downloads") + items_of(call, "uploads");
    }
    if (transfers.rows.size() - 1 != json_transfers) {
        fail("the transfers' CSV and the JSON hold different numbers of transfers");
    }
    if (systems.rows.size() - 1 != items_of(json, "systems")) {
        fail("the systems' CSV and the JSON hold different numbers of systems");
    }
}

// The readers must refuse what breaks their format, or the target would check nothing: a few
// faults of each, beside sound files, tried once at the start.
struct format_case {
    std::string text;
    bool sound;
};

void check_the_checks() {
    const std::string mark = "\xEF\xBB\xBF";
    const csv_rules comma{',', false, true};
    const csv_rules semicolon{';', true, true};
    const csv_rules kept{',', false, false};
    const format_case comma_cases[] = {
        {R"(a,"b ""c""")"
         "\r\n"
         R"(1,"x;,y")"
         "\r\n",
         true},
        {"a,b\r\n1\r\n", false},
        {"a,b\n1,2\n", false},
        {"a,b\r\n1,2", false},
        {"a,\"b\r\n", false},
        {"a,b\"c\r\n", false},
        {"a,\"b\"c\r\n", false},
        {"a,\"\x01\"\r\n", false},
        {"a,\xC3\r\n", false},
        {mark + "a\r\n", false},
        {"", false},
    };
    const format_case json_cases[] = {
        {R"( {"a":[1,-0.5e+3,true,null,"\u00e9\n"],"b":{}})"
         "\r\n",
         true},
        {R"({"a":1,})", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"{'a':1}", false},
        {"[\"\t\"]", false},
        {R"(["\x"])", false},
        {"[1] 2", false},
        {"[tru]", false},
        {"[\"\xFF\"]", false},
        {R"(["\u12"])", false},
        {"", false},
        {"[+1]", false},
        {"[1e]", false},
    };
    const std::string head = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">";
    const format_case page_cases[] = {
        {head + R"(<style>a<b{}</style></head><body><p class="x">&lt;&#39;<svg><rect/></svg></p><!-- <x -->)"
                "</body></html>\r\n",
         true},
        {head + "</head><body><p></b></body></html>\r\n", false},
        {head + "</head><body><p></body></html>\r\n", false},
        {head + "</head><body></body></html>", false},
        {head + "</head><body>1 < 2</body></html>\r\n", false},
        {head + "</head><body>a & b</body></html>\r\n", false},
        {head + "</head><body>\x01</body></html>\r\n", false},
        {head + "</head><body>\xC2\x85</body></html>\r\n", false},
        {head + R"(</head><body><p title="a<b"></p></body></html>)"
                "\r\n",
         false},
        {head + "</head><body>\n</body></html>\r\n", false},
    };
    bool right = read_csv(mark + "a;b\r\n1,5;\"\xC3\xBC\"\r\n", semicolon).fault.empty() &&
                 !read_csv("a,b\r\n", semicolon).fault.empty() && read_csv("a,\"\x01\"\r\n", kept).fault.empty();
    for (const format_case& sample : comma_cases) {
        right &= read_csv(sample.text, comma).fault.empty() == sample.sound;
    }
    for (const format_case& sample : json_cases) {
        right &= read_json(sample.text).fault.empty() == sample.sound;
    }
    for (const format_case& sample : page_cases) {
        right &= html_fault(sample.text).empty() == sample.sound;
    }
    if (!right) {
        fail("a format check takes a broken file or refuses a sound one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    prepare_process();
    check_the_checks();
    write_file("KORVEN.PAY", fixed_tariffs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < option_bytes) {
        return -1;  // not kept in the corpus
    }
    for (const char* name : export_names) {
        remove_file(name);
    }
    write_file("TELIX.USE",
               log_marker_line + std::string(reinterpret_cast<const char*>(data) + option_bytes, size - option_bytes));
    run_whole(options_of(data));

    const dialect_row& dialect = dialects[data[0] & 3];
    csv_rules call_rules = dialect.rules;
    call_rules.cleaned = dialect.option != nullptr;
    csv_table calls = checked_csv("calls.csv", call_rules);
    csv_table transfers = checked_csv("transfers.csv", call_rules);
    csv_table systems = checked_csv("systems.csv", dialect.rules);
    json_document json = read_json(read_file("report.json"));
    check(json.fault, "report.json");
    check(html_fault(read_file("report.html")), "report.html");
    compare(calls, transfers, systems, json.root);
    return 0;
}
