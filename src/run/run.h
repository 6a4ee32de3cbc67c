// The program's entry: one run, from the switches to the last report.
#pragma once

namespace korven {

/// Runs the whole job once; 0 when the usage log was read to its end, -1 when it could not be opened,
/// 2 when an option was refused (nothing was read or written).
int run(int argument_count, const char* const* arguments);

/// Brings every subsystem back to the state of a fresh program, releasing what it holds.
void reset_all_state();

}  // namespace korven
