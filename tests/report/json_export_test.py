#!/usr/bin/env python3
"""Every document that --json writes in a table of runs, validated against doc/korven.schema.json
and read against the call list, the statistics and itself: the calls one by one, their costs summing
to the call list's total, the months and the years summing to the totals, the systems agreeing with
KORVEN.STT. A cost that is not finite is null with its note.

Usage: json_export_test.py KORVEN_BINARY EXAMPLES_DIR SCHEMA
"""
import decimal
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_log import sessions_log  # noqa: E402

try:
    import jsonschema
except ImportError:
    print("no python3-jsonschema: skipped")
    sys.exit(77)

# Beyond the example log: code page 437, a quote, a backslash and control bytes in names; a number
# that no tariff row prices; a date that cannot be read; and a call of 1993 for a second year.
EXTRA_SESSIONS = [
    (b"91-11-20", b'M\x81nchner "Mailbox" \\ \xc9\xcd\xbb', b"089-123456", b"00:03:10"),
    (b"91-11-21", b"Bell\x07Board\x1b[2J", b"7777", b"00:12:00"),
    (b"91-1x-30", b"Undated Board", b"555-9999", b"00:01:05"),
    (b"93-01-02", b"Bell\x07Board\x1b[2J", b"7777", b"01:00:00"),
]

# A rate that no float holds once multiplied: the call's cost is inf.
INFINITE_TARIFF = (b"Prefix   Band           First minutes  Rate   Unit minutes  Unit price\n"
                   b"---------------------------------------------------------------------\n"
                   b"555-     00:00-23:59    1  300000000000000000000000000000000000000  1"
                   b"  300000000000000000000000000000000000000\n")

# name, arguments, the tariff file (None: the example's), calls expected.
CASES = [
    ("whole log", [], None, 12),
    ("November 1991", ["--from=1991-11", "--to=1991-11"], None, 10),
    ("not finite costs", [], INFINITE_TARIFF, 12),
    ("empty period", ["--from=2030"], None, 0),
]


def extra_log():
    return sessions_log(EXTRA_SESSIONS)


def check(condition, message):
    if not condition:
        print("FAIL: " + message)
        sys.exit(1)


def call_list(path):
    with open(path, "rb") as file:
        lines = file.read().split(b"\r\n")[2:]
    return [(line[18:35].decode("ascii").strip(), line[63:].decode("ascii").strip()) for line in lines]


def statistics(path):
    """KORVEN.STT by the name's 25 columns: downloads and uploads."""
    with open(path, "rb") as file:
        lines = file.read().split(b"\r\n")[1:]
    return {line[:25].rstrip(b" "): tuple(int(n) for n in line[42:].split()[:2]) for line in lines}


def cost(item):
    return None if item["cost"] is None else decimal.Decimal(str(item["cost"]))


def summed(items, key):
    if key == "cost":
        costs = [cost(item) for item in items]
        return None if None in costs else sum(costs, decimal.Decimal(0))
    return sum(item[key] for item in items)


def check_document(where, document, listed, stats):
    calls = document["calls"]
    check(len(calls) == len(listed), "%s: %d calls for %d listed" % (where, len(calls), len(listed)))
    for call, (phone, listed_cost) in zip(calls, listed):
        check(call["phone"] == phone, "%s: phone %r against %r" % (where, call["phone"], phone))
        if call["cost"] is None:
            check(call["cost_note"] == "not finite: " + listed_cost, where + ": note " + call["cost_note"])
        else:
            check(cost(call) == decimal.Decimal(listed_cost), "%s: cost %s against %s" % (where, call["cost"],
                                                                                         listed_cost))
    totals = document["totals"]
    keys = ["calls", "online_seconds", "cost", "downloads", "uploads", "calls_without_tariff"]
    check(totals["calls"] == len(calls), where + ": total calls")
    check(totals["downloads"] == sum(len(call["downloads"]) for call in calls), where + ": total downloads")
    check(totals["calls_without_tariff"] == sum(not call["priced"] for call in calls), where + ": unpriced")
    check(summed(calls, "cost") == cost(totals), "%s: total cost %s" % (where, totals["cost"]))
    for part in ("years", "months", "systems"):
        items = document[part] + ([document["undated"]] if part != "systems" else [])
        for key in keys:
            check(summed(items, key) == (cost(totals) if key == "cost" else totals[key]),
                  "%s: the %s do not sum to the total %s" % (where, part, key))
    for system in document["systems"]:
        key = (b" " + system["name"].encode("cp437", errors="replace"))[:25].rstrip(b" ")
        if key in stats:
            check(stats[key] == (system["downloads"], system["uploads"]), "%s: %r against KORVEN.STT"
                  % (where, system["name"]))
    check(len(document["systems"]) == len(stats), "%s: %d systems, KORVEN.STT %d" % (where, len(document["systems"]),
                                                                                    len(stats)))


def main():
    korven, examples, schema_path = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    with open(os.path.join(examples, "TELIX.USE"), "rb") as file:
        log = file.read() + extra_log()
    with open(os.path.join(examples, "KORVEN.PAY"), "rb") as file:
        example_tariffs = file.read()
    for where, arguments, tariffs, expected_calls in CASES:
        folder = tempfile.mkdtemp(prefix="korven-json-")
        try:
            with open(os.path.join(folder, "TELIX.USE"), "wb") as file:
                file.write(log)
            with open(os.path.join(folder, "KORVEN.PAY"), "wb") as file:
                file.write(tariffs or example_tariffs)
            run = subprocess.run([korven, "--json=run.json"] + arguments, cwd=folder, capture_output=True)
            check(run.returncode == 0, "%s: status %d, stderr %r" % (where, run.returncode, run.stderr))
            with open(os.path.join(folder, "run.json"), "rb") as file:
                raw = file.read()
            document = json.loads(raw.decode("utf-8"), parse_constant=lambda name: check(False, name))
            errors = sorted(validator.iter_errors(document), key=str)
            check(not errors, "%s: %s" % (where, "; ".join("%s at %s" % (e.message, list(e.path)) for e in errors[:3])))
            check(len(document["calls"]) == expected_calls, "%s: %d calls" % (where, len(document["calls"])))
            check_document(where, document, call_list(os.path.join(folder, "KORVEN.TLC")),
                           statistics(os.path.join(folder, "KORVEN.STT")))
            if where == "whole log":
                names = {call["system"] for call in document["calls"]}
                check('M\u00fcnchner "Mailbox" \\ \u2554\u2550\u2557' in names, "code page 437: %r" % names)
                check("Bell\x07Board\x1b[2J" in names, "control bytes kept, escaped: %r" % names)
                check(b"\\u0007" in raw and b"\\u001b" in raw, "control bytes escaped as \\u00XX")
                check(document["undated"]["calls"] == 1, "the undated call")
                check([year["year"] for year in document["years"]] == [1991, 1992, 1993], "years with a gap")
            if tariffs is INFINITE_TARIFF:
                check(any(call["cost"] is None for call in document["calls"]), where + ": no cost of null")
                check(document["totals"]["cost"] is None, where + ": the total is not null")
            print("%s: %d calls valid and matched" % (where, len(document["calls"])))
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    main()
