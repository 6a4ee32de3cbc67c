// Fuzz target: the input is the tariff file, read by a whole run over a fixed log whose calls
// reach many prefixes, bands and online times, so that every row read is used for pricing.
// Besides the sanitizers it checks that nothing leaks, that the call list keeps its layout,
// and that the tariffs change nothing but the costs; --check-tariffs reads the same file and must end
// with status 0 or 1. With bit 0 of the first byte set, a second
// run reads the file behind comment lines, so that its bytes straddle the end of the reader's
// first buffer (as far before it as the second byte says), and must give the same call list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text_reader.h"
#include "fuzz_support.h"
#include "run/run.h"

namespace {

using namespace korven::fuzzing;

constexpr char usage_log[] =
    "88-05-29  10:14:40  Telix Usage Log Opened.\n"
    "88-05-29  10:15:00  ++ At phone #  : 020-5551234\n"
    "88-05-29  10:15:00  Connected with : Harbour Lights\n"
    "88-05-29  10:17:17  Download using Zmodem protocol.\n"
    "88-05-29  10:17:19  ++ File : D:\\DL\\SOME.ZIP\n"
    "88-05-29  10:20:09  ++ Chars per second : 165\n"
    "88-05-29  10:22:10  Elapsed time online 00:07:10\n"
    "88-05-29  18:00:20  ++ At phone #  : 020 5551234\n"
    "88-05-29  18:00:20  Connected with : Harbour Lights\n"
    "88-05-29  18:08:20  Elapsed time online 00:08:00\n"
    "88-05-30  00:00:30  ++ At phone #  : 0031-20-6650219\n"
    "88-05-30  00:00:30  Connected with : Dutch Connection\n"
    "88-05-30  00:02:35  Elapsed time online 00:02:05\n"
    "88-05-30  00:03:00  Telix Usage Log Closed.\n"
    "88-05-30  23:59:00  Telix Usage Log Opened.\n"
    "88-05-30  23:59:59  ++ At phone #  : 555-1234\n"
    "88-05-30  23:59:59  Connected with : Night Owl\n"
    "88-05-31  00:30:10  Hangup command selected.\n"
    "88-05-31  00:30:11  Exiting Telix.\n"
    "88-05-31  08:00:05  ++ At phone #  : ab-77\n"
    "88-05-31  08:00:05  Connected with : Letters\n"
    "88-05-31  09:45:00  Exiting Telix.\n"
    "88-05-31  12:30:00  ++ At phone #  : 5551234\n"
    "88-05-31  12:30:00  Connected with : No Group\n"
    "88-05-31  15:00:00  Elapsed time online 02:30:00\n"
    "88-05-31  07:59:00  ++ At phone #  : 089-12\n"
    "88-05-31  07:59:00  Connected with : Long Call\n"
    "88-05-31  07:59:00  Elapsed time online 99:59:59\n"
    "88-05-31  13:00:00  Connected with : No Number\n"
    "88-05-31  13:00:59  Elapsed time online 00:00:59\n"
    "88-05-31  14:00:00  ++ At phone #  : 020-1\n"
    "88-05-31  14:00:00  Connected with : No Clock\n"
    "Exiting Telix.\n"
    "88-05-31  14:10:00  Telix Usage Log Closed.\n";
constexpr std::size_t calls_in_log = 9;

// Everything in front of the cost of a call line.
constexpr std::size_t before_cost = 63;

std::vector<std::string> call_lines_before_cost(const std::string& call_list) {
    std::vector<std::string> lines;
    for (std::size_t at = call_list.find("\r\n", 2); at != std::string::npos; at = call_list.find("\r\n", at + 2)) {
        lines.push_back(call_list.substr(at + 2, before_cost));
    }
    return lines;
}

struct expected_reports {
    std::vector<std::string> calls;  // the call lines up to their costs
    std::string statistics;          // the whole statistics file
};

expected_reports without_tariffs;

void run_and_check() {
    static const std::vector<std::string> switches = {"/U" + in_scratch("TELIX.USE"), "/$" + in_scratch("KORVEN.PAY"),
                                                      "/T" + in_scratch("KORVEN.TLC"), "/S" + in_scratch("KORVEN.STT")};
    remove_file("KORVEN.TLC");
    remove_file("KORVEN.STT");
    run_whole(switches);
    check_call_list(read_file("KORVEN.TLC"));
    check_statistics(read_file("KORVEN.STT"));
}

// A whole run with this tariff file, with every check; the call list it wrote.
std::string priced_call_list(const std::string& tariff_file) {
    write_file("KORVEN.PAY", tariff_file);
    run_and_check();
    std::string call_list = read_file("KORVEN.TLC");
    if (call_lines_before_cost(call_list) != without_tariffs.calls) {
        fail("the tariffs changed a call line in front of its cost");
    }
    if (read_file("KORVEN.STT") != without_tariffs.statistics) {
        fail("the tariffs changed the statistics");
    }
    return call_list;
}

// The check of the tariff file as it stands in the scratch folder.
void check_tariff_lines() {
    static const std::string tariffs = "/$" + in_scratch("KORVEN.PAY");
    const char* arguments[] = {"korven", tariffs.c_str(), "--check-tariffs"};
    int status = korven::run(3, arguments);
    if (status != 0 && status != 1) {
        fail("--check-tariffs ended with a status other than 0 or 1");
    }
    if (korven::blocks_outstanding() != 0) {
        fail("a block is still allocated after --check-tariffs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_process();
    write_file("TELIX.USE", usage_log);
    write_file("KORVEN.PAY", "");
    run_and_check();
    without_tariffs = {call_lines_before_cost(read_file("KORVEN.TLC")), read_file("KORVEN.STT")};
    if (without_tariffs.calls.size() != calls_in_log) {
        fail("the fixed log does not give its calls");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string tariff_file(reinterpret_cast<const char*>(data), size);
    std::string call_list = priced_call_list(tariff_file);
    check_tariff_lines();
    if (size > 0 && (data[0] & 1) != 0) {
        std::string comments = filler("// a comment line\n", korven::read_block_size - (size > 1 ? data[1] : 0));
        if (priced_call_list(comments + tariff_file) != call_list) {
            fail("comment lines in front of the rows changed the call list");
        }
    }
    return 0;
}
