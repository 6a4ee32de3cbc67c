#!/usr/bin/env python3
"""Every output of one run over one log that holds unpriced calls of each cause, an exact repeat,
online times taken from a hang-up and an exit, and a call replaced before it was completed: the
summary, the page (both listings), JSON, the named CSV dialect, --systems and the call list tell the
same counts. Then the same on the example log appended to itself with a tariff file whose night band
is missing, and --skip-repeats, which gives the reports of the log without its copy.

Usage: outputs_agree_test.py KORVEN_BINARY EXAMPLES_DIR
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# 020- is priced all day, 0031- only by day (its night band is missing).
TARIFFS = b"020- 00:00 24:00 1 0.25 1 0.25\n0031- 08:00 18:00 1 0.5 1 0.5\n"

# (phone, name, connect time, how the call ends), in log order, and what each call is.
LOG = b"""91-11-14 19:00:00 Telix Usage Log Opened.
91-11-14 19:03:40 At phone # 020-6241187
91-11-14 19:03:40 Connected with : Harbour Lights BBS
91-11-14 19:13:40 Elapsed time online 00:10:00
91-11-14 19:15:00 At phone # 089-3117420
91-11-14 19:15:00 Connected with : Isar Mailbox
91-11-14 19:20:00 Elapsed time online 00:05:00
91-11-14 20:00:00 At phone # 0031-20-665
91-11-14 20:00:00 Connected with : Dutch Connection
91-11-14 20:03:00 Elapsed time online 00:03:00
91-11-14 20:10:00 At phone # 0031-20-665
91-11-14 20:10:00 Connected with : Dutch Connection
91-11-14 20:13:00 Elapsed time online 00:03:00
91-11-14 20:20:00 At phone # 7777
91-11-14 20:20:00 Connected with : No Prefix Board
91-11-14 20:22:00 Elapsed time online 00:02:00
91-11-14 20:30:00 Telix Usage Log Closed.
91-11-15 10:00:00 Telix Usage Log Opened.
91-11-15 10:00:00 At phone # 020-1111
91-11-15 10:00:00 Connected with : Long Night BBS
91-11-15 23:30:00 Hangup command selected.
91-11-15 23:31:00 Exiting Telix.
91-11-15 23:40:00 Telix Usage Log Closed.
91-11-16 21:00:00 Telix Usage Log Opened.
91-11-16 21:00:00 At phone # 020-2222
91-11-16 21:00:00 Connected with : Replaced BBS
91-11-16 21:05:00 At phone # 020-3333
91-11-16 21:05:00 Connected with : Exit Board
91-11-16 21:20:00 Exiting Telix.
91-11-16 21:30:00 Telix Usage Log Opened.
91-11-16 21:30:00 At phone # 030-1001
91-11-16 21:30:00 Connected with : Lost Line
Exiting Telix.
91-11-16 21:40:00 Telix Usage Log Closed.
91-11-14 19:00:00 Telix Usage Log Opened.
91-11-14 19:03:40 At phone # 020-6241187
91-11-14 19:03:40 Connected with : Harbour Lights BBS
91-11-14 19:13:40 Elapsed time online 00:10:00
91-11-14 19:20:00 Telix Usage Log Closed.
"""

# What the calls above are: 9 calls, 089- and 7777 without a row, 0031- twice at night, Lost Line
# without a time; Long Night's 13:30:00 from its hang-up, Exit Board's from the exit; the last call a
# repeat of the first; Replaced BBS replaced by Exit Board's connect.
EXPECTED = {
    "calls": 9,
    "unpriced": {"no_row": 2, "no_band": 2, "no_time": 1},
    "prefixes": {"no_row": {"089-": 1, "7777-": 1}, "no_band": {"0031-": 2}, "no_time": {"030-": 1}},
    "origins": {"online_line": 6, "hangup": 1, "exit": 1, "none": 1},
    "repeats": 1,
    "doubtful_times": 1,
    "replaced_calls": 1,
}

OUTPUTS = ["--summary", "--html=page.html", "--json=run.json", "--csv=calls.csv", "--csv-dialect=rfc4180",
           "--systems=systems.csv", "--html-calls=none"]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check_equal(expected, got, what):
    if expected != got:
        fail("%s: expected %r, got %r" % (what, expected, got))


def run(binary, folder, log, tariffs, arguments):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, "TELIX.USE"), "wb") as f:
        f.write(log)
    with open(os.path.join(folder, "KORVEN.PAY"), "wb") as f:
        f.write(tariffs)
    done = subprocess.run([binary] + arguments, cwd=folder, capture_output=True, timeout=60)
    if done.returncode != 0:
        fail("%s: status %d, %r" % (arguments, done.returncode, done.stderr[-500:]))
    files = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return done.stderr.decode("cp437"), files


def summary_counts(summary):
    """The counts the summary says, under the keys of EXPECTED."""
    def number(pattern):
        found = re.search(pattern, summary)
        return int(found.group(1)) if found else 0
    counts = {"calls": number(r"Calls reported \([^)]*\): (\d+)")}
    counts["unpriced"] = {cause: number(pattern) for cause, pattern in [
        ("no_row", r"\n    no row for their prefix: (\d+)"),
        ("no_band", r"\n    rows for their prefix, but none for their connect time: (\d+)"),
        ("no_time", r"\n    no usable online time \(error\): (\d+)")]}
    counts["total_unpriced"] = number(r"Calls that no tariff row priced, so they cost nothing: (\d+)")
    counts["repeats"] = number(r"Calls that repeat an earlier call exactly: (\d+)")
    counts["doubtful_times"] = number(r"taken from a hang-up or an exit: (\d+)")
    counts["replaced_calls"] = number(r"replaced by a later connect line before they were completed: (\d+)")
    return counts


def page_counts(page):
    page = page.decode("utf-8").replace("\u2009", "")
    def number(pattern):
        found = re.search(pattern, page)
        return int(found.group(1)) if found else 0
    counts = {"calls": number(r'id="total-calls">(\d+)<')}
    counts["unpriced"] = {cause: number(pattern) for cause, pattern in [
        ("no_row", r"no row for their prefix, (\d+)"),
        ("no_band", r"rows for their prefix, but none for their connect time, (\d+)"),
        ("no_time", r"no usable online time \(error\), (\d+)")]}
    counts["total_unpriced"] = number(r'id="total-unpriced">(\d+)')
    counts["repeats"] = number(r"<li>(\d+) calls that repeat an earlier call exactly")
    counts["doubtful_times"] = number(r"<li>(\d+) online times of 12 hours or more")
    counts["replaced_calls"] = number(r"<li>(\d+) calls replaced by a later connect line")
    return counts


def json_counts(document):
    totals = document["totals"]
    counts = {"calls": totals["calls"], "unpriced": totals["unpriced_by_cause"],
              "total_unpriced": totals["calls_without_tariff"], "repeats": totals["repeats"],
              "doubtful_times": totals["doubtful_times"], "replaced_calls": document["replaced_calls"]}
    # The calls one by one say the same as the totals.
    calls = document["calls"]
    check_equal(totals["calls"], len(calls), "JSON: calls listed")
    for cause in ("no_row", "no_band", "no_time"):
        check_equal(totals["unpriced_by_cause"][cause], sum(c["unpriced_cause"] == cause for c in calls),
                    "JSON: calls of cause " + cause)
        by_prefix = {entry["prefix"]: entry["calls"] for entry in document["unpriced_prefixes"][cause]}
        check_equal(totals["unpriced_by_cause"][cause], sum(by_prefix.values()), "JSON: prefixes of " + cause)
    check_equal(totals["repeats"], sum(c["repeat"] for c in calls), "JSON: repeats listed")
    for part in ("years", "months"):
        check_equal(totals["unpriced_by_cause"],
                    {cause: sum(entry["unpriced_by_cause"][cause] for entry in document[part]) +
                     document["undated"]["unpriced_by_cause"][cause] for cause in ("no_row", "no_band", "no_time")},
                    "JSON: the %s' causes summed" % part)
    return counts


def csv_counts(calls_csv):
    rows = list(csv.DictReader(io.StringIO(calls_csv.decode("utf-8"))))
    counts = {"calls": len(rows)}
    counts["unpriced"] = {cause: sum(row["unpriced because"] == cause for row in rows)
                          for cause in ("no_row", "no_band", "no_time")}
    counts["total_unpriced"] = sum(row["unpriced because"] != "" for row in rows)
    return counts, {origin: sum(row["online from"] == origin for row in rows)
                    for origin in ("online_line", "hangup", "exit", "none")}


def systems_unpriced(systems_csv):
    rows = csv.DictReader(io.StringIO(systems_csv.decode("utf-8")))
    return sum(int(row["calls without tariff"]) for row in rows)


def call_list_lines(call_list):
    return [line for line in call_list.split(b"\r\n") if line][1:]


def agree(binary, folder, log, tariffs, expected=None):
    """Runs every output once (and the page with every call); checks that they agree, and give `expected`."""
    summary, files = run(binary, folder, log, tariffs, OUTPUTS)
    said = summary_counts(summary)
    document = json.loads(files["run.json"].decode("utf-8"))
    from_json = json_counts(document)
    from_page = page_counts(files["page.html"])
    from_csv, origins = csv_counts(files["calls.csv"])
    for what, counts in [("page", from_page), ("CSV", from_csv)]:
        for key, value in counts.items():
            check_equal(from_json[key], value, "%s against JSON: %s" % (what, key))
    for key, value in said.items():
        check_equal(from_json[key], value, "summary against JSON: " + key)
    check_equal(from_json["total_unpriced"], sum(from_json["unpriced"].values()), "the causes summed")
    check_equal(from_json["total_unpriced"], systems_unpriced(files["systems.csv"]), "--systems against JSON")
    check_equal(from_json["calls"], len(call_list_lines(files["KORVEN.TLC"])), "call list against JSON")
    check_equal(origins, {o: sum(c["online_from"] == o for c in document["calls"]) for o in origins},
                "CSV origins against JSON")
    _, every_call = run(binary, folder, log, tariffs, OUTPUTS[:-1] + ["--html-calls=all"])
    check_equal(from_page, page_counts(every_call["page.html"]), "the page with every call")
    if expected is not None:
        for key in ("calls", "unpriced", "repeats", "doubtful_times", "replaced_calls"):
            check_equal(expected[key], from_json[key], "expected " + key)
        check_equal(expected["origins"], origins, "expected origins")
        check_equal(expected["prefixes"],
                    {cause: {e["prefix"]: e["calls"] for e in document["unpriced_prefixes"][cause]}
                     for cause in expected["prefixes"]}, "expected prefixes")
    return files


def main():
    binary, examples = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="korven-outputs-agree-")
    try:
        agree(binary, folder, LOG, TARIFFS, EXPECTED)

        with open(os.path.join(examples, "TELIX.USE"), "rb") as f:
            example = f.read().split(b"\x1a")[0]
        with open(os.path.join(examples, "KORVEN.PAY"), "rb") as f:
            rows = f.read()
        # Two copies of the log appended, and the night band of 020- left out of the tariffs.
        night_removed = rows.replace(b"020-     18:00 08:00    3              0.05   2             0.10\r\n", b"")
        if night_removed == rows:
            fail("the example tariff file has no night row for 020- to leave out")
        doubled = agree(binary, folder, example + example, night_removed)
        single_summary, single = run(binary, folder, example, night_removed, OUTPUTS)
        skipped_summary, skipped = run(binary, folder, example + example, night_removed,
                                       OUTPUTS + ["--skip-repeats"])
        doubled_totals = json.loads(doubled["run.json"])["totals"]
        repeats = doubled_totals["repeats"]
        if doubled_totals["unpriced_by_cause"]["no_band"] == 0:
            fail("the broken band leaves no call unpriced")
        check_equal(len(call_list_lines(single["KORVEN.TLC"])), repeats, "every call of the copy is a repeat")
        for name in ("KORVEN.TLC", "KORVEN.STT", "calls.csv", "systems.csv"):
            check_equal(single[name], skipped[name], "--skip-repeats against the single log: " + name)
        check_equal(summary_counts(single_summary), summary_counts(skipped_summary), "--skip-repeats: the summary")
    finally:
        shutil.rmtree(folder)
    print("every output agrees")


main()
