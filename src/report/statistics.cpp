#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/messages.h"
#include "base/text.h"
#include "report/rows.h"

namespace korven {

namespace {

constexpr char default_statistics_name[] = "KORVEN.STT";
constexpr std::size_t total_column_width = 9;

// The system last merged into at each slot, by a hash of its name: a call to it skips the walk down
// the tree, nine comparisons of names for 300 systems. On the 1 GB log, four cores, the default run
// took 2.21 s without the slots, 2.11 s with them (best of five, interleaved).
constexpr std::size_t recent_slots = 1024;  // a power of two

struct recent_system {
    const char* name;       // the tree's key, or nullptr
    system_totals* totals;  // what it holds
};

struct statistics_state {
    statistics_map tree;                 // the systems called so far
    text_writer file;                    // KORVEN.STT
    recent_system recent[recent_slots];  // systems of the tree, each in the slot of its name
};

statistics_state statistics{};

// The node for a system's first completed call, or an empty one when memory runs out. The node
// comes first, then the copies of its texts, so that running out of memory for either says what
// it always said.
statistics_map::node_type new_totals(const completed_call& call) {
    statistics_map scratch;  // only gives the node its memory
    try {
        scratch.try_emplace(nullptr);
    } catch (const std::bad_alloc&) {
        print_out(msg::no_memory_for_totals);
        return {};
    }
    statistics_map::node_type node = scratch.extract(scratch.begin());
    node.key() = _dup_chaine(call.name);
    if (node.key() == nullptr) {
        return {};  // a system without its name could never be found again: the call is left out
    }
    system_totals& totals = node.mapped();
    totals.first_phone = _dup_chaine(call.phone);
    copy_text(totals.online_total, call.online);
    totals.online_seconds = 0;
    totals.summed = false;
    totals.downloads = call.downloads;
    totals.uploads = call.uploads;
    return node;
}

void merge_call(system_totals& totals, const completed_call& call) {
    // The total is kept as seconds, and as a text only when written: each text of a sum would read
    // back as those seconds. Against a sum of texts per call, 2.6 % fewer instructions in a run on a
    // realistic log.
    seconds_count so_far = totals.summed ? totals.online_seconds : parse_clock_text(totals.online_total);
    totals.online_seconds = add_seconds(so_far, call.online_seconds);
    totals.summed = true;
    totals.downloads += call.downloads;
    totals.uploads += call.uploads;
}

void write_line(const char* name, const system_totals& totals, text_writer& file) {
    const char* phone = totals.first_phone != nullptr ? totals.first_phone : "";
    duration_text sum = format_duration(totals.online_seconds);
    const char* online = totals.summed ? sum.text : totals.online_total;
    // A total of four or more hour digits is written whole rather than cut.
    const char* format = std::strlen(online) <= total_column_width ? "\n%-25.25s %15.15s %3ld %3ld %9.9s"
                                                                   : "\n%-25.25s %15.15s %3ld %3ld %s";
    write_format(file, format, name, phone, totals.downloads, totals.uploads, online);
}

// insert_totals, which also gives where the system lies in the tree (end() when it could not be kept).
bool merge_into_tree(statistics_map& tree, const completed_call& call, statistics_map::iterator& at) {
    at = tree.lower_bound(call.name);
    if (at != tree.end() && std::strcmp(at->first, call.name) == 0) {
        merge_call(at->second, call);
        return true;
    }
    statistics_map::node_type node = new_totals(call);
    if (node.empty()) {
        at = tree.end();
        return false;
    }
    bool whole = node.mapped().first_phone != nullptr;
    at = tree.insert(at, std::move(node));
    return whole;
}

// A call of the statistics' own tree, through the slot of its system's name.
bool take_call(const completed_call& call) {
    recent_system& slot = statistics.recent[std::hash<std::string_view>{}(call.name) & (recent_slots - 1)];
    if (slot.name != nullptr && std::strcmp(slot.name, call.name) == 0) {
        merge_call(*slot.totals, call);
        return true;
    }
    statistics_map::iterator at;
    bool whole = merge_into_tree(statistics.tree, call, at);
    if (at != statistics.tree.end()) {
        slot = {at->first, &at->second};
    }
    return whole;
}

}  // namespace

bool insert_totals(statistics_map& tree, const completed_call& call) {
    statistics_map::iterator at;
    return merge_into_tree(tree, call, at);
}

void write_totals(const statistics_map& tree, text_writer& file) {
    for (const auto& [name, totals] : tree) {
        write_line(name, totals, file);
    }
}

void free_totals(statistics_map& tree) {
    for (auto& [name, totals] : tree) {
        release_memory(name);
        release_memory(totals.first_phone);
    }
    tree.clear();
}

void statistics_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            open_for_writing(statistics.file, input.settings->statistics_path, default_statistics_name,
                             lost_statistics_record | transfers_shown);
            break;
        case report_step::take_call:
            if (!take_call(*input.call)) {
                note_loss(lost_statistics_record);  // a call left out or a phone lost: the old statistics stay
            }
            break;
        case report_step::close:
            write_totals(statistics.tree, statistics.file);
            close_writer(statistics.file);
            break;
        case report_step::after_run: break;
        case report_step::reset:
            free_totals(statistics.tree);
            close_writer(statistics.file);
            std::fill(std::begin(statistics.recent), std::end(statistics.recent), recent_system{});
            break;
    }
}

}  // namespace korven
