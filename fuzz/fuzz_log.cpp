// Fuzz target: the input is the usage log, analysed by a whole run with the split on, in
// automatic mode or (bit 0 of the first byte set) in manual mode answered from /dev/null.
// Besides the sanitizers it checks that nothing leaks, that the reports keep their layout and
// that the split loses no line of the log. The call list's line formatter is compared with what
// snprintf makes of its format, for five texts and a cost taken from the input. With bit 1 set, a second run reads the
// log behind lines that no marker holds, so that its bytes straddle the end of the reader's first block (as far before
// it as the second byte says), and must give the same call list and statistics.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "fuzz_support.h"
#include "report/rows.h"
#include "support/log_markers.h"

namespace {

using namespace korven::fuzzing;

// The program handles the log in pieces of at most this many characters, each ending at a line feed
// or cut there.
constexpr std::size_t longest_piece = 89;

// The close marker is the table's last row: a line that holds any earlier marker is no close.
constexpr const char* close_marker =
    korven::testing_support::markers_in_order[korven::testing_support::marker_count - 1];

bool closes_session(const std::string& piece) {
    const char* text = piece.c_str();  // up to its first NUL byte, as the program sees it
    if (std::strstr(text, close_marker) == nullptr) {
        return false;
    }
    for (std::size_t row = 0; row + 1 < korven::testing_support::marker_count; ++row) {
        if (std::strstr(text, korven::testing_support::markers_in_order[row]) != nullptr) {
            return false;
        }
    }
    return true;
}

// What the two split files must hold together: the log as read (carriage returns dropped, up to
// the first Ctrl-Z) up to its last session close, written back with CR LF line ends.
std::string expected_split(const std::string& log) {
    std::string read = log.substr(0, log.find(korven::end_of_file_mark));
    std::erase(read, '\r');
    std::size_t closed = 0;
    for (std::size_t start = 0; start < read.size();) {
        std::size_t feed = read.find('\n', start);
        std::size_t end =
            std::min({feed == std::string::npos ? read.size() : feed + 1, start + longest_piece, read.size()});
        if (closes_session(read.substr(start, end - start))) {
            closed = end;
        }
        start = end;
    }
    std::string written;
    written.reserve(closed + closed / 16);
    for (std::size_t start = 0; start < closed;) {
        std::size_t feed = std::min(read.find('\n', start), closed);
        written.append(read, start, feed - start);
        if (feed < closed) {
            written += "\r\n";
        }
        start = feed + 1;
    }
    return written;
}

constexpr const char* report_names[] = {"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE", "KORVEN.TRS"};

// Every file named by its path in the scratch folder.
std::vector<std::string> file_switches() {
    return {"/U" + in_scratch("TELIX.USE"),  "/$" + in_scratch("KORVEN.PAY"), "/T" + in_scratch("KORVEN.TLC"),
            "/S" + in_scratch("KORVEN.STT"), "/P" + in_scratch("KORVEN.USE"), "/D" + in_scratch("KORVEN.TRS")};
}

struct reports {
    std::string call_list;
    std::string statistics;
};

// A whole run on the log, with every check; the two reports that do not depend on the split.
reports analyse(const std::string& log, bool manual) {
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
    for (const char* name : report_names) {
        remove_file(name);
    }
    write_file("TELIX.USE", log);
    run_whole(manual ? manual_switches : automatic_switches);

    reports written{read_file("KORVEN.TLC"), read_file("KORVEN.STT")};
    check_call_list(written.call_list);
    check_statistics(written.statistics);
    std::string kept = read_file("KORVEN.USE");
    std::string removed = read_file("KORVEN.TRS");
    std::string split = expected_split(log);
    if (manual) {
        // Every question meets the end of input, and the answer is keep.
        if (kept != split || !removed.empty()) {
            fail("manual mode did not keep every session whole");
        }
    } else if (kept.size() + removed.size() != split.size()) {
        fail("the split lost or added bytes of the log");
    }
    return written;
}

// The first four bytes are the cost's bits; the rest, split at line feeds, the five texts (each up
// to its first NUL, as the call record holds it).
void compare_call_line(const std::string& input) {
    float cost = 0;
    std::memcpy(&cost, input.data(), std::min(sizeof cost, input.size()));
    std::string texts[5];
    std::size_t start = std::min(sizeof cost, input.size());
    for (std::string& text : texts) {
        std::size_t end = std::min(input.find('\n', start), input.size());
        text = input.substr(start, end - start).c_str();
        start = std::min(end + 1, input.size());
    }
    char line[korven::call_line_size];
    std::size_t length = korven::format_call_line(line, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                                  texts[3].c_str(), texts[4].c_str(), cost);
    char reference[korven::call_line_size + 512];
    int printed = std::snprintf(reference, sizeof reference, "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f",
                                texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                texts[4].c_str(), static_cast<double>(cost));
    if (printed < 0 || static_cast<std::size_t>(printed) != length || std::memcmp(reference, line, length) != 0) {
        fail("a call line differs from what snprintf writes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    write_file("KORVEN.PAY", fixed_tariffs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string log = log_marker_line + input;
    bool manual = size > 0 && (data[0] & 1) != 0;
    compare_call_line(input);
    reports plain = analyse(log, manual);
    if (size > 0 && (data[0] & 2) != 0) {
        std::string lines = filler("88-05-29  00:00:00  ++ A line that no marker holds\n",
                                   korven::read_block_size - (size > 1 ? data[1] : 0));
        reports behind = analyse(lines + log, manual);
        if (behind.call_list != plain.call_list || behind.statistics != plain.statistics) {
            fail("lines that no marker holds, in front of the log, changed the call list or the statistics");
        }
    }
    return 0;
}
