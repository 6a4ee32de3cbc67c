// Opening files with a fall-back to their default names, and copying texts to the heap.
#pragma once

#include <cstddef>

#include "base/report_files.h"
#include "base/text_reader.h"
#include "base/text_writer.h"

namespace korven {

/// The FILE of an export that means the standard output.
inline constexpr char standard_output_name[] = "-";

/// Opens `path` (absent: nullptr) or else the default name, with the usual messages; false when neither
/// opens. When exactly one file of the current folder has the default name in other letter case
/// (telix.use, as some ways of copying DOS files write it), one more line names it and
/// `reading_switch` ("/U"), which reads it; it is not read.
bool open_for_reading(text_reader& reader, const char* path, const char* default_name, const char* reading_switch);
/// Opens `path` with open_report or else the default name, with the usual messages; false when
/// neither opens, and the run then notes a report lost. `shows` names the losses (loss_kind) that
/// leave the report incomplete (shows_what_may_be_lost).
bool open_for_writing(text_writer& writer, const char* path, const char* default_name, unsigned shows);

/// Opens `path` with open_report for an export that has no default name, with the usual messages; false
/// when it cannot, and the run then notes a report lost; `shows` as for open_for_writing.
bool open_export_for_writing(text_writer& writer, const char* path, unsigned shows);

/// Opens the null device on each of the standard streams that is closed, so that no file the program
/// opens is taken for one, and makes all three carry bytes unchanged (open_standard_streams).
void open_standard_descriptors();

/// The reports opened so far in this run, under the name each was opened by (the path or the default
/// name; valid while the settings of the run are), in the order they were opened.
std::size_t reports_opened();
const char* report_opened(std::size_t index);

/// Forgets the protected files, the reports and every loss, and removes any temporary left; for a fresh run.
void reset_file_state();

/// A heap copy of a text, or nullptr after the out-of-memory message.
char* _dup_chaine(const char* text);
/// A heap copy of `length` bytes plus a terminator, or nullptr after the same message.
char* duplicate_bytes(const char* bytes, std::size_t length);

}  // namespace korven
