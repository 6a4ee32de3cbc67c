// Every text the program prints on the console, in one place, and the two ways of printing.
#pragma once

namespace korven::msg {

// Standard error stream.
inline constexpr char not_a_command[] = "\nOnly commands (/) might precede tokens (%s) ";
inline constexpr char cannot_open_path[] = "\nCannot open %s file";
inline constexpr char trying_default[] = "\nTrying default %s";
inline constexpr char cannot_open_default[] = "\nCannot open default %s";
inline constexpr char refusing_log[] = "\nRefusing to overwrite the usage log %s";
inline constexpr char refusing_tariff_file[] = "\nRefusing to overwrite the tariff file %s";
inline constexpr char refusing_second_report[] = "\nRefusing to write two reports to %s";
inline constexpr char error_writing[] = "\nError writing %s";
inline constexpr char out_of_memory[] =
    "\nNot enough memory: the run stops, and a report not written whole keeps what it held";
inline constexpr char no_memory_for_copy[] = "\nNot enough memory for _dup_chaine";
inline constexpr char no_memory_for_line[] = "\nError 11 : Not enough memory in allocating line in sess1";
inline constexpr char lines_lost[] = "\n           Data might be truncated, log lines lost: %ld";
inline constexpr char prices_all_zero[] = "\nNever mind, prices calculated will be all zero";
inline constexpr char use_example_tariffs[] = "\nThink of using the example KORVEN.PAY or read documentation";
inline constexpr char how_to_build_one[] = "\n         which shows you how to build one !\n";
inline constexpr char short_tariff_line[] = "\nIgnored tariff line %llu: fewer than seven fields";
inline constexpr char not_a_date[] = "\nRefusing %s: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY";
inline constexpr char from_after_to[] = "\nRefusing --from and --to: the first day %s is after the last day %s";
inline constexpr char option_needs_file[] = "\nRefusing %s: the option needs a file name, as in %s=FILE";
inline constexpr char option_takes_no_value[] = "\nRefusing %s: the option takes no value";
inline constexpr char option_needs_choice[] = "\nRefusing %s: the option takes one of %s";
inline constexpr char option_needs_count[] = "\nRefusing %s: the option needs a whole number above zero, as in %s=N";
inline constexpr char undated_calls[] = "\nCalls outside the period because their date cannot be read: %ld";
inline constexpr char no_memory_for_html[] =
    "\nNot enough memory for the HTML report %s: it keeps its previous contents";

// Standard output stream.
inline constexpr char done[] = "\nDone\n";
inline constexpr char keep_question[] = "\nKeep lines [Y/n] ? (Default : yes)\n";
inline constexpr char free_memory[] = "%lu         \n";
inline constexpr char no_memory_for_totals[] = "\nNot enough memory";
inline constexpr char unpriced_minutes[] =
    "\nNo row of prefix %s prices a call connected at %s (%d of the day's 1440 minutes)";

}  // namespace korven::msg

namespace korven {

/// Prints on the standard error stream, after whatever the standard output stream still holds.
void print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints on the standard output stream and flushes it, so both streams keep the order of events.
void print_out(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace korven
