// --check-tariffs: how the tariff file reads, line by line, with the likely mistakes in it.
#pragma once

namespace korven {

/// Reads the tariff file as a run would (the given path, else KORVEN.PAY) and writes on the standard
/// output stream, for each line, how it was read: skipped and why, ignored, or a row with its fields
/// and the minutes its band holds, each likely mistake with a warning; then, for each prefix, the
/// minutes of the day that no row of it holds. On a terminal, control bytes show as carets. Reads no
/// log, writes no file. Gives 0 when there was no warning, 1 when there was one or no tariff file could
/// be opened.
int check_tariffs(const char* tariff_path);

/// The number of warnings check_tariffs gives for the same file, printing nothing: 0 when no tariff
/// file opens (a run says that already). For a run's summary, after load_tariffs.
int count_tariff_mistakes(const char* tariff_path);

}  // namespace korven
