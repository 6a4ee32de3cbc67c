// --top=N: after the run, the N systems with the most cost and the N with the most online time, each
// with its share of the period's total; with --sort, one table of the first N systems in that order;
// with --per-year, the tables of each year.
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "report/csv_format.h"
#include "report/rows.h"
#include "report/system_sums.h"

namespace korven {

namespace {

struct top_tables_state {
    long count;                              // N, or 0 when --top was not given
    system_order order;                      // --sort, or unnamed for the two tables
    bool per_year;                           // --per-year: the tables of each year
    std::map<int, systems_by_name> by_year;  // the calls by system, by year with --per-year, else under 0
};

top_tables_state top{};

constexpr std::size_t name_width = 30;  // characters of a name shown
constexpr char title_format[] = "\nTop %ld by %s";
constexpr char header_format[] = "\n%-30s %7s %12s %13s %6s";
constexpr char line_format[] = "\n%s %7ld %12s %13s %5.1f%%";
constexpr char end_of_table[] = "\n";

// The name as the terminal shows it: UTF-8 without control bytes, cut or padded to name_width characters.
std::string name_column(const std::string& name) {
    std::string utf8 = cleaned_utf8(without_leading_blank(name.c_str()));
    std::string column;
    std::size_t characters = 0;
    for (char c : utf8) {
        bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_character && characters == name_width) {
            break;
        }
        characters += starts_character ? 1 : 0;
        column += c;
    }
    column.append(name_width - characters, ' ');
    return column;
}

double share(double part, double whole) { return whole != 0 ? 100 * part / whole : 0; }

const char* order_title(system_order order) {
    switch (order) {
        case system_order::unnamed:
        case system_order::name: break;
        case system_order::cost: return "cost";
        case system_order::time: return "online time";
        case system_order::calls: return "calls";
    }
    return "name";
}

// The share is of the cost, but of the online time in the table by time, and of the calls in the one by calls.
double share_of(const totals& sums, const totals& all, system_order order) {
    switch (order) {
        case system_order::time:
            return share(static_cast<double>(sums.online_seconds), static_cast<double>(all.online_seconds));
        case system_order::calls: return share(static_cast<double>(sums.calls), static_cast<double>(all.calls));
        case system_order::unnamed:
        case system_order::name:
        case system_order::cost: break;
    }
    return share(money_value(sums.cost), money_value(all.cost));
}

void print_table(system_order order, const systems_by_name& systems) {
    totals all{};
    for (const auto& [name, system] : systems) {
        add_totals(all, system.sums);
    }
    print_out(title_format, top.count, order_title(order));
    print_out(header_format, "System", "Calls", "Online", "Cost", "Share");
    long shown = 0;
    for (const listed_system& system : systems_in_order(systems, order)) {
        if (shown++ == top.count) {
            break;
        }
        const totals& sums = system.sums->sums;
        print_out(line_format, name_column(*system.name).c_str(), sums.calls,
                  duration_text_of(sums.online_seconds).text, money_text(sums.cost).c_str(),
                  share_of(sums, all, order));
    }
    print_out(end_of_table);
}

}  // namespace

void top_tables_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            top.count = input.settings->top_count;
            top.order = input.settings->order;
            top.per_year = input.settings->per_year;
            if (top.count > 0 && !top.per_year) {
                top.by_year.try_emplace(0);  // the tables are printed for a period without calls too
            }
            break;
        case report_step::take_call:
            if (top.count > 0) {
                add_to_system(top.by_year[year_key(top.per_year, *input.call)], *input.call);
            }
            break;
        case report_step::close: break;
        case report_step::after_run:
            for (const auto& [year, systems] : top.by_year) {
                if (top.per_year) {
                    print_out("\n%s", year != undated_year ? std::to_string(year).c_str() : "undated");
                }
                print_table(top.order == system_order::unnamed ? system_order::cost : top.order, systems);
                if (top.order == system_order::unnamed) {
                    print_table(system_order::time, systems);
                }
            }
            break;
        case report_step::reset: renew(top); break;
    }
}

}  // namespace korven
