#include "report/system_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korven {

namespace {

// A cost that is not a number goes last, so that the order stays strict.
double cost_key(const listed_system& system) {
    double value = money_value(system.sums->sums.cost);
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
}

// Whether `a` comes before `b` in the order; false for equals, which then keep name order.
bool goes_before(const listed_system& a, const listed_system& b, system_order order) {
    switch (order) {
        case system_order::unnamed:
        case system_order::name: break;
        case system_order::cost: return cost_key(a) > cost_key(b);
        case system_order::time: return a.sums->sums.online_seconds > b.sums->sums.online_seconds;
        case system_order::calls: return a.sums->sums.calls > b.sums->sums.calls;
    }
    return false;
}

}  // namespace

void add_to_system(systems_by_name& systems, const completed_call& call) {
    // Looked up by a view of the name first: try_emplace made a std::string of it for every call.
    auto place = systems.find(std::string_view(call.name));
    if (place == systems.end()) {
        place = systems.try_emplace(call.name).first;
        place->second.first_phone = call.phone;
    }
    system_sums& system = place->second;
    add_call(system.sums, call);
    if (call.date_known) {
        system.first_date = system.any_dated ? std::min(system.first_date, call.date) : call.date;
        system.last_date = system.any_dated ? std::max(system.last_date, call.date) : call.date;
        system.any_dated = true;
    }
}

std::vector<listed_system> systems_in_order(const systems_by_name& systems, system_order order) {
    std::vector<listed_system> list;
    list.reserve(systems.size());
    for (const auto& [name, sums] : systems) {
        list.push_back({&name, &sums});
    }
    std::stable_sort(list.begin(), list.end(),
                     [order](const listed_system& a, const listed_system& b) { return goes_before(a, b, order); });
    return list;
}

double money_value(const money& total) {
    // A cost that is not finite never reaches the cents, so the double sum must answer for it.
    if (!std::isfinite(total.sum) || total.cents_overflow) {
        return total.sum;
    }
    return static_cast<double>(total.cents) / 100;
}

}  // namespace korven
