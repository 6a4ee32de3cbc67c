// What the fuzz targets share: a private scratch folder, silenced output, whole runs that are
// checked for leaks, and checks of the reports' layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korven::fuzzing {

/// The tariff file of the targets that fuzz the log: a header, a separator, both band forms, a night
/// band across midnight and fractional units, so that calls reach every part of the pricing.
inline constexpr char fixed_tariffs[] =
    "Prefix   Band           First minutes  Rate   Unit minutes  Unit price\n"
    "---------------------------------------------------------------------\n"
    "020-     08:00-18:00    3              0.15   1             0.10\n"
    "020-     18:00 08:00    3              0.05   2             0.10\n"
    "0031-    00:00-23:59    1              0.90   0.5           0.40\n"
    "555-     07:00- 19:00   1              0.12   4             0.12\n";

/// Once per process: makes a private scratch folder under $TMPDIR (or /tmp), takes the standard
/// input from /dev/null and silences the program's two output streams. The fuzzer's own messages
/// and the sanitizers' reports still reach the real standard error. The current folder stays
/// (the fuzzer's corpus and artifact paths are relative to it): every file of a run is named
/// by its full path in the scratch folder.
void prepare_process();

/// The full path of a file of the scratch folder.
std::string in_scratch(const char* name);

/// Writes the bytes into a file of the scratch folder, replacing what it held.
void write_file(const char* name, const std::uint8_t* bytes, std::size_t size);
void write_file(const char* name, const std::string& bytes);

/// The whole content of a file of the scratch folder; empty when there is none.
std::string read_file(const char* name);

/// `length` bytes of copies of `line` (which ends with a line feed), the last one cut short but
/// ending with a line feed too: for putting an input behind the end of the reader's first buffer.
std::string filler(const std::string& line, std::size_t length);

/// Removes a file of the scratch folder, if it is there.
void remove_file(const char* name);

/// One whole run of the program with these switches (the program's name is added in front).
/// Aborts when the run failed although the usage log exists, or left a block allocated.
void run_whole(const std::vector<std::string>& switches);
/// The line each fuzzed log begins with: a file in which no line holds a marker is refused as no usage
/// log (its own tests hold that), and a run over a log must succeed.
inline constexpr char log_marker_line[] = "88-05-29  00:00:00  Telix Usage Log Closed.\n";

/// Aborts with the message on the real standard error.
[[noreturn]] void fail(const char* what);

/// Checks the call list's layout: the header line, then call lines whose columns stand in place.
void check_call_list(const std::string& file);

/// Checks the statistics' layout: every line complete, the name and number columns in place.
void check_statistics(const std::string& file);

}  // namespace korven::fuzzing
