#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/analysis.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/text.h"
#include "report/reports.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

// ---------------------------------------------------------------- the input format

enum class marker_action {
    log_opened,
    online_time,
    connected,
    phone,
    settings,
    download,
    upload,
    file_name,
    speed,
    exiting,
    voice,
    hangup,
    log_closed
};

struct marker_entry {
    std::string_view text;  // found anywhere in a line, letter case distinct
    marker_action action;   // what a line that holds it does
};

// Searched in this order; the first marker a line holds decides what it does. A new kind of
// line is one more row here and one more case in handle_marker.
constexpr marker_entry marker_table[] = {
    {"Telix Usage Log Opened.", marker_action::log_opened},
    {"Elapsed time online ", marker_action::online_time},
    {"Connected with :", marker_action::connected},
    {"At phone #", marker_action::phone},
    {"Settings", marker_action::settings},
    {"Download using", marker_action::download},
    {"Upload using", marker_action::upload},
    {"++ File :", marker_action::file_name},
    {"Chars per second", marker_action::speed},
    {"Exiting", marker_action::exiting},
    {"Voice", marker_action::voice},
    {"Hangup command selected.", marker_action::hangup},
    {"Telix Usage Log Closed", marker_action::log_closed},
};

constexpr std::size_t marker_count = std::size(marker_table);

// Every letter of "Elapsed time online" is a delimiter here, so the token is the duration behind it.
constexpr delimiter_set online_delimiters{" Elapsed time on line\n"};
constexpr delimiter_set before_name_delimiters{":\t\n"};
constexpr delimiter_set name_delimiters{"\t\n"};
constexpr delimiter_set before_phone_delimiters{":#\t\n"};
constexpr delimiter_set phone_delimiters{" :#\t\n"};
constexpr delimiter_set before_file_delimiters{" ++:\t\n"};
constexpr delimiter_set speed_delimiters{" ++ Chars per second:"};
constexpr char zero_time[] = "00:00:00";
constexpr std::size_t zero_time_length = sizeof zero_time - 1;

// ---------------------------------------------------------------- finding the markers

// Each marker has an anchor: its first capital, followed by a small letter ("++ File :" has it
// three characters in). Such pairs are rare in a line, so the search looks only at them: the three
// characters from each are looked up in `anchor_keys`, which names the rows whose marker holds
// them at its anchor, and only those markers are compared. The rows after the best one found so
// far are never compared.
//
// The pairs are found a byte at a time (first_marker_portable) or, with SSE2, sixteen bytes at a
// time (first_marker_vector); the tests hold both against a plain search of the table. The vector
// form earns its keep: on a realistic log of 20 MiB a whole run took 452 million instructions
// with it, 568 million with the portable form (+26 %) and 617 million with strstr for each row in
// table order (+36 %); on 1 GiB, in one run, 3.23 s against 3.85 s and 5.01 s.

constexpr std::size_t key_slots = 1024;  // a power of two

constexpr bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_small_letter(char c) { return c >= 'a' && c <= 'z'; }

constexpr std::size_t anchor_of(std::string_view marker) {
    std::size_t at = 0;
    while (at < marker.size() && !is_capital(marker[at])) {
        ++at;
    }
    return at;
}

constexpr bool markers_have_anchors() {
    return std::ranges::all_of(marker_table, [](const marker_entry& row) {
        std::size_t anchor = anchor_of(row.text);
        return anchor + 3 <= row.text.size() && is_small_letter(row.text[anchor + 1]);
    });
}
static_assert(markers_have_anchors(), "every marker needs a capital, then a small letter, then one more character");

constexpr std::array<std::size_t, marker_count> marker_anchors = [] {
    std::array<std::size_t, marker_count> anchors{};
    for (std::size_t row = 0; row < marker_count; ++row) {
        anchors[row] = anchor_of(marker_table[row].text);
    }
    return anchors;
}();

constexpr std::size_t longest_marker =
    std::ranges::max(marker_table, {}, [](const marker_entry& row) { return row.text.size(); }).text.size();

// The three characters at `text` as one number, and the slot of that key; keys that share a slot
// only cost a comparison more.
constexpr std::uint32_t key_of(const char* text) {
    return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8 |
           static_cast<unsigned char>(text[2]) << 16;
}
constexpr std::size_t key_slot(const char* text) { return (key_of(text) * 2654435761u) >> 22 & (key_slots - 1); }

// Bit `row` of a slot is set when the marker of that row has, at its anchor, three characters whose
// key falls in the slot.
constexpr std::array<std::uint16_t, key_slots> anchor_keys = [] {
    static_assert(marker_count <= 16, "a slot holds a bit for each row");
    std::array<std::uint16_t, key_slots> slots{};
    for (std::size_t row = 0; row < marker_count; ++row) {
        std::string_view marker = marker_table[row].text;
        slots[key_slot(marker.data() + anchor_of(marker))] |= 1u << row;
    }
    return slots;
}();

bool marker_bytes_equal(const char* text, std::size_t row) {
    std::string_view marker = marker_table[row].text;
    return std::memcmp(text, marker.data(), marker.size()) == 0;
}

#if defined(__SSE2__)
// Each marker in a block of 32 bytes, and a bit for each of its bytes: a marker is compared in two
// vector steps instead of a call of memcmp, which a line with a marker needs at least once (on the
// 1 GB log, the default run 2.48 s with memcmp, 2.37 s with this, best of four).
constexpr std::size_t pattern_size = 32;
static_assert(longest_marker <= pattern_size, "a marker fits its pattern");

struct marker_pattern {
    alignas(16) char bytes[pattern_size];
    std::uint32_t counted;  // bit i for byte i of the marker
};

constexpr std::array<marker_pattern, marker_count> marker_patterns = [] {
    std::array<marker_pattern, marker_count> patterns{};
    for (std::size_t row = 0; row < marker_count; ++row) {
        std::string_view marker = marker_table[row].text;
        std::ranges::copy(marker, patterns[row].bytes);
        patterns[row].counted = static_cast<std::uint32_t>((std::uint64_t{1} << marker.size()) - 1);
    }
    return patterns;
}();

bool marker_vector_equal(const char* text, std::size_t row) {
    const marker_pattern& pattern = marker_patterns[row];
    auto equal_bytes = [&](std::size_t at) {
        __m128i given = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        __m128i wanted = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.bytes + at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(given, wanted)));
    };
    std::uint32_t equal = equal_bytes(0) | equal_bytes(16) << 16;
    return (equal & pattern.counted) == pattern.counted;
}
constexpr std::size_t marker_compare_reach = pattern_size;
#else
constexpr std::size_t marker_compare_reach = longest_marker;
#endif

// The first row before `best` whose marker stands in the line with its anchor at `capital`, or
// `best`, as `equal` compares a marker. The comparison may read up to marker_compare_reach bytes
// past the line's terminator; a marker holds no NUL, so the bytes there never decide.
template <bool (*equal)(const char*, std::size_t)>
std::size_t row_anchored_at(const char* line, std::size_t capital, std::size_t best) {
    for (unsigned rows = anchor_keys[key_slot(line + capital)] & ((1u << best) - 1); rows != 0; rows &= rows - 1) {
        auto row = static_cast<std::size_t>(std::countr_zero(rows));
        std::size_t anchor = marker_anchors[row];
        if (anchor <= capital && equal(line + capital - anchor, row)) {
            return row;  // the rows go in table order
        }
    }
    return best;
}

std::size_t first_marker_portable(const char* line) {
    std::size_t best = marker_count;
    for (std::size_t at = 0; line[at] != '\0'; ++at) {
        if (is_capital(line[at]) && is_small_letter(line[at + 1])) {
            best = row_anchored_at<marker_bytes_equal>(line, at, best);
        }
    }
    return best;
}

#if defined(__SSE2__)
constexpr std::size_t vector_width = 16;

// The bytes from `first` to `last`, as a mask with bit i for byte i.
unsigned range_mask(__m128i bytes, char first, char last) {
    __m128i from_first = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
    __m128i in_range =
        _mm_cmpeq_epi8(_mm_min_epu8(from_first, _mm_set1_epi8(static_cast<char>(last - first))), from_first);
    return static_cast<unsigned>(_mm_movemask_epi8(in_range));
}

// Sixteen bytes a round: the capitals followed by a small letter, before the first NUL. The round
// that holds the NUL reads up to sixteen bytes past it.
std::size_t first_marker_vector(const char* line) {
    std::size_t best = marker_count;
    for (std::size_t at = 0;; at += vector_width) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        __m128i following = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at + 1));
        auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        unsigned anchors = range_mask(bytes, 'A', 'Z') & range_mask(following, 'a', 'z');
        anchors &= (nuls & -nuls) - 1;  // those before the first NUL; all when there is none
        for (; anchors != 0; anchors &= anchors - 1) {
            auto capital = at + static_cast<std::size_t>(std::countr_zero(anchors));
            best = row_anchored_at<marker_vector_equal>(line, capital, best);
        }
        if (nuls != 0) {
            return best;
        }
    }
}
constexpr std::size_t marker_search_reach = std::max(vector_width, marker_compare_reach);
#else
constexpr std::size_t marker_search_reach = marker_compare_reach;
#endif
static_assert(marker_search_reach <= piece_slack, "the marker search reads further than a reader's slack");

// ---------------------------------------------------------------- taking tokens

void skip_tokens(const char*& cursor, const delimiter_set& delimiters, int count) {
    token dropped;
    for (int i = 0; i < count; ++i) {
        take_token(cursor, delimiters, dropped);
    }
}

// The next token into a field; the empty text when the line has no more tokens.
template <std::size_t capacity>
void take_into(const char*& cursor, const delimiter_set& delimiters, char (&field)[capacity]) {
    token taken{};
    if (take_token(cursor, delimiters, taken)) {
        copy_text(field, taken.start, taken.length);
    } else {
        field[0] = '\0';
    }
}

std::int16_t speed_value(const char* text) {
    std::int32_t value = read_decimal(text);
    constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(value < low ? low : value > high ? high : value);
}

// ---------------------------------------------------------------- what each line does

void take_online_time(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 2);
    token online;
    if (!take_token(cursor, online_delimiters, online)) {
        return;  // no time at all counts as zero time
    }
    if (online.length >= zero_time_length && std::memcmp(online.start, zero_time, zero_time_length) == 0) {
        return;
    }
    copy_text(analysis.call_record.online, online.start, online.length);
    finish_call();
    reset_call();
    analysis.session_has_no_call = false;
}

void take_connection(const char* cursor) {
    call_fields& call = analysis.call_record;
    take_into(cursor, word_delimiters, call.date);
    take_into(cursor, word_delimiters, call.time);
    skip_tokens(cursor, before_name_delimiters, 1);
    take_into(cursor, name_delimiters, call.name);
    analysis.replaced_calls += analysis.call_finished ? 0 : 1;
    analysis.call_finished = false;
    analysis.session_has_no_call = false;
}

void take_phone(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 3);
    skip_tokens(cursor, before_phone_delimiters, 1);
    take_into(cursor, phone_delimiters, analysis.call_record.phone);
    analysis.session_has_no_call = false;
}

void take_direction(const char* cursor, direction way) {
    skip_tokens(cursor, word_delimiters, 4);
    take_into(cursor, word_delimiters, analysis.pending_transfer.protocol);
    analysis.transfer_direction = way;
}

void take_file_name(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 2);
    skip_tokens(cursor, before_file_delimiters, 1);
    skip_tokens(cursor, word_delimiters, 1);
    take_into(cursor, word_delimiters, analysis.pending_transfer.file_name);
}

void take_speed(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 2);
    char speed[line_buffer_size];
    take_into(cursor, speed_delimiters, speed);
    transfer_values& transfer = analysis.pending_transfer;
    transfer.cps = speed_value(speed);
    transfer_list& list =
        analysis.transfer_direction == direction::upload ? transfers.upload_list : transfers.download_list;
    append_transfer(list, transfer.file_name, transfer.protocol, transfer.cps);
}

void take_exit(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 1);
    take_into(cursor, word_delimiters, analysis.call_record.exit_time);
    finish_call();
    reset_call();
}

void take_hangup(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 1);
    take_into(cursor, word_delimiters, analysis.call_record.hangup_time);
    if (analysis.settings.hangup_ends_call && !analysis.call_finished) {
        finish_call();
        reset_call();
    }
}

void handle_marker(marker_action action, const char* line) {
    switch (action) {
        case marker_action::log_opened: break;
        case marker_action::online_time: take_online_time(line); break;
        case marker_action::connected: take_connection(line); break;
        case marker_action::phone: take_phone(line); break;
        case marker_action::settings: analysis.session_has_no_call = false; break;
        case marker_action::download: take_direction(line, direction::download); break;
        case marker_action::upload: take_direction(line, direction::upload); break;
        case marker_action::file_name: take_file_name(line); break;
        case marker_action::speed: take_speed(line); break;
        case marker_action::exiting: take_exit(line); break;
        case marker_action::voice: analysis.session_has_no_call = false; break;
        case marker_action::hangup: take_hangup(line); break;
        case marker_action::log_closed:
            close_session();
            release_session();
            break;
    }
}

}  // namespace

std::size_t marker_row(const char* line) {
#if defined(__SSE2__)
    return first_marker_vector(line);
#else
    return first_marker_portable(line);
#endif
}

std::size_t marker_row_portable(const char* line) { return first_marker_portable(line); }

void recognise_line(const char* line) {
    std::size_t row = marker_row(line);
    if (row < marker_count) {
        ++analysis.lines_with_marker;
        handle_marker(marker_table[row].action, line);
    }
}

std::size_t marker_rows() { return marker_count; }

std::string_view marker_text(std::size_t row) { return marker_table[row].text; }

}  // namespace korven
