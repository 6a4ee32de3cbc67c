// The program's entry: one run, from the switches to the last report.
#pragma once

namespace korven {

/// Runs the whole job once: 0 when the usage log was read to its end and every report written whole,
/// 1 when it was read but a report is missing or incomplete, -1 when the log could not be opened,
/// 2 when an option was refused (nothing was read or written). With --check-tariffs: 0 or 1.
int run(int argument_count, const char* const* arguments);

/// Brings every subsystem back to the state of a fresh program, releasing what it holds.
void reset_all_state();

}  // namespace korven
