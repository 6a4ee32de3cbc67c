// Where in a line the markers are found: at every position, after any characters, before the
// first NUL only, and the first marker of the table winning over one that stands earlier in the
// line; both forms of the search, against a plain search of the table. Each case is a session of its own, and the split
// shows what the line was taken for: a session whose test line was taken for a call-activity marker goes to KORVEN.USE,
// any other to KORVEN.TRS, and a close marker that is missed joins two sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/text_reader.h"
#include "support/seeded.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::seeded;

using testing_support::crlf;
using testing_support::run_korven;

constexpr std::size_t longest_piece = 89;  // characters of a line taken in one piece, its line feed included
const std::string close_line = "Telix Usage Log Closed\n";

// Characters that make up no marker by chance: a mix of everything a line may hold besides
// markers, capitals that begin markers among them.
std::string filler(std::mt19937& random, std::size_t length) {
    static const std::string pool =
        "abcdefghijklmnopqrstuvwxyz0123456789 :-+#.,;!?/\\()\t"
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x80\xA0\xC1\xD3\xFE\xFF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += pool[random() % pool.size()];
    }
    return text;
}

struct split_files {
    std::string kept;
    std::string removed;
};

split_files run_split(const std::string& log) {
    auto result = run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", log}, {"KORVEN.PAY", ""}});
    return {result.files["KORVEN.USE"], result.files["KORVEN.TRS"]};
}

// Sessions of one test line each; `activity` says whether the line must count as call activity.
class sessions {
public:
    void add(const std::string& line, bool activity) {
        std::string session = line + "\n" + close_line;
        log_ += session;
        (activity ? expected_.kept : expected_.removed) += session;
    }
    void check() const {
        split_files split = run_split(log_);
        EXPECT_EQ(crlf(expected_.kept), split.kept);
        EXPECT_EQ(crlf(expected_.removed), split.removed);
    }

private:
    std::string log_;
    split_files expected_;
};

TEST(MarkerSearch, FoundAtEveryPosition) {
    std::mt19937 random = seeded(3);
    sessions cases;
    for (const std::string marker : {"Connected with :", "At phone #", "Settings", "Voice"}) {
        for (std::size_t before = 0; before + marker.size() < longest_piece; ++before) {
            std::size_t after = random() % (longest_piece - before - marker.size());
            cases.add(filler(random, before) + marker + filler(random, after), true);
        }
        // Cut short by one character or broken by a changed letter, the marker is no marker.
        cases.add(filler(random, 7) + marker.substr(0, marker.size() - 1), false);
        std::string changed = marker;
        changed[marker.size() / 2] ^= 0x20;
        cases.add(filler(random, 30) + changed + filler(random, 5), false);
    }
    cases.check();
}

TEST(MarkerSearch, MarkersWithoutCallActivityFoundAtEveryPosition) {
    // Each comes before "Voice" in the table: found, it makes the line one without call activity;
    // missed, the "Voice" behind it would count.
    std::mt19937 random = seeded(4);
    sessions cases;
    for (const std::string marker :
         {"Telix Usage Log Opened.", "Download using", "Upload using", "++ File :", "Chars per second", "Exiting"}) {
        for (std::size_t before = 0; before + marker.size() + 5 < longest_piece; ++before) {
            std::size_t gap = random() % (longest_piece - before - marker.size() - 5);
            cases.add(filler(random, before) + marker + filler(random, gap) + "Voice", false);
        }
    }
    cases.check();
}

TEST(MarkerSearch, CloseMarkerFoundAtEveryPosition) {
    // Sessions with and without call activity take turns; a close marker that was missed would
    // join a session to the next one and move it to the other file.
    std::mt19937 random = seeded(5);
    std::string log;
    split_files expected;
    for (std::size_t before = 0; before + close_line.size() <= longest_piece; ++before) {
        std::string close = filler(random, before) + close_line;
        std::string busy = "Settings\n" + close;
        std::string idle = "Exiting\n" + close;
        log += busy + idle;
        expected.kept += busy;
        expected.removed += idle;
    }
    split_files split = run_split(log);
    EXPECT_EQ(crlf(expected.kept), split.kept);
    EXPECT_EQ(crlf(expected.removed), split.removed);
}

TEST(MarkerSearch, FirstMarkerOfTheTableWinsWhereverItStands) {
    std::mt19937 random = seeded(9);
    sessions cases;
    struct pair {
        const char* first;   // earlier in the table
        const char* second;  // later in the table
        bool activity;       // whether the first counts as call activity
    } pairs[] = {
        {"Telix Usage Log Opened.", "Voice", false},
        {"Exiting", "Voice", false},
        {"Upload using", "Voice", false},
        {"++ File :", "Voice", false},
        {"Voice", "Hangup command selected.", true},
        {"Settings", "++ File :", true},
        {"At phone #", "Chars per second", true},
    };
    for (const auto& p : pairs) {
        for (std::size_t gap : {0u, 1u, 3u, 6u, 13u}) {
            std::string lead = filler(random, random() % 8);
            cases.add(lead + p.first + filler(random, gap) + p.second, p.activity);
            cases.add(lead + p.second + filler(random, gap) + p.first, p.activity);
        }
    }
    cases.check();
}

TEST(MarkerSearch, TheLineEndsAtItsFirstNul) {
    std::mt19937 random = seeded(13);
    sessions cases;
    for (std::size_t before = 0; before < 40; ++before) {
        std::string lead = filler(random, before);
        cases.add(lead + std::string(1, '\0') + "Voice", false);
        cases.add(lead + "Voice" + std::string(1, '\0') + filler(random, 3), true);
        // A marker that the NUL cuts is not found either, nor one behind it that comes first in the table.
        cases.add(lead + "Voi" + std::string(1, '\0') + "ce", false);
        cases.add(lead + "Voice" + std::string(1, '\0') + "Telix Usage Log Opened.", true);
    }
    cases.check();
}

// The plain search: the first row of the table whose marker occurs in the text before its first NUL.
std::size_t plain_marker_row(const std::string& line) {
    std::string text = line.substr(0, line.find('\0'));
    for (std::size_t row = 0; row < marker_rows(); ++row) {
        if (text.find(marker_text(row)) != std::string::npos) {
            return row;
        }
    }
    return marker_rows();
}

// Lines of markers, their broken pieces, capitals and small letters, NULs and other bytes.
std::string random_line(std::mt19937& random) {
    std::string line;
    std::size_t length = random() % longest_piece;
    while (line.size() < length) {
        std::string marker(marker_text(random() % marker_rows()));
        switch (random() % 5) {
            case 0: line += marker; break;
            case 1: line += marker.substr(0, random() % marker.size()); break;
            case 2: line += marker.substr(random() % marker.size()); break;
            case 3: line += std::string(1, "\0AaZz+ \x80"[random() % 9]); break;
            default: line += filler(random, random() % 6); break;
        }
    }
    return line.substr(0, length);
}

TEST(MarkerSearch, BothFormsGiveTheRowOfThePlainSearch) {
    std::mt19937 random = seeded(17);
    for (int round = 0; round < 200000; ++round) {
        std::string line = random_line(random);
        // Exactly the room the search may use behind the terminator, on the heap, so that the
        // sanitizer sees a read past it; what stands there, left from longer lines, must not count.
        std::string behind = random_line(random) + random_line(random);
        behind.resize(piece_slack, 'V');
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        buffer.insert(buffer.end(), behind.begin(), behind.end());
        std::size_t expected = plain_marker_row(line);
        ASSERT_EQ(expected, marker_row(buffer.data())) << testing::PrintToString(line);
        ASSERT_EQ(expected, marker_row_portable(buffer.data())) << testing::PrintToString(line);
    }
}

}  // namespace
}  // namespace korven
