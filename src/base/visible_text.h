// Text from a file shown on a terminal: a log or a tariff file from elsewhere may hold escape
// sequences that would retitle or reprogram the terminal, so its control bytes are made visible.
#pragma once

#include <cstddef>
#include <cstdio>

namespace korven {

/// Writes the bytes to the stream, each control byte but tab and the line end as a caret and a
/// character, as cat -v shows it (ESC as ^[, DEL as ^?). On a console that shows characters whatever
/// its code page (Windows), the text is shown as the characters it means: UTF-8 as such (the program's
/// own lines with a name from the command line), any other as code page 437 (the log's texts). False
/// when the writing failed.
bool write_visibly(std::FILE* stream, const char* text, std::size_t length);

}  // namespace korven
