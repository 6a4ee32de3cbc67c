// The tariff file and the pricing of a call.
#pragma once

#include <cstdint>

namespace korven {

inline constexpr int band_text_size = 6;  // at most 5 characters, HH:MM, and the terminator

/// One row of the tariff file.
struct tariff_entry {
    char* prefix;                     // dialling prefix with its trailing "-", owned
    char band_start[band_text_size];  // start of the band of the day, HH:MM
    char band_end[band_text_size];    // end of the band of the day, HH:MM
    std::int32_t start_clock;         // band_start as band_clock_value reads it, read once
    std::int32_t end_clock;           // band_end likewise
    float first_minutes;              // length of the first block, in minutes
    float first_rate;                 // price of one minute of the first block
    float unit_minutes;               // length of every further unit, in minutes
    float unit_price;                 // price of one further unit
    tariff_entry* next;               // the following row in file order
};

struct tariff_state {
    tariff_entry* tariff_list;  // the rows in file order
    tariff_entry* last_row;     // the tail of tariff_list, so that appending does not walk it
    float call_cost;            // cost of the call priced last
};

extern tariff_state tariffs;

/// Reads the tariff file (the given path or KORVEN.PAY) into tariff_list.
void load_tariffs(const char* tariff_path);
/// Appends a row to tariff_list, copying the prefix and at most 5 characters of each band text.
/// Returns the head of the list; leaves the list as it was when memory runs out.
tariff_entry* append_tariff(tariff_entry* list, const char* prefix, const char* band_start, const char* band_end,
                            float first_minutes, float first_rate, float unit_minutes, float unit_price);
/// Sets call_cost from the first row whose prefix and band fit the call (0 when none does); returns `list`.
tariff_entry* price_call(tariff_entry* list, const char* prefix, const char* connect_time, const char* online);
/// 0 when the connect time lies in the band, -1 when it does not.
int in_time_band(const char* connect_time, const char* band_start, const char* band_end);
/// A clock text as the bands compare it: hours * 100 + minutes, the seconds left out.
std::int32_t band_clock_value(const char* text);
/// Releases every row; for tests and the end of a run.
void reset_tariff_state();

}  // namespace korven
