// Whether a standard stream is a terminal: what the program says beyond its reports depends on it.
#pragma once

namespace korven {

/// The three standard streams, by their descriptors.
enum standard_stream : int { standard_input = 0, standard_output = 1, standard_error = 2 };

/// Whether the stream is a terminal (a user reads it, or types into it).
bool is_terminal(standard_stream stream);

}  // namespace korven
