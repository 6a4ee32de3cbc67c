// Opening files with a fall-back to their default names, and copying texts to the heap.
#pragma once

#include <cstddef>

#include "base/textfile.h"

namespace korven {

/// Opens `path` (absent: nullptr) or else the default name, with the usual messages; false when neither opens.
bool open_for_reading(text_reader& reader, const char* path, const char* default_name);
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
/// device and inode (any name, symlink or hard link), a file yet to be made by its path once its folder
/// and symlinks are resolved (devices and pipes may take several reports). A regular file is written
/// to a temporary beside it that replaces it when close_writer finds it whole (owner and permission
/// bits kept; a new file gets 0666 less the umask); a file that may not be written stays one that
/// cannot be opened. Anything else (a device, a pipe, a standard stream, a file with other hard links)
/// is written straight into, emptied only once it has passed the checks. Every report opened is
/// remembered for the checks of the next.
report_opening open_report(text_writer& writer, const char* path);
/// The message of a refusal ("...%s" with the path), or nullptr for opened and cannot_open.
const char* refusal_message(report_opening opening);

/// Opens `path` with open_report or else the default name, with the usual messages; false when
/// neither opens, and the run then counts a report lost.
bool open_for_writing(text_writer& writer, const char* path, const char* default_name);

/// Opens `path` with open_report for an export that has no default name, with the usual messages; false
/// when it cannot, and the run then counts a report lost.
bool open_export_for_writing(text_writer& writer, const char* path);

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the program opens
/// is taken for a standard stream; does nothing when all three are open.
void open_standard_descriptors();

/// Remembers which file is the usage log, so that no report is ever written over it.
void protect_usage_log(const text_reader& log);
/// Remembers which file is the tariff file, so that no report is written over it either.
void protect_tariff_file(const text_reader& tariff_file);
/// Whether every report of the run was opened under some name and written whole.
bool every_report_written();
/// Forgets the protected files and the reports, and removes any temporary left; for a fresh run.
void reset_file_state();

/// A heap copy of a text, or nullptr after the out-of-memory message.
char* _dup_chaine(const char* text);
/// A heap copy of `length` bytes plus a terminator, or nullptr after the same message.
char* duplicate_bytes(const char* bytes, std::size_t length);

}  // namespace korven
