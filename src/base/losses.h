// The one record of what a run lost on its way. Each part notes its own losses here; the exit status,
// the summary and the reports that show what was lost read them from here, and nothing else counts them.
#pragma once

namespace korven {

/// What a run can lose; a report names those it shows, so that it keeps its previous contents when
/// one of them was lost.
enum loss_kind : unsigned {
    lost_report = 1U << 0,             // a report that could not be opened, written whole or put in its place
    lost_tariff_row = 1U << 1,         // a tariff row that memory could not hold: costs may be missing
    lost_transfer = 1U << 2,           // a transfer, or its texts, that memory could not hold
    lost_session_line = 1U << 3,       // a log line that the session buffer could not hold
    lost_statistics_record = 1U << 4,  // a system, or its first number, left out of the statistics
    lost_console_line = 1U << 5,       // a line that the standard output could not take
};

/// The losses that the costs of the calls depend on, and those that their transfers depend on.
inline constexpr unsigned costs_shown = lost_tariff_row;
inline constexpr unsigned transfers_shown = lost_transfer;

/// The losses that make a run no success: each leaves a report, or a table of the terminal, short. A
/// session line lost costs only the split of the log, whose report then notes its own loss.
inline constexpr unsigned losses_of_a_run = lost_report | lost_tariff_row | lost_transfer | lost_statistics_record;

/// Notes one loss of this kind.
void note_loss(loss_kind kind);
/// How many losses of this kind were noted since the last reset.
long losses_of(loss_kind kind);
/// Whether any loss of the kinds in the mask (loss_kind values or'ed together) was noted.
bool lost_any(unsigned kinds);
/// Forgets every loss; for a fresh run.
void reset_losses();

}  // namespace korven
