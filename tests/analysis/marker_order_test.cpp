// A line that holds two markers does what the marker earlier in the log format's order says, wherever
// the two stand in the line. The order is written out here as the format defines it, so that a change
// of the program's table shows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "analysis/analysis.h"
#include "support/log_markers.h"

namespace korven {
namespace {

using testing_support::marker_count;
using testing_support::markers_in_order;

// Words behind the markers, so that every kind of line finds the fields it takes.
const std::string fields = " 01:02:03 w x y z";

void feed(const std::string& text) {
    char line[line_buffer_size + piece_slack] = {};
    ASSERT_LT(text.size(), line_buffer_size);
    text.copy(line, text.size());
    append_session_line(line, text.size());
    recognise_line(line);
}

std::string flag(bool value) { return value ? "1" : "0"; }

std::string change(const char* field, const char* before) {
    return field[0] == '\0' ? "emptied" : std::strcmp(field, before) == 0 ? "kept" : "changed";
}

// What a line does while a call is open, in a session that has shown no activity of its own yet (the
// call began before the last close marker): which parts of the state it changes, and how.
std::string effect_of(const std::string& line) {
    reset_analysis_state();
    reset_reports();
    analysis.settings.memory_report = true;  // a session released shows as two lines of the report
    feed("88-05-28  09:00:00  Connected with : Probe BBS\n");
    feed("88-05-28  09:00:01  ++ At phone #  : 020-1\n");
    testing::internal::CaptureStdout();
    feed("88-05-28  09:00:02  Telix Usage Log Closed.\n");
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    feed("88-05-29  10:00:00  " + line + "\n");
    std::string printed = testing::internal::GetCapturedStdout();
    const call_fields& call = analysis.call_record;
    const transfer_values& transfer = analysis.pending_transfer;
    std::string effect = "finished " + flag(analysis.call_finished) + ", name " + change(call.name, " Probe BBS") +
                         ", date " + change(call.date, "88-05-28") + ", phone " + change(call.phone, "020-1") +
                         ", hang-up " + change(call.hangup_time, "") + ", direction " +
                         std::to_string(static_cast<int>(analysis.transfer_direction)) + ", protocol " +
                         change(transfer.protocol, "") + ", file " + change(transfer.file_name, "") + ", downloads " +
                         std::to_string(count_transfers(transfers.download_list)) + ", uploads " +
                         std::to_string(count_transfers(transfers.upload_list)) + ", no call " +
                         flag(analysis.session_has_no_call) + ", released " + flag(!printed.empty());
    reset_analysis_state();
    reset_reports();
    return effect;
}

TEST(MarkerOrder, TheEarlierMarkerOfEveryPairDecides) {
    std::string alone[marker_count];
    for (std::size_t row = 0; row < marker_count; ++row) {
        alone[row] = effect_of(markers_in_order[row] + fields);
    }
    std::set<std::pair<std::size_t, std::size_t>> alike;
    for (std::size_t earlier = 0; earlier < marker_count; ++earlier) {
        for (std::size_t later = earlier + 1; later < marker_count; ++later) {
            std::string first = markers_in_order[earlier];
            std::string second = markers_in_order[later];
            SCOPED_TRACE(first + " | " + second);
            EXPECT_EQ(alone[earlier], effect_of(first + " " + second + fields));
            EXPECT_EQ(alone[earlier], effect_of(second + " " + first + fields));
            if (alone[earlier] == alone[later]) {
                alike.emplace(earlier, later);
            }
        }
    }
    // Every pair but one is told apart by what it does, so the test sees any two rows exchanged.
    EXPECT_EQ((std::set<std::pair<std::size_t, std::size_t>>{{4, 10}}), alike);  // Settings and Voice
}

}  // namespace
}  // namespace korven
