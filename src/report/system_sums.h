// The calls of each system summed, for the exports and views that show one line per system, and
// their orders (--sort).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "report/reports.h"
#include "report/totals.h"

namespace korven {

/// The calls of one system; it is kept under its whole name as the log writes it, as the statistics are.
struct system_sums {
    std::string first_phone;   // the number of its first call, as logged
    totals sums;               // its calls
    bool any_dated;            // a call's date could be read: first_date and last_date hold
    calendar_date first_date;  // the earliest date of its calls
    calendar_date last_date;   // the latest date of its calls
};

using systems_by_name = std::map<std::string, system_sums, std::less<>>;

/// One system of an ordered list, pointing into the map.
struct listed_system {
    const std::string* name;
    const system_sums* sums;
};

/// The year under which --per-year keeps the calls whose date cannot be read: after every real one.
inline constexpr int undated_year = 10000;
/// The key of a call's block: its year (undated_year) with --per-year, else 0 for every call.
inline int year_key(bool per_year, const completed_call& call) {
    return !per_year ? 0 : call.date_known ? call.date.year : undated_year;
}

void add_to_system(systems_by_name& systems, const completed_call& call);
/// The systems in the order asked for: most first for cost, time and calls (equal ones by name), or by name.
std::vector<listed_system> systems_in_order(const systems_by_name& systems, system_order order);
/// A sum of money as a number: the cents as whole units, or the double sum past them.
double money_value(const money& total);

}  // namespace korven
