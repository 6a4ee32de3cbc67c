// Fuzz target: the input is the usage log, analysed by a whole run with the split on, in
// automatic mode or (when the first byte is odd) in manual mode answered from /dev/null.
// Besides the sanitizers it checks that nothing leaks, that the reports keep their layout and
// that the split loses no line of the log.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

using namespace korven::fuzzing;

constexpr char tariffs[] =
    "Prefix   Band           First minutes  Rate   Unit minutes  Unit price\n"
    "---------------------------------------------------------------------\n"
    "020-     08:00-18:00    3              0.15   1             0.10\n"
    "020-     18:00 08:00    3              0.05   2             0.10\n"
    "0031-    00:00-23:59    1              0.90   0.5           0.40\n"
    "555-     07:00- 19:00   1              0.12   4             0.12\n";

// The program handles the log in pieces of at most this many characters, each ending at a line feed
// or cut there.
constexpr std::size_t longest_piece = 89;

constexpr const char* close_marker = "Telix Usage Log Closed";
// The markers that the program looks for before the close marker: a line holding one of them is no close.
constexpr const char* earlier_markers[] = {
    "Telix Usage Log Opened.", "Elapsed time online ", "Connected with :", "At phone #",
    "Settings", "Download using", "Upload using", "++ File :",
    "Chars per second", "Exiting", "Voice", "Hangup command selected.",
};

bool closes_session(const std::string& piece) {
    const char* text = piece.c_str();  // up to its first NUL byte, as the program sees it
    if (std::strstr(text, close_marker) == nullptr) {
        return false;
    }
    for (const char* marker : earlier_markers) {
        if (std::strstr(text, marker) != nullptr) {
            return false;
        }
    }
    return true;
}

// What the two split files must hold together: the log as read (carriage returns dropped, up to
// the first Ctrl-Z) up to its last session close, written back with CR LF line ends.
std::string expected_split(const std::uint8_t* data, std::size_t size) {
    std::string read;
    std::string piece;
    std::size_t closed = 0;
    auto end_piece = [&] {
        read += piece;
        if (closes_session(piece)) {
            closed = read.size();
        }
        piece.clear();
    };
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\r') {
            continue;
        }
        piece += c;
        if (c == '\n' || piece.size() == longest_piece) {
            end_piece();
        }
    }
    end_piece();
    std::string written;
    for (char c : read.substr(0, closed)) {
        if (c == '\n') {
            written += '\r';
        }
        written += c;
    }
    return written;
}

constexpr const char* reports[] = {"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS"};

// Every file named by its path in the scratch folder.
std::vector<std::string> file_switches() {
    return {"/U" + in_scratch("TELIX.USE"),  "/$" + in_scratch("KORVEN.PAY"), "/T" + in_scratch("KORVEN.TLC"),
            "/S" + in_scratch("KORVEN.STT"), "/P" + in_scratch("KORVEN.USE"), "/D" + in_scratch("KORVEN.TRS")};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    write_file("KORVEN.PAY", tariffs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* report : reports) {
        remove_file(report);
    }
    write_file("TELIX.USE", data, size);
    bool manual = size > 0 && (data[0] & 1) != 0;
    static const std::vector<std::string> automatic_switches = [] {
        std::vector<std::string> switches = file_switches();
        switches.push_back("/x");
        return switches;
    }();
    static const std::vector<std::string> manual_switches = [] {
        std::vector<std::string> switches = file_switches();
        switches.push_back("/M");
        switches.push_back("/x");
        return switches;
    }();
    run_whole(manual ? manual_switches : automatic_switches);

    check_call_list(read_file("KORVEN.TLC"));
    check_statistics(read_file("KORVEN.STT"));
    std::string kept = read_file("KORVEN.USE");
    std::string removed = read_file("KORVEN.TRS");
    std::string split = expected_split(data, size);
    if (manual) {
        // Every question meets the end of input, and the answer is keep.
        if (kept != split || !removed.empty()) {
            fail("manual mode did not keep every session whole");
        }
    } else if (kept.size() + removed.size() != split.size()) {
        fail("the split lost or added bytes of the log");
    }
    return 0;
}
