// The keyboard of manual mode. When the standard input is not a terminal (a pipe, a file), nothing
// is discarded and every question takes the next byte as its key.
#include <cstdio>

#include "analysis/analysis.h"
#include "base/platform.h"

namespace korven {

void restore_terminal() { restore_keyboard(); }

void flush_keyboard() {
    std::fflush(stdout);
    if (is_terminal(standard_stream::input)) {
        discard_typed_keys();
    }
}

int read_key() { return is_terminal(standard_stream::input) ? read_key_without_echo() : read_input_byte(); }

}  // namespace korven
