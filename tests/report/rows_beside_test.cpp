// The exports make their rows from copies of the calls, on a thread beside the log pass. Whatever the
// blocks of copies hold, a call of thousands of transfers too, the rows come in the order of the log,
// as the call list's lines do, and a run without the thread writes the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/block_worker.h"
#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::log_line;
using testing_support::run_korven;

constexpr int calls_around = 150;      // ordinary calls before and after the large one
constexpr int large_transfers = 3000;  // some 250 KB of copies: more than a block holds

// A session of one call to `name` with `transfers` downloads, each added to `files`.
std::string call_session(const std::string& name, int transfers, std::vector<std::string>& files) {
    const std::string date = "91-11-14";
    std::string session = log_line(date, "12:00:00", "Telix Usage Log Opened.") +
                          log_line(date, "12:00:05", "++ At phone #  : 020-9999") +
                          log_line(date, "12:00:05", "Connected with : " + name);
    for (int i = 0; i < transfers; ++i) {
        char file[96];
        std::snprintf(file, sizeof file, R"(C:\DOWNLOADS\ARCHIVES\%s\F%04d.ZIP)", name.c_str(), i);
        files.emplace_back(file);
        session += log_line(date, "12:01:00", "Download using Zmodem protocol.") +
                   log_line(date, "12:01:02", std::string("++ File : ") + file) +
                   log_line(date, "12:02:00", "++ Chars per second : 300");
    }
    return session + log_line(date, "13:00:05", "Elapsed time online 01:00:00") +
           log_line(date, "13:01:00", "Telix Usage Log Closed.");
}

struct large_log {
    std::string log;
    std::vector<std::string> systems;  // in log order
    std::vector<std::string> files;    // every download, in log order
};

large_log log_with_a_large_call() {
    large_log made;
    auto ordinary = [&](int i) {
        std::string name = "BBS" + std::to_string(i);
        made.log += call_session(name, i % 4, made.files);
        made.systems.push_back(name);
    };
    for (int i = 0; i < calls_around; ++i) {
        ordinary(i);
    }
    made.log += call_session("LARGE", large_transfers, made.files);
    made.systems.emplace_back("LARGE");
    for (int i = calls_around; i < 2 * calls_around; ++i) {
        ordinary(i);
    }
    return made;
}

// The values of every `"key":"value"` of a JSON text, in order (the values here hold no quote, and no
// escape but that of the backslash).
std::vector<std::string> json_values(const std::string& json, const std::string& key) {
    std::vector<std::string> values;
    std::string marker = "\"" + key + "\":\"";
    for (std::size_t at = json.find(marker); at != std::string::npos; at = json.find(marker, at)) {
        at += marker.size();
        std::string value;
        for (std::size_t end = json.find('"', at); at < end; ++at) {
            value += json[at];
            at += json[at] == '\\' ? 1 : 0;
        }
        values.push_back(value);
    }
    return values;
}

// The field of each data row of a CSV file whose fields hold no comma or quote.
std::vector<std::string> csv_column(const std::string& csv, int column) {
    std::vector<std::string> values;
    std::size_t line = csv.find('\n') + 1;  // after the header
    for (std::size_t end; (end = csv.find("\r\n", line)) != std::string::npos; line = end + 2) {
        std::size_t field = line;
        for (int i = 0; i < column; ++i) {
            field = csv.find(',', field) + 1;
        }
        values.push_back(csv.substr(field, csv.find_first_of(",\r", field) - field));
        values.back().erase(0, values.back().find_first_not_of(' '));  // the log's blank before a name
    }
    return values;
}

// The system names of the call list's lines, their blanks trimmed.
std::vector<std::string> listed_systems(const std::string& call_list) {
    std::vector<std::string> names;
    std::size_t line = call_list.find("\r\n", 1);  // after the header
    for (; line != std::string::npos && line + 2 < call_list.size(); line = call_list.find("\r\n", line + 2)) {
        std::string name = call_list.substr(line + 2 + 36, 17);
        name.erase(0, name.find_first_not_of(' '));
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    return names;
}

TEST(RowsBeside, EveryExportKeepsTheOrderOfTheLogWithOrWithoutTheThread) {
    large_log made = log_with_a_large_call();
    const std::vector<std::string> arguments{"--csv=calls.csv", "--transfers=transfers.csv", "--json=run.json",
                                             "--html=page.html", "--html-calls=all"};
    std::map<std::string, std::string> files_by_thread[2];
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "without the thread" : "with the thread");
        refuse_threads(refused);
        auto result = run_korven(arguments, {{"TELIX.USE", made.log}});
        refuse_threads(false);
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(made.systems, listed_systems(result.files["KORVEN.TLC"]));
        EXPECT_EQ(made.systems, csv_column(result.files["calls.csv"], 3));
        EXPECT_EQ(made.files, csv_column(result.files["transfers.csv"], 5));
        EXPECT_EQ(made.files, json_values(result.files["run.json"], "file"));
        EXPECT_EQ(made.systems, json_values(result.files["run.json"], "system"));
        files_by_thread[refused] = testing_support::without_time_written(result.files);
    }
    EXPECT_EQ(files_by_thread[0], files_by_thread[1]);
}

}  // namespace
}  // namespace korven
