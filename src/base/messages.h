// Every text the program prints on the console, in one place, and the two ways of printing.
#pragma once

#include <cstdio>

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
inline constexpr char other_names_keep_previous[] = "\n%s has other names (hard links), which keep the previous report";
inline constexpr char out_of_memory[] =
    "\nNot enough memory: the run stops, and a report not written whole keeps what it held";
inline constexpr char no_memory_for_copy[] = "\nNot enough memory for _dup_chaine";
inline constexpr char no_memory_for_line[] = "\nError 11 : Not enough memory in allocating line in sess1";
inline constexpr char lines_lost[] = "\n           Data might be truncated, log lines lost: %ld";
inline constexpr char prices_all_zero[] = "\nNever mind, prices calculated will be all zero";
inline constexpr char use_example_tariffs[] = "\nThink of using the example KORVEN.PAY or read documentation";
inline constexpr char how_to_build_one[] = "\n         which shows you how to build one !\n";
inline constexpr char short_tariff_line[] = "\nIgnored tariff line %llu: fewer than seven fields";
inline constexpr char no_memory_for_tariff_row[] = "\nNot enough memory for tariff line %llu: its calls cost 0.00";
inline constexpr char not_a_date[] = "\nRefusing %s: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY";
inline constexpr char from_after_to[] = "\nRefusing --from and --to: the first day %s is after the last day %s";
inline constexpr char option_takes_no_value[] = "\nRefusing %s: the option takes no value";
inline constexpr char option_needs_choice[] = "\nRefusing %s: the option takes one of %s";
inline constexpr char option_needs_count[] = "\nRefusing %s: the option needs a whole number above zero, as in %s=N";
inline constexpr char undated_calls[] = "\nCalls outside the period because their date cannot be read: %ld";
inline constexpr char unknown_option[] = "\nRefusing %s: no such option, did you mean %s?";
inline constexpr char option_conflict[] = "\nRefusing %s";
inline constexpr char summary_filtered[] = "\n  Calls kept by --system and --number: %ld of %ld";
inline constexpr char cannot_write[] = "\nCannot write %s: %s";
inline constexpr char default_in_other_case[] = "\n%s is here: korven %s%s reads it";
inline constexpr char repeats_unchecked[] =
    "\nNot enough memory to find the calls that repeat an earlier one: some count as calls of their own";
inline constexpr char not_a_usage_log[] =
    "\nRefusing the usage log %s: no line of it is a line of a usage log, it seems to be %s; no report is written";
// The summary of the run, on the standard error stream after everything else.
inline constexpr char summary_heading[] = "\nSummary of the run";
inline constexpr char summary_calls[] = "\n  Calls reported (%s): %ld, online %s, cost %s";
inline constexpr char summary_read[] = "\n  Read: the usage log %s, %s%s";
inline constexpr char summary_unpriced[] = "\n  Calls that no tariff row priced, so they cost nothing: %ld";
inline constexpr const char* summary_causes[] = {"", "\n    no row for their prefix: %ld",
                                                 "\n    rows for their prefix, but none for their connect time: %ld",
                                                 "\n    no usable online time (error): %ld"};
inline constexpr char summary_unpriced_prefix[] = "\n      %s: %ld";
inline constexpr char summary_more_prefixes[] = "\n      and %ld more: korven --check-tariffs lists them";
// 12 hours: doubtful_hours (report/reports.h), held equal by summary.cpp.
inline constexpr char summary_doubtful_times[] =
    "\n  Online times of 12 hours or more taken from a hang-up or an exit: %ld; see those calls in the call list";
inline constexpr char summary_repeats[] =
    "\n  Calls that repeat an earlier call exactly: %ld; korven --skip-repeats leaves them out";
inline constexpr char summary_replaced[] =
    "\n  Calls replaced by a later connect line before they were completed: %ld; "
    "korven --hangup-ends-call completes a call at its hang-up";
inline constexpr char summary_error_time[] = "\n  Calls with the online time error: %ld";
inline constexpr char summary_tariff_mistakes[] =
    "\n  Likely mistakes in the tariff file: %d; run korven --check-tariffs";
inline constexpr char summary_undated[] = "\n  Calls whose date cannot be read: %ld";
inline constexpr char summary_empty_period[] = "\n  The period holds no call; the calls of the log run from %s to %s";
inline constexpr char summary_file[] = "\n  Written: %s";
inline constexpr char summary_file_lost[] = "\n  Not every report was written whole: see the messages above";
inline constexpr char summary_end[] = "\n";
inline constexpr char no_memory_for_html[] =
    "\nNot enough memory for the HTML report %s: it keeps its previous contents";
inline constexpr char option_needs_value[] = "\n%s needs a value, as in %s=%s";
inline constexpr char currency_too_long[] =
    "\nRefusing --currency=%s: a currency is at most %d bytes, without control characters";
inline constexpr char html_calls_not_kept[] =
    "\nCannot keep the calls of the HTML report %s in a temporary file: it keeps its previous contents";

// Standard output stream.
// The usage of --help: the switches, then a line for each option (run/command_line.cpp), then the end.
inline constexpr char usage_switches[] =
    "Usage: korven [switches] [options]\n"
    "Reads the Telix usage log and writes the call list, the statistics and the reports asked for.\n"
    "\n"
    "Switches (a path follows its letter without a blank):\n"
    "  /UFILE  the usage log (default TELIX.USE)\n"
    "  /TFILE  the call list (default KORVEN.TLC)\n"
    "  /SFILE  the statistics (default KORVEN.STT)\n"
    "  /$FILE  the tariff file (default KORVEN.PAY); also /\xC2\xA3"
    "FILE\n"
    "  /PFILE  the kept sessions (default KORVEN.USE), splitting the log\n"
    "  /DFILE  the removed sessions (default KORVEN.TRS), splitting the log\n"
    "  /M      split the log, asking about every session\n"
    "  /x      print the free memory around every session\n"
    "\n"
    "Options:\n";
inline constexpr char usage_end[] =
    "A value may also follow its option after a blank, when it begins with neither / nor -: --from 1991.\n"
    "\n"
    "Example: korven --from=1991 --monthly\n";
inline constexpr char press_a_key[] = "\nPress a key to close this window.";
inline constexpr char version[] = "korven %s\nMIT License, Copyright (c) 2026 KORVEN developers\n";
inline constexpr char done[] = "\nDone\n";
inline constexpr char keep_question[] = "\nKeep lines [Y/n] ? (Default : yes)\n";
inline constexpr char session_heading[] = "\nSession %ld, %s %s\n";
inline constexpr char session_kept[] = "kept\n";
inline constexpr char session_removed[] = "removed\n";
inline constexpr char free_memory[] = "%llu         \n";
inline constexpr char no_memory_for_totals[] = "\nNot enough memory";
inline constexpr char unpriced_minutes[] =
    "\nNo row of prefix %s prices a call connected at %s (%d of the day's 1440 minutes)";

}  // namespace korven::msg

namespace korven {

/// Prints on the standard error stream, after whatever the standard output stream still holds.
void print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints on the console stream and flushes it, so both streams keep the order of events.
void print_out(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Where print_out prints: the standard output stream, or the standard error stream once a report
/// of an option of ours is written through the standard output (the data then stays clean).
std::FILE* console_stream();
void move_console_to_error();
/// Notes a lost console line when a write to the standard output through stdio, not only print_out,
/// failed since the last look (a print_out that fails notes its own).
void note_console_errors();
/// The console back on the standard output stream; for a fresh run.
void reset_console();

}  // namespace korven
