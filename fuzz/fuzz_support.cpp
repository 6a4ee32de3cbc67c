/*
 * Gives the fuzz targets their surroundings: a scratch folder, silenced streams, file helpers, a
 * whole run of the program inside the process, and checks that abort with a message.
 * prepare_process must come first, because the file helpers build their paths from the folder it
 * stores. A target then writes its inputs, calls run_whole and reads the results back. Faults
 * found on the way end in fail, whose abort the fuzzer takes as a crash.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "run/run.h"
#include "support/report_layout.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace korven::fuzzing {

namespace {

std::filesystem::path scratch;

}  // namespace

void fail(const char* what) {
    std::string message = std::string("\nfuzz check failed: ") + what + "\n";
    // The program's stderr is silenced, the descriptor is not.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    std::abort();
}

// A second call returns at once, so the folder is made and the streams are redirected once per
// process.
void prepare_process() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;

    try {
        // Removed with the process's statics at its end.
        static const testing_support::scratch_folder folder("fuzz");
        scratch = folder.path();
    } catch (const std::runtime_error&) {
        fail("cannot make the scratch folder");
    }

    // Manual mode must never wait for a key, and nothing the program prints is wanted.
    int null_device = ::open("/dev/null", O_RDWR);
    if (null_device < 0 || ::dup2(null_device, STDIN_FILENO) < 0 || ::dup2(null_device, STDOUT_FILENO) < 0) {
        fail("cannot open /dev/null");
    }
    ::close(null_device);
    // The descriptor of the standard error stays with the fuzzer and the sanitizers, which
    // report through it; only the program's stream is pointed elsewhere (glibc allows it).
    std::FILE* silent = std::fopen("/dev/null", "w");
    if (silent == nullptr) {
        fail("cannot open /dev/null");
    }
    stderr = silent;
}

std::string in_scratch(const char* name) { return (scratch / name).string(); }

void write_file(const char* name, const std::uint8_t* bytes, std::size_t size) {
    try {
        testing_support::write_file(in_scratch(name), std::string_view(reinterpret_cast<const char*>(bytes), size));
    } catch (const std::runtime_error&) {
        fail("cannot write an input file");
    }
}

void write_file(const char* name, const std::string& bytes) {
    write_file(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string read_file(const char* name) { return testing_support::read_file(in_scratch(name)); }

// Repeats the line up to exactly `length` bytes, always ending at a line feed so that what follows
// starts a fresh line. With "ab\n" and 7 the loop stops at 6 bytes and a bare line feed fills the
// last; with 6 it stops at 3 and "ab" plus a line feed follows. The line must not be empty, or the
// loop would not end.
std::string filler(const std::string& line, std::size_t length) {
    std::string text;
    while (text.size() + line.size() < length) {
        text += line;
    }
    if (text.size() < length) {
        text.append(line, 0, length - text.size() - 1);
        text += '\n';
    }
    return text;
}

// The result of unlink is ignored, so a file that does not exist is no failure.
void remove_file(const char* name) { ::unlink(in_scratch(name).c_str()); }

void run_whole(const std::vector<std::string>& switches) {
    // The first argument stands for the program's name; the others point into `switches`, which
    // outlives the run.
    std::vector<const char*> arguments{"korven"};
    for (const std::string& value : switches) {
        arguments.push_back(value.c_str());
    }
    if (korven::run(static_cast<int>(arguments.size()), arguments.data()) != 0) {
        fail("the run failed although the usage log is there");
    }
    if (blocks_outstanding() != 0) {
        fail("a block is still allocated after the run");
    }
}

void check_call_list(const std::string& file) {
    std::string fault = testing_support::call_list_fault(file);
    if (!fault.empty()) {
        fail(fault.c_str());
    }
}

void check_statistics(const std::string& file) {
    std::string fault = testing_support::statistics_fault(file);
    if (!fault.empty()) {
        fail(fault.c_str());
    }
}

}  // namespace korven::fuzzing
