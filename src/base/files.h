// Opening files with a fall-back to their default names, and copying texts to the heap.
#pragma once

#include <cstddef>

#include "base/textfile.h"

namespace korven {

/// Opens `path` (absent: nullptr) or else the default name, with the usual messages; false when neither opens.
bool open_for_reading(text_reader& reader, const char* path, const char* default_name);
/// Creates or empties `path` or else the default name, with the usual messages; false when neither opens.
/// A name that is the usage log being read is refused and never opened.
bool open_for_writing(text_writer& writer, const char* path, const char* default_name);

/// Creates or empties `path` for an export that has no default name, with the usual messages; false
/// when it cannot. A name that is the usage log being read is refused and never opened.
bool open_export_for_writing(text_writer& writer, const char* path);

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the program opens
/// is taken for a standard stream; does nothing when all three are open.
void open_standard_descriptors();

/// Remembers which file is the usage log, so that no report is ever written over it.
void protect_usage_log(const text_reader& log);
/// Forgets the usage log; for tests that start from fresh state.
void reset_file_state();

/// A heap copy of a text, or nullptr after the out-of-memory message.
char* _dup_chaine(const char* text);
/// A heap copy of `length` bytes plus a terminator, or nullptr after the same message.
char* duplicate_bytes(const char* bytes, std::size_t length);

}  // namespace korven
