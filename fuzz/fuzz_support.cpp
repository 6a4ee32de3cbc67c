#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "base/memory.h"
#include "run/run.h"

namespace korven::fuzzing {

namespace {

std::filesystem::path scratch;

void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// The lines of a report: each begins with CR LF, none ends with one.
std::vector<std::string> report_lines(const std::string& file, const char* report) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size()) {
        if (file.compare(at, 2, "\r\n") != 0) {
            fail(report);
        }
        at += 2;
        std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            end = file.size();
        }
        lines.push_back(file.substr(at, end - at));
        at = end;
    }
    return lines;
}

void expect_blank_at(const std::string& line, std::initializer_list<std::size_t> columns, const char* what) {
    for (std::size_t column : columns) {
        if (line[column] != ' ') {
            fail(what);
        }
    }
}

// "%6.2f" of any float: blanks, then an optional sign, then digits, a point and two digits, or inf or nan.
bool is_printed_cost(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) {
        return false;
    }
    if (text[at] == '-') {
        ++at;
    }
    std::string number = text.substr(at);
    if (number == "inf" || number == "nan") {
        return true;
    }
    std::size_t point = number.find('.');
    if (point == std::string::npos || point == 0 || number.size() != point + 3) {
        return false;
    }
    for (std::size_t i = 0; i < number.size(); ++i) {
        if (i != point && (number[i] < '0' || number[i] > '9')) {
            return false;
        }
    }
    return true;
}

}  // namespace

void fail(const char* what) {
    std::string message = std::string("\nfuzz check failed: ") + what + "\n";
    // The program's stderr is silenced, the descriptor is not.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    std::abort();
}

void prepare_process() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;

    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korven-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        fail("cannot make the scratch folder");
    }
    scratch = folder;
    std::atexit(remove_scratch);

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
    std::ofstream out(in_scratch(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) {
        fail("cannot write an input file");
    }
}

void write_file(const char* name, const std::string& bytes) {
    write_file(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string read_file(const char* name) {
    std::ifstream in(in_scratch(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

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

void remove_file(const char* name) { ::unlink(in_scratch(name).c_str()); }

void run_whole(const std::vector<std::string>& switches) {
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
    std::vector<std::string> lines = report_lines(file, "call list: a line that does not begin with CR LF");
    if (lines.empty() || lines[0] != "    Date:    Time             Phone              Name   Online  ~~$") {
        fail("call list: no header line");
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // date 1-8, time 10-17, number 19-35, system 37-53, online 55-62, cost from 64 on
        if (line.size() < 69 || line.find_first_of("\r\n") != std::string::npos) {
            fail("call list: a call line cut short or broken");
        }
        expect_blank_at(line, {8, 17, 35, 53, 62}, "call list: a column out of place");
        if (!is_printed_cost(line.substr(63))) {
            fail("call list: a cost that is not a number with two decimals");
        }
    }
}

void check_statistics(const std::string& file) {
    for (const std::string& line : report_lines(file, "statistics: a line that does not begin with CR LF")) {
        // name 1-25, first number 27-41, downloads, uploads and total online time behind
        if (line.size() < 59 || line.find_first_of("\r\n") != std::string::npos) {
            fail("statistics: a line cut short or broken");
        }
        expect_blank_at(line, {25, 41}, "statistics: a column out of place");
    }
}

}  // namespace korven::fuzzing
