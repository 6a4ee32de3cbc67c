/*
 * Checks CSV, JSON and HTML text for strict well-formedness and, for CSV and JSON, returns the
 * parsed content as well. The three entry points are independent but follow one path: UTF-8 is
 * checked over the whole input first, then a byte index `at` walks the text and the first broken
 * rule ends the walk. The result of the check is a message string, and an empty one means that no
 * fault was found. Later steps rely on the earlier ones, for example on UTF-8 being valid before
 * single bytes are judged. Content read before a fault stays in the returned CSV table or JSON
 * document, so callers have to look at `fault` first.
 */
#include "format_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korven::fuzzing {

namespace {

// Takes an unsigned char because with a signed char the bytes from 0x80 up would compare below
// 0x20. Tab is exempt, but CR and LF count as controls, so callers that accept line ends have to
// allow for them.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// ---- UTF-8 --------------------------------------------------------------------------------------

std::string utf8_fault(std::string_view bytes) {
    // The loop header moves nothing: `at` steps by one for ASCII and by the whole sequence length
    // otherwise, so it stands on a lead byte at the start of each round.
    for (std::size_t at = 0; at < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        // The smallest code point that needs this many bytes; a smaller result means an overlong
        // form.
        std::uint32_t lowest = 0;
        std::uint32_t code = 0;
        // C0 and C1 are left out because they could only encode values below 0x80, and F5 to FF
        // because they would exceed 0x10FFFF. Continuation bytes 80 to BF in lead position also
        // end in the last branch. The masks strip the length bits from the lead byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, lowest = 0x80, code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, lowest = 0x800, code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, lowest = 0x10000, code = lead & 0x07u;
        } else {
            return "a byte that begins no UTF-8 sequence at " + std::to_string(at);
        }
        // Has to come before the loop below, which reads `length - 1` bytes without a bounds
        // check.
        if (at + length > bytes.size()) {
            return "a UTF-8 sequence cut short at " + std::to_string(at);
        }
        for (std::size_t i = 1; i < length; ++i) {
            auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0u) != 0x80) {
                return "a UTF-8 sequence cut short at " + std::to_string(at);
            }
            // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
            // 0x20AC.
            code = (code << 6) | (next & 0x3Fu);
        }
        // The lead byte alone can't rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives
        // the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return "an overlong form, a surrogate or a code point too large at " + std::to_string(at);
        }
        at += length;
    }
    return {};
}

// ---- CSV ----------------------------------------------------------------------------------------

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Reads one field from `at`, which it moves behind the field; false with the fault set when the
// field breaks the rules (a control byte only in a cleaned file).
bool read_field(std::string_view file, std::size_t& at, const csv_rules& rules, std::string& field,
                std::string& fault) {
    const char separator = rules.separator;
    // A quote opens a quoted field only as its very first byte; further in, the unquoted branch
    // reports it as a fault.
    if (at < file.size() && file[at] == '"') {
        // The first `++at` steps over the opening quote. The loop has no end condition of its own;
        // it leaves at the closing quote or with a fault at the end of the file.
        for (++at;; ++at) {
            if (at == file.size()) {
                fault = "a quoted field never closed";
                return false;
            }
            if (file[at] == '"') {
                // Two quotes stand for one: "a""b" gives a"b. This `++at` passes the first of the
                // pair and the loop header the second. Separators and line breaks inside the
                // quotes are kept as content.
                if (at + 1 < file.size() && file[at + 1] == '"') {
                    field += '"';
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            field += file[at];
        }
    } else {
        // Stops at CR without looking at what follows; read_csv then insists on the LF. An empty
        // field passes with no round of the loop.
        for (; at < file.size() && file[at] != separator && file[at] != '\r'; ++at) {
            if (file[at] == '"' || file[at] == '\n') {
                fault = "a quote or a line feed in a field that is not quoted, at " + std::to_string(at);
                return false;
            }
            field += file[at];
        }
    }
    // Can only be true after a quoted field, as in "ab"c, since the unquoted loop ends on exactly
    // these bytes or at the end of the file.
    if (at < file.size() && file[at] != separator && file[at] != '\r') {
        fault = "a closing quote not followed by the separator or the row's end, at " + std::to_string(at);
        return false;
    }
    // Runs on the finished field, when `at` is already behind it, hence the "in front of" in the
    // message. A line break inside quotes counts as a control here, a tab does not.
    if (rules.cleaned &&
        std::any_of(field.begin(), field.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
        fault = "a control byte in a field, in front of " + std::to_string(at);
        return false;
    }
    return true;
}

}  // namespace

// Splits the file into rows of fields, the header being row 0. On a fault the rows completed
// before it remain in the table, but the row being read is dropped.
csv_table read_csv(std::string_view file, const csv_rules& rules) {
    csv_table table;
    table.fault = utf8_fault(file);
    if (!table.fault.empty()) {
        return table;
    }
    // Compares presence with expectation, so a missing mark and an unwanted one are both faults.
    if (file.starts_with(byte_order_mark) != rules.byte_order_mark) {
        table.fault = rules.byte_order_mark ? "no byte-order mark" : "a byte-order mark";
        return table;
    }
    std::size_t at = rules.byte_order_mark ? byte_order_mark.size() : 0;
    // Also true for a file that holds nothing but the byte-order mark.
    if (at == file.size()) {
        table.fault = "no header row";
        return table;
    }
    // Every row has to consume its own CR LF, so a well-formed file ends exactly at `file.size()`
    // and no empty row follows the last line end.
    while (at < file.size()) {
        std::vector<std::string> row(1);
        while (true) {
            if (!read_field(file, at, rules, row.back(), table.fault)) {
                return table;
            }
            if (at < file.size() && file[at] == rules.separator) {
                ++at;
                // The new empty field is what `row.back()` passes to the next read_field. A
                // separator right before CR LF therefore yields one more, empty, field.
                row.emplace_back();
                continue;
            }
            break;
        }
        // `at` may equal the file size here; substr then gives an empty view instead of throwing,
        // and a last row without CR LF is reported.
        if (file.substr(at, 2) != "\r\n") {
            table.fault = "a row that does not end with CR LF, at " + std::to_string(at);
            return table;
        }
        at += 2;
        // The header sets the width for all later rows. An empty line counts as one empty field,
        // so it passes only under a one-column header. The row number in the message starts at 1
        // with the header and counts rows, not text lines.
        if (!table.rows.empty() && row.size() != table.rows.front().size()) {
            table.fault = "row " + std::to_string(table.rows.size() + 1) + " has " + std::to_string(row.size()) +
                          " fields, the header " + std::to_string(table.rows.front().size());
            return table;
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// ---- JSON ---------------------------------------------------------------------------------------

const json_value* json_value::member(std::string_view name) const {
    if (type != kind::object) {
        return nullptr;
    }
    // `names` and `items` run in parallel, so the index of the name is that of its value. With
    // duplicate names the first one wins. The pointer refers into this object and lasts only as
    // long as its `items` are left unchanged.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return &items[i];
        }
    }
    return nullptr;
}

namespace {

// Deeper than any document of the program nests; a limit keeps the parser's stack small.
constexpr int deepest_nesting = 32;

// Recursive descent over `text`, with `at` shared by all methods. A method that returns false has
// left its message in `fault`, and its callers pass the false straight up without trying anything
// else.
struct json_parser {
    std::string_view text;
    std::size_t at = 0;
    std::string fault;

    bool failed(const char* what) {
        // The first fault is kept. The position is where the parser stands, which can be one past
        // the offending byte, because string() moves on before it judges a byte.
        if (fault.empty()) {
            fault = std::string(what) + " at " + std::to_string(at);
        }
        return false;
    }

    void skip_blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    }

    bool take(char c) {
        // Moves only on a match, so it serves for required characters and, with the result
        // ignored, for optional ones.
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    bool digits() {
        std::size_t begin = at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        return at > begin;
    }

    // number = [ minus ] int [ frac ] [ exp ]
    bool number(json_value& value) {
        std::size_t begin = at;
        take('-');
        // A zero has to be the whole integer part: 0.5 and -0 pass, 01 does not.
        if (take('0')) {
            if (at < text.size() && is_digit(text[at])) {
                return failed("a number with a leading zero");
            }
        } else if (!digits()) {
            return failed("a number without digits");
        }
        if (take('.') && !digits()) {
            return failed("a fraction without digits");
        }
        if (take('e') || take('E')) {
            // Allows one sign at most; in e+-5 the minus is left for digits(), which then fails.
            if (!take('+')) {
                take('-');
            }
            if (!digits()) {
                return failed("an exponent without digits");
            }
        }
        value.type = json_value::kind::number;
        // Kept as written and not converted, so a huge exponent or a long fraction can't overflow
        // or lose precision here.
        value.text = text.substr(begin, at - begin);
        return true;
    }

    // Appends to `out` without clearing it, so the caller has to pass an empty string.
    bool string(std::string& out) {
        if (!take('"')) {
            return failed("no string");
        }
        while (true) {
            if (at == text.size()) {
                return failed("a string never closed");
            }
            // Unsigned, so that bytes from 0x80 up are not taken for control characters; they are
            // copied unchanged, read_json having checked the UTF-8.
            auto c = static_cast<unsigned char>(text[at++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return failed("a control character in a string");
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at == text.size()) {
                return failed("an escape cut short");
            }
            char escape = text[at++];
            // The two strings are parallel: n is at index 5 in `escapes`, and index 5 of
            // `meanings` is the line feed. A new escape has to go into both at the same place.
            constexpr std::string_view escapes = "\"\\/bfnrt";
            constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
            if (std::size_t which = escapes.find(escape); which != std::string_view::npos) {
                out += meanings[which];
            } else if (escape == 'u') {
                // The length test has to come first; it keeps the iterators within the text.
                if (at + 4 > text.size() || !std::all_of(text.begin() + at, text.begin() + at + 4, is_hex_digit)) {
                    return failed("a \\u escape without four hex digits");
                }
                out += "\\u";
                out += text.substr(at, 4);
                at += 4;
            } else {
                return failed("an unknown escape");
            }
        }
    }

    bool literal(std::string_view word, json_value::kind type, json_value& value) {
        // Matches a prefix only: for truex it succeeds, and the x is then a fault for the caller,
        // which expects a comma, a closing bracket or the end.
        if (text.substr(at, word.size()) != word) {
            return failed("no value");
        }
        at += word.size();
        value.type = type;
        value.text = word;
        return true;
    }

    bool value(json_value& out, int depth) {
        // The root has depth 0 and each array or object adds one, so 33 nested arrays pass and the
        // 34th fails.
        if (depth > deepest_nesting) {
            return failed("values nested too deep");
        }
        // Blanks in front of a value are skipped here, those behind it by the caller.
        skip_blanks();
        if (at == text.size()) {
            return failed("no value");
        }
        switch (text[at]) {
            case '{': return object(out, depth);
            case '[': return array(out, depth);
            case '"': out.type = json_value::kind::string; return string(out.text);
            case 't': return literal("true", json_value::kind::boolean, out);
            case 'f': return literal("false", json_value::kind::boolean, out);
            case 'n': return literal("null", json_value::kind::null, out);
            // Anything unrecognised lands here too, so a stray letter, or the ] in [1,], is
            // reported as a number without digits.
            default: return number(out);
        }
    }

    bool array(json_value& out, int depth) {
        out.type = json_value::kind::array;
        ++at;
        skip_blanks();
        if (take(']')) {
            return true;
        }
        do {
            // The slot is added first and filled in place. The reference stays valid during the
            // recursion, because deeper levels grow the child's `items`, not this vector.
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) {
                return false;
            }
            skip_blanks();
        } while (take(','));
        return take(']') || failed("an array not closed by ]");
    }

    bool object(json_value& out, int depth) {
        out.type = json_value::kind::object;
        ++at;
        skip_blanks();
        if (take('}')) {
            return true;
        }
        do {
            // Needed after a comma, since string() expects its opening quote at once.
            skip_blanks();
            std::string name;
            if (!string(name)) {
                return false;
            }
            skip_blanks();
            if (!take(':')) {
                return failed("a member without a colon");
            }
            // Name and value slot are added together to keep both vectors aligned for member().
            // Duplicate names are not a fault.
            out.names.push_back(std::move(name));
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) {
                return false;
            }
            skip_blanks();
        } while (take(','));
        return take('}') || failed("an object not closed by }");
    }
};

}  // namespace

json_document read_json(std::string_view text) {
    json_document document;
    document.fault = utf8_fault(text);
    if (!document.fault.empty()) {
        return document;
    }
    json_parser parser{text, 0, {}};
    if (parser.value(document.root, 0)) {
        parser.skip_blanks();
        // value() stops behind the first complete value, so a second value or a stray bracket
        // shows up only here.
        if (parser.at != text.size()) {
            parser.failed("text behind the value");
        }
    }
    document.fault = parser.fault;
    return document;
}

// ---- HTML ---------------------------------------------------------------------------------------

namespace {

// Elements that have no end tag and so are not put on the stack of open ones. The comparison is
// exact, so only the lower-case spelling matches.
constexpr std::array<std::string_view, 13> void_elements = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                                            "input", "link", "meta", "source", "track", "wbr"};

bool is_name_character(char c) { return is_letter(c) || is_digit(c) || c == '-'; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes allowed as they are: CR only in front of LF, LF only behind CR, no other control, no C1
// control (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
std::string control_fault(std::string_view page) {
    for (std::size_t at = 0; at < page.size(); ++at) {
        auto c = static_cast<unsigned char>(page[at]);
        // Each half of a CR LF pair looks for its partner, so both bytes pass while a lone CR or
        // LF is a fault.
        bool line_end = (c == '\r' && at + 1 < page.size() && page[at + 1] == '\n') ||
                        (c == '\n' && at > 0 && page[at - 1] == '\r');
        // Testing the upper bound is enough, because valid UTF-8 already puts the byte after C2 at
        // 0x80 or above. C2 A0, the no-break space, passes.
        bool c1 = c == 0xC2 && at + 1 < page.size() && static_cast<unsigned char>(page[at + 1]) < 0xA0;
        if ((is_control(c) && !line_end) || c1) {
            return "a raw control byte at " + std::to_string(at);
        }
    }
    return {};
}

// A character reference at `at` (which points at the "&"): &name; &#digits; or &#xhex;
bool is_reference(std::string_view page, std::size_t at) {
    // Judges the form only: an unknown name such as &nosuch; passes, while &#; and &1a; fail. The
    // closing semicolon is required.
    std::size_t end = at + 1;
    if (end < page.size() && page[end] == '#') {
        ++end;
        bool hex = end < page.size() && (page[end] == 'x' || page[end] == 'X');
        end += hex ? 1 : 0;
        std::size_t first = end;
        while (end < page.size() && (hex ? is_hex_digit(page[end]) : is_digit(page[end]))) {
            ++end;
        }
        return end > first && end < page.size() && page[end] == ';';
    }
    std::size_t first = end;
    while (end < page.size() && (is_letter(page[end]) || is_digit(page[end]))) {
        ++end;
    }
    return end > first && is_letter(page[first]) && end < page.size() && page[end] == ';';
}

// Walks the tags of a page with a stack of open elements. The stack holds views into `page`, so
// the page text has to outlive the scanner.
struct html_scanner {
    std::string_view page;
    std::size_t at = 0;
    std::vector<std::string_view> open;
    std::string fault;

    bool failed(const std::string& what) {
        // Counts from the start of `page`, which html_fault passes without its 15-byte doctype:
        // "at 0" means byte 15 of the file.
        fault = what + " at " + std::to_string(at);
        return false;
    }

    std::string_view name() {
        std::size_t begin = at;
        while (at < page.size() && is_name_character(page[at])) {
            ++at;
        }
        return page.substr(begin, at - begin);
    }

    // The attributes of a start tag up to its ">" or "/>"; `closed` is set for "/>".
    bool attributes(bool& closed) {
        // Each round skips blanks and then reads either the end of the tag or one attribute.
        while (true) {
            while (at < page.size() && is_blank(page[at])) {
                ++at;
            }
            if (at == page.size()) {
                return failed("a tag never closed");
            }
            if (page[at] == '>' || page.substr(at, 2) == "/>") {
                closed = page[at] == '/';
                at += closed ? 2 : 1;
                return true;
            }
            std::size_t begin = at;
            while (at < page.size() && !is_blank(page[at]) && page[at] != '>' && page[at] != '/' && page[at] != '=' &&
                   page[at] != '"' && page[at] != '\'' && page[at] != '<') {
                ++at;
            }
            // Reached for =, a quote, < or a / not followed by >. It also guarantees progress:
            // without it the loop would spin on such a byte.
            if (at == begin) {
                return failed("a broken attribute");
            }
            // An attribute without a value is accepted. The = has to follow the name directly; in
            // a = "x" the name passes alone and the next round fails on the =.
            if (at == page.size() || page[at] != '=') {
                continue;
            }
            ++at;
            if (at == page.size() || (page[at] != '"' && page[at] != '\'')) {
                return failed("an attribute value not quoted");
            }
            char quote = page[at++];
            for (; at < page.size() && page[at] != quote; ++at) {
                // A > or the other kind of quote is allowed inside the value.
                if (page[at] == '<' || (page[at] == '&' && !is_reference(page, at))) {
                    return failed("a raw < or & in an attribute value");
                }
            }
            if (at == page.size()) {
                return failed("an attribute value never closed");
            }
            ++at;
        }
    }

    bool start_tag() {
        // scan() has seen a letter behind the <, so the name read next is not empty.
        ++at;
        std::string_view element = name();
        bool closed = false;
        if (!attributes(closed)) {
            return false;
        }
        // The form ending in "/>" counts as complete for any element, not just for void ones.
        if (closed || std::find(void_elements.begin(), void_elements.end(), element) != void_elements.end()) {
            return true;
        }
        // The content of these two is skipped unread, since < and & are plain text there. `at` is
        // left on the "</" so that scan() hands it to end_tag(), which pops the element pushed
        // below.
        if (element == "style" || element == "script") {
            std::size_t end = page.find("</" + std::string(element), at);
            if (end == std::string_view::npos) {
                return failed("raw text never closed");
            }
            at = end;
        }
        open.push_back(element);
        return true;
    }

    bool end_tag() {
        at += 2;
        std::string_view element = name();
        // No blank is accepted before the >, so </p > is a fault.
        if (at == page.size() || page[at] != '>') {
            return failed("a broken end tag");
        }
        ++at;
        // Nesting is strict: in <b><i></b> the innermost open element is i, so the end tag fails.
        // End tags that HTML lets an author omit, such as </li>, are required here.
        if (open.empty() || open.back() != element) {
            return failed("</" + std::string(element) + "> closes " +
                          (open.empty() ? std::string("nothing") : "<" + std::string(open.back()) + ">"));
        }
        open.pop_back();
        return true;
    }

    bool scan() {
        while (at < page.size()) {
            // A valid reference needs no special step: its & is not a <, so the code below moves
            // on byte by byte.
            if (page[at] == '&' && !is_reference(page, at)) {
                return failed("an & that begins no character reference");
            }
            if (page[at] != '<') {
                ++at;
                continue;
            }
            if (page.substr(at, 4) == "<!--") {
                // Searches from behind the opening, so the dashes of <!--> can't serve as its end
                // too. The comment's content is not examined.
                std::size_t end = page.find("-->", at + 4);
                if (end == std::string_view::npos) {
                    return failed("a comment never closed");
                }
                at = end + 3;
            } else if (page.substr(at, 2) == "</") {
                if (!end_tag()) {
                    return false;
                }
            } else if (at + 1 < page.size() && is_letter(page[at + 1])) {
                if (!start_tag()) {
                    return false;
                }
            } else {
                // Covers a < before a digit, a blank or the end of the page, and any further <!
                // declaration.
                return failed("a raw <");
            }
        }
        if (!open.empty()) {
            return failed("<" + std::string(open.back()) + "> never closed");
        }
        return true;
    }
};

}  // namespace

std::string html_fault(std::string_view page) {
    std::string fault = utf8_fault(page);
    if (fault.empty()) {
        fault = control_fault(page);
    }
    constexpr std::string_view doctype = "<!DOCTYPE html>";
    // Both ends are compared exactly, including letter case and the single CR LF behind the end
    // tag.
    if (fault.empty() && (!page.starts_with(doctype) || !page.ends_with("</html>\r\n"))) {
        fault = "the page does not begin with <!DOCTYPE html> and end with </html>";
    }
    if (!fault.empty()) {
        return fault;
    }
    // The doctype has to be cut off, because scan() would report its "<!" as a raw <.
    html_scanner scanner{page.substr(doctype.size()), 0, {}, {}};
    // The returned bool is not needed: `fault` stays empty exactly when the scan succeeds.
    scanner.scan();
    return scanner.fault;
}

}  // namespace korven::fuzzing
