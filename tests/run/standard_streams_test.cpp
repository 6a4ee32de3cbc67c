// The program started with some of its standard descriptors closed, as a careless parent may start it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::folder_files;
using testing_support::program_call;
using testing_support::run_program;

// Sessions full of the letter n, which answers a question with "remove", and more of them than the
// log reader takes in at once, so that a question could take its key from the rest of the log.
std::string sessions(int count) {
    const std::string two =
        "91-11-14 19:00:00 Telix Usage Log Opened.\n"
        "91-11-14 19:01:00 At phone # 020-6241187 (no answer, no connection)\n"
        "91-11-14 19:02:00 Telix Usage Log Closed.\n"
        "91-11-15 20:00:00 Telix Usage Log Opened.\n"
        "91-11-15 20:00:10 Connected with : Night Owl nnnnnnnnnnnnnnnnnnnnnnnnn\n"
        "91-11-15 20:00:12 Hangup command selected.\n"
        "91-11-15 20:05:00 Telix Usage Log Closed.\n";
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += two;
    }
    return text;
}

const std::string log = sessions(1000);

class StandardStreams : public testing::Test {
protected:
    // The files after a run in a fresh folder; a report path that cannot be opened makes the program
    // print while its reports are open.
    std::vector<std::pair<std::string, std::string>> files_of_run(const std::vector<int>& closed) {
        folder.renew();
        testing_support::write_file(folder / "TELIX.USE", crlf(log));
        testing_support::write_file(folder / "KORVEN.PAY", "020- 00:00 23:59 1 1 1 1\n");
        auto outcome = run_program(folder.path(), program_call{{"/M", "/Snowhere/KORVEN.STT"}, "", closed});
        EXPECT_EQ(0, outcome.status);
        return folder_files(folder.path());
    }

    testing_support::scratch_folder folder{"streams"};
};

TEST_F(StandardStreams, ClosedDescriptorsChangeNoFile) {
    // Standard input at its end: every question is answered "keep".
    auto expected = files_of_run({});
    ASSERT_EQ(6u, expected.size());
    EXPECT_EQ("KORVEN.USE", expected[4].first);
    EXPECT_EQ(crlf(log), expected[4].second);
    const std::vector<int> closed_sets[] = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    for (const auto& closed : closed_sets) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        EXPECT_EQ(expected, files_of_run(closed));
    }
}

}  // namespace
}  // namespace korven
