#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "analysis/analysis.h"
#include "base/bytescan.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/text.h"
#include "report/report.h"
#include "run/settings.h"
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

struct marker_row {
    std::string_view text;  // found anywhere in a line, letter case distinct
    marker_action action;   // what a line that holds it does
};

// Searched in this order; the first marker a line holds decides what it does. A new kind of
// line is one more row here and one more case in handle_marker.
constexpr marker_row marker_table[] = {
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

// Finding the markers of a line in one pass. Each marker has an anchor, its first capital letter
// ("++ File :" has it three characters in), followed by a small letter, and such pairs are rare in
// a line. The line is scanned thirty-two bytes a round for them; the three characters from each one
// are looked up in `anchor_keys`, which names the rows whose marker holds them at its anchor, and
// only those markers are compared.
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

constexpr std::array<std::size_t, marker_count> marker_anchors = [] {
    std::array<std::size_t, marker_count> anchors{};
    for (std::size_t row = 0; row < marker_count; ++row) {
        anchors[row] = anchor_of(marker_table[row].text);
    }
    return anchors;
}();

constexpr bool markers_have_anchors() {
    for (std::size_t row = 0; row < marker_count; ++row) {
        std::string_view marker = marker_table[row].text;
        std::size_t anchor = marker_anchors[row];
        if (anchor + 3 > marker.size() || !is_small_letter(marker[anchor + 1])) {
            return false;
        }
    }
    return true;
}
static_assert(markers_have_anchors(), "every marker needs a capital, then a small letter, then one more character");

// The three characters at `text` as one number, the first in the lowest bits.
constexpr std::uint32_t key_of(const char* text) {
    return static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8 |
           static_cast<unsigned char>(text[2]) << 16;
}

std::uint32_t key_at(const char* text) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t word;
        std::memcpy(&word, text, sizeof word);
        return word & 0xFFFFFF;
    }
    return key_of(text);
}

// The slot of a key; keys that share a slot only cost a comparison more.
constexpr std::size_t key_slot(std::uint32_t key) { return (key * 2654435761u) >> 22 & (key_slots - 1); }

// Bit `row` of a slot is set when the marker of that row has, at its anchor, three characters whose
// key falls in the slot.
constexpr std::array<std::uint16_t, key_slots> anchor_keys = [] {
    static_assert(marker_count <= 16, "a slot holds a bit for each row");
    std::array<std::uint16_t, key_slots> slots{};
    for (std::size_t row = 0; row < marker_count; ++row) {
        slots[key_slot(key_of(marker_table[row].text.data() + marker_anchors[row]))] |= 1u << row;
    }
    return slots;
}();

// A marker as three words of eight characters, in the order a load from memory puts them, with
// the masks that keep as many characters as the marker has; a shorter marker has empty words.
constexpr std::size_t marker_words = 3;
struct marker_image {
    std::uint64_t bytes[marker_words];
    std::uint64_t masks[marker_words];
};

constexpr std::array<marker_image, marker_count> marker_images = [] {
    std::array<marker_image, marker_count> images{};
    for (std::size_t row = 0; row < marker_count; ++row) {
        std::string_view marker = marker_table[row].text;
        for (std::size_t i = 0; i < marker.size(); ++i) {
            unsigned shift = std::endian::native == std::endian::little ? 8 * (i % 8) : 56 - 8 * (i % 8);
            images[row].bytes[i / 8] |= std::uint64_t{static_cast<unsigned char>(marker[i])} << shift;
            images[row].masks[i / 8] |= std::uint64_t{0xFF} << shift;
        }
    }
    return images;
}();

constexpr bool markers_fit_their_images() {
    return std::ranges::all_of(marker_table, [](const marker_row& row) { return row.text.size() <= 8 * marker_words; });
}
static_assert(markers_fit_their_images(), "a marker longer than its image would be compared in part only");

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

// ---------------------------------------------------------------- taking tokens

// Words are taken with take_word: the handlers read the line buffer, which is padded.
void skip_words(const char*& cursor, int count) {
    token dropped;
    for (int i = 0; i < count; ++i) {
        take_word(cursor, dropped);
    }
}

template <std::size_t capacity>
void take_word_into(const char*& cursor, char (&field)[capacity]) {
    token taken{};
    if (take_word(cursor, taken)) {
        copy_text(field, taken.start, taken.length);
    } else {
        field[0] = '\0';
    }
}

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
    skip_words(cursor, 2);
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
    take_word_into(cursor, call.date);
    take_word_into(cursor, call.time);
    skip_tokens(cursor, before_name_delimiters, 1);
    take_into(cursor, name_delimiters, call.name);
    analysis.call_finished = false;
    analysis.session_has_no_call = false;
}

void take_phone(const char* cursor) {
    skip_words(cursor, 3);
    skip_tokens(cursor, before_phone_delimiters, 1);
    take_into(cursor, phone_delimiters, analysis.call_record.phone);
    analysis.session_has_no_call = false;
}

void take_direction(const char* cursor, direction way) {
    skip_words(cursor, 4);
    take_word_into(cursor, analysis.pending_transfer.protocol);
    analysis.transfer_direction = way;
}

void take_file_name(const char* cursor) {
    skip_words(cursor, 2);
    skip_tokens(cursor, before_file_delimiters, 1);
    skip_words(cursor, 1);
    take_word_into(cursor, analysis.pending_transfer.file_name);
}

void take_speed(const char* cursor) {
    skip_words(cursor, 2);
    char speed[line_buffer_size];
    take_into(cursor, speed_delimiters, speed);
    transfer_values& transfer = analysis.pending_transfer;
    transfer.cps = speed_value(speed);
    transfer_list& list =
        analysis.transfer_direction == direction::upload ? reports.upload_list : reports.download_list;
    append_transfer(list, transfer.file_name, transfer.protocol, transfer.cps);
}

void take_exit(const char* cursor) {
    skip_words(cursor, 1);
    take_word_into(cursor, analysis.call_record.exit_time);
    finish_call();
    reset_call();
}

void take_hangup(const char* cursor) {
    skip_words(cursor, 1);
    take_word_into(cursor, analysis.call_record.hangup_time);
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

// Whether the marker of the row stands in the line at `start`, compared eight characters at a time.
// A marker holds no NUL, so it cannot match across the terminator: the bytes behind it, in the
// padding of the buffer, are compared but never decide.
bool marker_at(const char* line, std::size_t start, std::size_t row) {
    const marker_image& image = marker_images[row];
    std::uint64_t differences = 0;
#pragma GCC unroll 3
    for (std::size_t word = 0; word < marker_words; ++word) {
        std::uint64_t bytes;
        std::memcpy(&bytes, line + start + 8 * word, sizeof bytes);
        differences |= (bytes & image.masks[word]) ^ image.bytes[word];
    }
    return differences == 0;
}

// The capitals followed by a small letter among sixteen bytes.
std::uint32_t anchor_candidates(const char* bytes) { return capital_mask(bytes) & small_letter_mask(bytes + 1); }

// The row of the first marker in table order that occurs in the line, or marker_count for none.
// The line is seen as a text: up to its first NUL byte, at the latest its terminator. A capital at
// the end of the text is followed by that NUL, never by a small letter. The line is read up to
// line_padding bytes past its end: the buffer must hold them. A row after the best one found so
// far is never compared.
std::size_t first_marker(const char* line) {
    std::size_t best = marker_count;
    // Thirty-two bytes a round: most lines take two.
    for (std::size_t at = 0;; at += 2 * scan_width) {
        std::uint32_t capitals = anchor_candidates(line + at) | anchor_candidates(line + at + scan_width) << 16;
        std::uint32_t nuls = nul_mask(line + at) | nul_mask(line + at + scan_width) << 16;
        capitals &= (nuls & -nuls) - 1;  // those before the first NUL; all when there is none
        for (; capitals != 0; capitals &= capitals - 1) {
            std::size_t capital = at + static_cast<std::size_t>(std::countr_zero(capitals));
            unsigned rows = anchor_keys[key_slot(key_at(line + capital))] & ((1u << best) - 1);
            for (; rows != 0; rows &= rows - 1) {
                auto row = static_cast<std::size_t>(std::countr_zero(rows));
                std::size_t anchor = marker_anchors[row];
                if (anchor <= capital && marker_at(line, capital - anchor, row)) {
                    best = row;
                    break;  // the rows go in table order
                }
            }
        }
        if (nuls != 0) {
            return best;
        }
    }
}

}  // namespace

void recognise_line(const char* line) {
    std::size_t row = first_marker(line);
    if (row < marker_count) {
        handle_marker(marker_table[row].action, line);
    }
}

std::size_t marker_rows() { return marker_count; }

std::string_view marker_text(std::size_t row) { return marker_table[row].text; }

std::size_t marker_row(const char* line) { return first_marker(line); }

}  // namespace korven
