// Where a report may be written, and how it takes its target's place: the refusals that keep the
// inputs and the reports apart, and the temporaries that replace a report only once it is whole.
#pragma once

#include <climits>
#include <cstddef>

#include "base/text_reader.h"
#include "base/text_writer.h"

namespace korven {

/// Temporary files open at once (a report each), and the room for the path of one.
inline constexpr std::size_t temporary_slots = 16;
inline constexpr std::size_t temporary_path_size = PATH_MAX + 64;

/// Usage logs one run may read, each protected from the reports.
inline constexpr std::size_t most_usage_logs = 64;

/// How opening a report path ended.
enum class report_opening {
    opened,          ///< the writer is open
    cannot_open,     ///< no file can be written under the path
    usage_log,       ///< refused: the path is the usage log being read
    tariff_file,     ///< refused: the path is the tariff file that was read
    earlier_report,  ///< refused: the path is a report opened earlier in this run
};

/// Opens a report path with every protection, printing nothing. Refused, and never opened or emptied:
/// the usage log, the tariff file, and a report opened earlier in the run; the same existing file by
/// device and inode (any name, symlink or hard link), and a path of an earlier report once its folder
/// and symlinks are resolved: the same name in the same folder, or, where the folder folds case
/// (folder_keeps_case_apart), the name with ASCII letters in other case, whether it exists yet or not;
/// devices and pipes may take several reports. A regular file, or a new one, is written to a temporary
/// beside it that takes its place by rename in commit_reports (permission bits kept, and the owner where
/// the system lets it; a new file gets 0666 less the umask); its other names, if it has hard links, keep
/// the previous report. Only where the folder may not be written is the target written in place, from a
/// temporary in the folder for temporary files, once the new report is whole. Where no temporary can be
/// made, the path cannot be opened. A file that may not be written stays one that cannot be opened.
/// Devices, pipes and standard streams are written straight into. Temporaries of runs that ended beside
/// the target are removed. Every report opened is remembered for the checks of the next.
report_opening open_report(text_writer& writer, const char* path);
/// Opens the program's own standard output as a report (the FILE "-", or a path that names the
/// standard output itself), written from where it stands, never emptied: a file the shell opened with
/// > or >>, or a pipe. print_out then prints on the standard error stream. A regular file is kept apart
/// from the inputs and the other reports as open_report keeps it.
report_opening open_standard_output(text_writer& writer, const char* name);
/// The message of a refusal ("...%s" with the path), or nullptr for opened and cannot_open.
const char* refusal_message(report_opening opening);

/// Remembers which file is a usage log (up to most_usage_logs of them), so that no report is ever written over it.
void protect_usage_log(const text_reader& log);
/// Remembers which file is the tariff file, so that no report is written over it either.
void protect_tariff_file(const text_reader& tariff_file);

/// Whether the temporary in the slot was removed before its writer was closed (a run that stops short).
bool temporary_abandoned(int slot);
/// Takes over the temporary of a writer being closed: one written whole waits for commit_reports, any
/// other is removed. False when it is not whole or cannot be kept.
bool finish_temporary(int slot, bool complete);
/// Puts every finished temporary in its target's place, all at once at the end of the run, the ending
/// signals held back meanwhile; a report that cannot take its place gets the error message and is
/// noted lost, and false is returned.
bool commit_reports();
/// Removes every temporary; async-signal-safe, for the handlers of ending signals.
void remove_temporary_files();
/// Drops every temporary not in its target's place yet, for a run that stops short: closing its
/// writer then replaces nothing and prints nothing.
void abandon_temporary_files();
/// Forgets the protected files and the reports, and removes any temporary left; for a fresh run.
void reset_report_files();

}  // namespace korven
