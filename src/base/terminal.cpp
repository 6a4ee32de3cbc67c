/*
 * Asks isatty about a standard stream's descriptor.
 */
#include "base/terminal.h"

#include <unistd.h>

namespace korven {

// A closed stream gives false too, as isatty returns 0 on errors.
bool is_terminal(standard_stream stream) { return isatty(stream) != 0; }

}  // namespace korven
