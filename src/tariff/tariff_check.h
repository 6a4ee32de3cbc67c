// --check-tariffs: how the tariff file reads, line by line, with the likely mistakes in it.
#pragma once

namespace korven {

/// Reads the tariff file as a run would (the given path, else KORVEN.PAY) and writes on the standard
/// output stream, for each line, how it was read: skipped and why, ignored, or a row with its fields
/// and the minutes its band holds, each likely mistake with a warning. Reads no log, writes no file.
/// Gives 0 when there was no warning, 1 when there was one or no tariff file could be opened.
int check_tariffs(const char* tariff_path);

}  // namespace korven
