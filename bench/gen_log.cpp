// gen_log: writes a synthetic Telix usage log and a matching tariff file for
// timing KORVEN on large and awkward inputs.
//
//   gen_log SHAPE BYTES OUTDIR
//
// SHAPE is one of
//   realistic  about 300 systems with fixed names and numbers, sessions of a
//              few calls each, calls completed by the online-time line or only
//              by the exit line, 0-5 transfers per call in both directions,
//              some sessions without any call;
//   noclose    the realistic content without a single "Log Closed" line, so
//              the whole log is one session;
//   ascending  every call reaches a new system, the names ascending in byte
//              order (" BBS 00000001", " BBS 00000002", ...);
//   transfers  one single call holding as many transfers as fit, completed at
//              the end.
//
// or, to time --check-tariffs,
//   gen_log tariffs ROWS OUTDIR
// writes only OUTDIR/KORVEN.PAY of ROWS lines (suffix K or M allowed), four lines a prefix: a day and
// a night row that share the day between them, a row that they leave no minute to, and either a
// comment or a row that both of them take every minute from; every tenth prefix has rows of
// 00:00-23:59 and 06:00-07:00 instead, which leave 00:00 and 23:59 to no row. On standard output:
// "rows R prefixes P warnings W unpriced U", the warnings that --check-tariffs gives and the prefixes
// it names for minutes that no row holds.
//
// On standard output: "bytes B calls C systems S", the size of the log, the
// number of calls in it (each one completed) and of distinct systems called.
//
// Output: OUTDIR/TELIX.USE of about BYTES bytes (it stops at the first whole
// session, or whole call or transfer, that reaches BYTES) and OUTDIR/KORVEN.PAY.
// Lines end in CR LF. The output depends only on SHAPE and BYTES: the random
// generator has a fixed seed and its own range helpers, so every standard
// library gives the same files.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------- randomness

struct rng {
    std::uint64_t state;
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi], both included.
    long range(long lo, long hi) {
        auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        return lo + static_cast<long>(next() % span);
    }
    // True with the given chance in percent.
    bool percent(int p) { return static_cast<int>(next() % 100) < p; }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& a) {
        return a[next() % N];
    }
};

// ---------------------------------------------------------------- output

class out_file {
public:
    explicit out_file(const std::string& path) : path_(path) {
        f_ = std::fopen(path.c_str(), "wb");
        if (!f_) {
            std::fprintf(stderr, "gen_log: cannot create %s\n", path.c_str());
            std::exit(2);
        }
        buf_.reserve(cap + 256);
    }
    ~out_file() { close(); }
    void close() {
        if (!f_)
            return;
        flush();
        if (std::fclose(f_) != 0)
            fail();
        f_ = nullptr;
    }
    void put(std::string_view s) { buf_.append(s); }
    void put(char c) { buf_.push_back(c); }
    // Ends a line with CR LF and flushes in large blocks.
    void eol() {
        buf_.append("\r\n");
        if (buf_.size() >= cap)
            flush();
    }
    std::uint64_t written() const { return done_ + buf_.size(); }

private:
    static constexpr std::size_t cap = 8u << 20;
    void flush() {
        if (buf_.empty())
            return;
        if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
            fail();
        done_ += buf_.size();
        buf_.clear();
    }
    [[noreturn]] void fail() {
        std::fprintf(stderr, "gen_log: write error on %s\n", path_.c_str());
        std::exit(2);
    }
    std::string path_;
    std::FILE* f_ = nullptr;
    std::string buf_;
    std::uint64_t done_ = 0;
};

// ---------------------------------------------------------------- clock

// Simulated date and time. The log starts on 88-05-29; the year is written
// with two digits and simply wraps after 99 on very large logs.
class sim_clock {
public:
    sim_clock() { set_date_text(); }
    void advance(long seconds) {
        sec_ += seconds;
        while (sec_ >= 86400) {
            sec_ -= 86400;
            next_day();
        }
    }
    long seconds_of_day() const { return sec_; }
    std::uint64_t absolute() const { return days_ * 86400ULL + static_cast<std::uint64_t>(sec_); }
    // "YY-MM-DD  HH:MM:SS  "
    void stamp(out_file& o) const {
        char t[20];
        std::memcpy(t, date_, 8);
        t[8] = ' ';
        t[9] = ' ';
        two(t + 10, sec_ / 3600);
        t[12] = ':';
        two(t + 13, sec_ / 60 % 60);
        t[15] = ':';
        two(t + 16, sec_ % 60);
        t[18] = ' ';
        t[19] = ' ';
        o.put(std::string_view(t, 20));
    }
    static void two(char* p, long v) {
        p[0] = static_cast<char>('0' + v / 10 % 10);
        p[1] = static_cast<char>('0' + v % 10);
    }

private:
    void next_day() {
        ++days_;
        static constexpr int month_len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int len = month_len[month_ - 1];
        if (month_ == 2 && (year_ % 4 == 0 && (year_ % 100 != 0 || year_ % 400 == 0)))
            len = 29;
        if (++day_ > len) {
            day_ = 1;
            if (++month_ > 12) {
                month_ = 1;
                ++year_;
            }
        }
        set_date_text();
    }
    void set_date_text() {
        two(date_, year_ % 100);
        date_[2] = '-';
        two(date_ + 3, month_);
        date_[5] = '-';
        two(date_ + 6, day_);
    }
    int year_ = 1988, month_ = 5, day_ = 29;
    long sec_ = 9 * 3600 + 13 * 60 + 6;
    std::uint64_t days_ = 0;
    char date_[8] = {};
};

// Duration text HH:MM:SS (hours kept below 100 by the callers).
std::string duration_text(std::uint64_t s) {
    char t[9];
    sim_clock::two(t, static_cast<long>(s / 3600));
    t[2] = ':';
    sim_clock::two(t + 3, static_cast<long>(s / 60 % 60));
    t[5] = ':';
    sim_clock::two(t + 6, static_cast<long>(s % 60));
    return std::string(t, 8);
}

// ---------------------------------------------------------------- systems

struct area {
    const char* prefix;  // dialling group with its "-"
    int weight;
    const char* day_first_rate;
    const char* day_unit_price;
    const char* night_first_rate;
    const char* night_unit_price;
};

// The prefixes every shape dials; the tariff file has two rows for each.
constexpr std::array<area, 7> areas = {{
    {"020-", 40, "0.15", "0.10", "0.05", "0.04"},
    {"030-", 15, "0.25", "0.20", "0.10", "0.08"},
    {"040-", 10, "0.25", "0.20", "0.10", "0.08"},
    {"070-", 10, "0.30", "0.25", "0.12", "0.10"},
    {"010-", 10, "0.30", "0.25", "0.12", "0.10"},
    {"0031-", 10, "0.90", "0.40", "0.60", "0.30"},
    {"0044-", 5, "1.20", "0.60", "0.80", "0.45"},
}};

struct system_info {
    std::string name;  // as logged after "Connected with :", leading blank included
    std::string phone;
    std::string settings;
    int baud = 2400;
};

std::string make_phone(rng& r) {
    long total = 0;
    for (const auto& a : areas)
        total += a.weight;
    long x = r.range(0, total - 1);
    const area* chosen = &areas[0];
    for (const auto& a : areas) {
        if (x < a.weight) {
            chosen = &a;
            break;
        }
        x -= a.weight;
    }
    std::string p = chosen->prefix;
    if (p.size() == 5)
        p += std::to_string(r.range(10, 99)) + "-";  // international: city group too
    p += std::to_string(r.range(2000000, 9999999));
    return p;
}

void pick_line(rng& r, system_info& s) {
    static constexpr std::array<int, 6> bauds = {1200, 2400, 2400, 2400, 9600, 19200};
    s.baud = r.pick(bauds);
    const char* frame = r.percent(85) ? ",N,8,1" : ",E,7,1";
    s.settings = std::to_string(s.baud) + frame;
}

// About 300 distinct names built from word lists; none holds a marker text
// of the log ("Voice", "Settings", "Exiting", ...), all are well below the
// line length the log allows.
std::vector<system_info> make_systems(rng& r, std::size_t count) {
    static constexpr std::array<const char*, 24> first = {
        "Dark",   "Silver", "Blue",     "Midnight", "Lost",  "Crystal", "Iron",   "Golden",
        "Hidden", "Red",    "Northern", "Electric", "Quiet", "Wild",    "Frozen", "Outer",
        "Lunar",  "Solar",  "Ancient",  "Twin",     "Amber", "Copper",  "Misty",  "Rusty"};
    static constexpr std::array<const char*, 24> second = {
        "Tower",    "Harbor",  "Castle",     "Forest", "River",   "Garden",  "Bridge",   "Valley",
        "Planet",   "Station", "Lighthouse", "Dragon", "Circuit", "Library", "Workshop", "Island",
        "Mountain", "Swamp",   "Engine",     "Attic",  "Cellar",  "Orchard", "Canyon",   "Comet"};
    static constexpr std::array<const char*, 10> third = {"BBS",  "Board", "Net",     "Online", "Exchange",
                                                          "Link", "Point", "Systems", "Hub",    "BBS"};
    static constexpr std::array<const char*, 8> odd = {"2nd Floor BBS",     "The Underground", "ZX Corner",
                                                       "abacus board",      "Node-7 Fido",     "#1 Shareware",
                                                       "PC-Club Amsterdam", "The Byte Shop"};

    std::vector<system_info> out;
    std::vector<std::string> seen;
    for (const char* n : odd) {
        system_info s;
        s.name = std::string(" ") + n;
        seen.push_back(s.name);
        out.push_back(std::move(s));
    }
    while (out.size() < count) {
        std::string n = " ";
        if (r.percent(20))
            n += "The ";
        n += r.pick(first);
        n += ' ';
        n += r.pick(second);
        n += ' ';
        n += r.pick(third);
        bool dup = false;
        for (const auto& s : seen)
            if (s == n)
                dup = true;
        if (dup)
            continue;
        seen.push_back(n);
        system_info s;
        s.name = std::move(n);
        out.push_back(std::move(s));
    }
    for (auto& s : out) {
        s.phone = make_phone(r);
        pick_line(r, s);
    }
    return out;
}

// ---------------------------------------------------------------- log lines

class log_writer {
public:
    log_writer(out_file& o, rng& r) : o_(o), r_(r) {}
    sim_clock clock;

    // Every call that a connect line opens is completed later in the log, by
    // its online-time line or by the exit line, so calls = connect lines.
    std::uint64_t calls = 0;
    std::uint64_t systems = 0;  // distinct system names among the calls

    void line(std::string_view text) {
        clock.stamp(o_);
        o_.put(text);
        o_.eol();
    }
    void line2(std::string_view a, std::string_view b) {
        clock.stamp(o_);
        o_.put(a);
        o_.put(b);
        o_.eol();
    }
    void opened() { line("Telix Usage Log Opened."); }
    void closed() { line("Telix Usage Log Closed."); }
    void exiting() { line("Exiting Telix."); }
    void voice() { line("Voice call"); }
    void hangup() { line("Hangup command selected."); }
    void dial(const std::string& phone) { line2("++ At phone #  : ", phone); }
    void connect(const std::string& name) {
        line2("Connected with :", name);
        ++calls;
    }
    void settings(const std::string& s) { line2("++ Settings    : ", s); }
    void online(std::uint64_t seconds) { line2("Elapsed time online ", duration_text(seconds)); }

    // One transfer: direction line, file line, and the speed line once the
    // file has gone through. The clock moves by `pause` seconds between the
    // direction and file lines and by `seconds` while the file goes through.
    void transfer(bool upload, int cps, long pause, long seconds) {
        static constexpr std::array<const char*, 7> protocols = {"Zmodem", "Zmodem",  "Ymodem",  "Xmodem",
                                                                 "Kermit", "SEAlink", "Ymodem-G"};
        static constexpr std::array<const char*, 8> exts = {".ZIP", ".ZIP", ".ARC", ".LZH",
                                                            ".TXT", ".EXE", ".GIF", ".PAK"};
        clock.stamp(o_);
        o_.put(upload ? "Upload using " : "Download using ");
        o_.put(r_.pick(protocols));
        o_.put(" protocol.");
        o_.eol();
        clock.advance(pause);
        clock.stamp(o_);
        o_.put(upload ? "++ File : C:\\UP\\" : "++ File : D:\\DL\\");
        char nm[8];
        long len = r_.range(3, 8);
        for (long i = 0; i < len; ++i)
            nm[i] = static_cast<char>('A' + r_.range(0, 25));
        o_.put(std::string_view(nm, static_cast<std::size_t>(len)));
        o_.put(r_.pick(exts));
        o_.eol();
        clock.advance(seconds);
        clock.stamp(o_);
        o_.put("++ Chars per second : ");
        o_.put(std::to_string(cps));
        o_.eol();
    }

    std::uint64_t written() const { return o_.written(); }

private:
    out_file& o_;
    rng& r_;
};

int cps_for(rng& r, int baud) {
    int top = baud / 10;
    return static_cast<int>(top * r.range(80, 97) / 100);
}

// A system picked with a skew: a few favourites take half of all calls.
std::size_t pick_system(rng& r, std::size_t count) {
    if (r.percent(50))
        return static_cast<std::size_t>(r.range(0, 29)) % count;
    return static_cast<std::size_t>(r.range(0, static_cast<long>(count) - 1));
}

// One realistic session: open, zero to four calls, exit, close (the close
// line left out when `with_close` is false).
void realistic_session(log_writer& w, rng& r, const std::vector<system_info>& systems, std::vector<bool>& used,
                       bool with_close) {
    w.clock.advance(r.range(300, 36000));
    w.opened();
    w.clock.advance(r.range(1, 20));

    int calls;
    long k = r.range(0, 99);
    if (k < 12)
        calls = 0;
    else if (k < 45)
        calls = 1;
    else if (k < 70)
        calls = 2;
    else if (k < 88)
        calls = 3;
    else
        calls = 4;

    bool ended_by_exit = false;
    for (int c = 0; c < calls; ++c) {
        std::size_t which = pick_system(r, systems.size());
        const system_info& s = systems[which];
        if (!used[which]) {
            used[which] = true;
            ++w.systems;
        }
        // Busy signals: dialled, nothing connected.
        long busy = r.percent(30) ? r.range(1, 3) : 0;
        for (long b = 0; b < busy; ++b) {
            w.dial(s.phone);
            w.clock.advance(r.range(30, 90));
        }
        w.dial(s.phone);
        w.clock.advance(r.range(15, 45));
        w.connect(s.name);
        std::uint64_t start = w.clock.absolute();
        w.settings(s.settings);
        w.clock.advance(r.range(30, 600));

        long transfers = r.range(0, 5);
        for (long t = 0; t < transfers; ++t) {
            int cps = cps_for(r, s.baud);
            long bytes = r.range(2000, 400000);
            // One draw per statement: C++ leaves the order of arguments open.
            bool upload = r.percent(25);
            long pause = r.range(0, 2);
            w.transfer(upload, cps, pause, bytes / (cps > 0 ? cps : 1) + 1);
            w.clock.advance(r.range(5, 240));
        }
        w.clock.advance(r.range(10, 300));

        bool last = c + 1 == calls;
        if (last && r.percent(35)) {
            // Completed only by the exit line, with or without a hang-up line.
            if (r.percent(50)) {
                w.hangup();
                w.clock.advance(r.range(2, 30));
            }
            ended_by_exit = true;
            break;
        }
        bool hung_up = r.percent(80);
        if (hung_up)
            w.hangup();
        w.clock.advance(r.range(0, 1));
        std::uint64_t online = w.clock.absolute() - start;
        w.online(online == 0 ? 1 : online);
        w.clock.advance(r.range(5, 120));
        if (!last && r.percent(5)) {
            w.voice();
            w.clock.advance(r.range(60, 900));
        }
    }
    if (calls == 0 && r.percent(10)) {
        w.voice();
        w.clock.advance(r.range(60, 900));
    }
    if (!ended_by_exit)
        w.clock.advance(r.range(2, 60));
    w.exiting();
    w.clock.advance(r.range(0, 1));  // drawn either way: noclose keeps the same content
    if (with_close)
        w.closed();
}

void shape_realistic(log_writer& w, rng& r, std::uint64_t bytes, bool with_close) {
    auto systems = make_systems(r, 300);
    std::vector<bool> used(systems.size(), false);
    while (w.written() < bytes)
        realistic_session(w, r, systems, used, with_close);
}

// Every call to a new system, names ascending; sessions of one to four calls,
// every call completed by its online-time line.
void shape_ascending(log_writer& w, rng& r, std::uint64_t bytes) {
    std::uint64_t n = 0;
    char num[9];
    while (w.written() < bytes) {
        w.clock.advance(r.range(300, 7200));
        w.opened();
        long calls = r.range(1, 4);
        for (long c = 0; c < calls && w.written() < bytes; ++c) {
            ++n;
            ++w.systems;
            std::uint64_t v = n;
            for (int i = 7; i >= 0; --i) {
                num[i] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            w.clock.advance(r.range(5, 60));
            w.dial(make_phone(r));
            w.clock.advance(r.range(15, 45));
            w.connect(std::string(" BBS ") + std::string(num, 8));
            std::uint64_t start = w.clock.absolute();
            w.settings("2400,N,8,1");
            w.clock.advance(r.range(30, 1800));
            w.hangup();
            w.online(w.clock.absolute() - start);
        }
        w.clock.advance(r.range(2, 60));
        w.exiting();
        w.closed();
    }
}

// One call carrying every transfer. The clock moves by a fraction of a second
// per transfer, sized so that the whole call stays below 24 hours.
void shape_transfers(log_writer& w, rng& r, std::uint64_t bytes) {
    const std::string phone = "020-5551234";
    w.opened();
    w.clock.advance(10);
    w.dial(phone);
    w.clock.advance(25);
    w.connect(" Transfer Heaven BBS");
    w.systems = 1;
    std::uint64_t start = w.clock.absolute();
    w.settings("19200,N,8,1");
    w.clock.advance(30);

    // About 115 bytes per transfer; spread 20 hours over all of them.
    double per_transfer = 72000.0 / (static_cast<double>(bytes) / 115.0 + 1.0);
    double carry = 0;
    const std::uint64_t tail = 200;  // room for the closing lines
    while (w.written() + tail < bytes) {
        carry += per_transfer;
        long step = static_cast<long>(carry);
        carry -= static_cast<double>(step);
        bool upload = r.percent(30);
        int cps = cps_for(r, 19200);
        w.transfer(upload, cps, 0, step);
    }
    w.clock.advance(20);
    w.hangup();
    w.online(w.clock.absolute() - start);
    w.clock.advance(5);
    w.exiting();
    w.closed();
}

void write_tariffs(const std::string& path) {
    out_file o(path);
    o.put("Prefix  Band          First minutes   Rate   Unit minutes   Price");
    o.eol();
    o.put(std::string(64, '-'));
    o.eol();
    o.put("// written by gen_log for the KORVEN timing runs");
    o.eol();
    for (const auto& a : areas) {
        char row[80];
        std::snprintf(row, sizeof row, "%-7s 08:00-18:00   3   %s   1   %s", a.prefix, a.day_first_rate,
                      a.day_unit_price);
        o.put(row);
        o.eol();
        std::snprintf(row, sizeof row, "%-7s 18:00-08:00   3   %s   2   %s", a.prefix, a.night_first_rate,
                      a.night_unit_price);
        o.put(row);
        o.eol();
    }
}

// A tariff file of `rows` lines, rounded up to whole prefixes, for --check-tariffs: every shape of row
// that it checks is in it.
void write_many_tariffs(const std::string& path, std::uint64_t rows) {
    out_file o(path);
    std::uint64_t prefixes = (rows + 3) / 4;
    std::uint64_t warnings = 0;  // the rows left no minute
    std::uint64_t unpriced = 0;  // the prefixes that leave minutes of the day to no row
    for (std::uint64_t prefix = 0; prefix < prefixes; ++prefix) {
        bool all_day = prefix % 10 == 0;
        bool overlapped = prefix % 2 == 1;
        const char* bands[] = {all_day ? "00:00-23:59" : "08:00-18:00", all_day ? "06:00-07:00" : "18:00 08:00",
                               "12:00-14:00", overlapped ? "17:00-19:00" : nullptr};
        for (const char* band : bands) {
            char text[96];
            if (band == nullptr) {
                std::snprintf(text, sizeof text, "// prefix %llu ends", static_cast<unsigned long long>(prefix));
            } else {
                std::snprintf(text, sizeof text, "0%llu- %s 3 0.15 1 0.10", static_cast<unsigned long long>(prefix),
                              band);
            }
            o.put(text);
            o.eol();
        }
        warnings += 1 + (all_day ? 1 : 0) + (overlapped ? 1 : 0);
        unpriced += all_day ? 1 : 0;
    }
    o.close();
    std::printf("rows %llu prefixes %llu warnings %llu unpriced %llu\n",
                static_cast<unsigned long long>(prefixes * 4), static_cast<unsigned long long>(prefixes),
                static_cast<unsigned long long>(warnings), static_cast<unsigned long long>(unpriced));
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: gen_log SHAPE BYTES OUTDIR\n"
                 "  SHAPE: realistic | noclose | ascending | transfers\n"
                 "  BYTES: approximate size of OUTDIR/TELIX.USE (suffix K, M or G allowed)\n"
                 "   or: gen_log tariffs ROWS OUTDIR\n"
                 "  ROWS: lines of OUTDIR/KORVEN.PAY (suffix K or M allowed: 1000 and 1000000)\n");
    std::exit(1);
}

std::uint64_t parse_size(const char* s) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (end == s)
        usage();
    std::string unit = end;
    if (unit.empty())
        return v;
    if (unit == "K" || unit == "k")
        return v << 10;
    if (unit == "M" || unit == "m")
        return v << 20;
    if (unit == "G" || unit == "g")
        return v << 30;
    usage();
}

// A count with an optional decimal suffix: 1K is 1000, 1M 1000000.
std::uint64_t parse_count(const char* s) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (end == s)
        usage();
    std::string unit = end;
    if (unit.empty())
        return v;
    if (unit == "K" || unit == "k")
        return v * 1000;
    if (unit == "M" || unit == "m")
        return v * 1000000;
    usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        usage();
    std::string shape = argv[1];
    std::string dir = argv[3];
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    if (shape == "tariffs") {
        write_many_tariffs(dir + "KORVEN.PAY", parse_count(argv[2]));
        return 0;
    }
    std::uint64_t bytes = parse_size(argv[2]);
    if (shape != "realistic" && shape != "noclose" && shape != "ascending" && shape != "transfers")
        usage();

    rng r{0x4B4F5256454E31ULL};  // fixed seed
    {
        out_file o(dir + "TELIX.USE");
        log_writer w(o, r);
        if (shape == "realistic")
            shape_realistic(w, r, bytes, true);
        else if (shape == "noclose")
            shape_realistic(w, r, bytes, false);
        else if (shape == "ascending")
            shape_ascending(w, r, bytes);
        else if (shape == "transfers")
            shape_transfers(w, r, bytes);
        else
            usage();
        o.close();
        // One line for scripts: what a correct analysis has to find.
        std::printf("bytes %llu calls %llu systems %llu\n", static_cast<unsigned long long>(o.written()),
                    static_cast<unsigned long long>(w.calls), static_cast<unsigned long long>(w.systems));
    }
    write_tariffs(dir + "KORVEN.PAY");
    return 0;
}
