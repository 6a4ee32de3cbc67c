#!/usr/bin/env python3
"""The calls file that --csv writes, read back by Python's csv module, against the call list of the
same run, field by field; the transfers file against the counts; the month table against the sums.

Usage: csv_read_back_test.py KORVEN_BINARY EXAMPLES_DIR
"""
import csv
import decimal
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_log import sessions_log  # noqa: E402

# Sessions beyond the example log: names with letters of code page 437, a comma, quotes and more
# than the call list's 17 characters; one call in December, outside the period.
EXTRA_SESSIONS = [
    (b"91-11-20", b"M\x81nchner Mailbox \x84\x94\x81\xe1", b"089-123456", b"00:03:10"),
    (b"91-11-21", b'The "Quote", Comma & Co. BBS', b"020-777", b"00:12:00"),
    (b"91-11-30", b"\xc9\xcd\xbb Box-Drawing Board \x9c", b"0031-20-555", b"00:01:05"),
    (b"91-12-01", b"December Board", b"555-9999", b"00:05:00"),
]


def extra_log():
    return sessions_log(EXTRA_SESSIONS)


def iso(log_date):
    year, month, day = log_date.split("-")
    century = 1900 if int(year) >= 80 else 2000
    return "%04d-%s-%s" % (century + int(year), month, day)


def seconds(online):
    hours, minutes, secs = (int(part) for part in online.split(":"))
    return hours * 3600 + minutes * 60 + secs


def call_list(path):
    """The call list's lines as byte columns: date, time, phone, name (17 bytes), online, cost."""
    with open(path, "rb") as file:
        lines = file.read().split(b"\r\n")
    assert lines[0] == b"" and b"~~$" in lines[1], lines[:2]
    rows = []
    for line in lines[2:]:
        rows.append({
            "date": line[0:8].decode("ascii").strip(),
            "time": line[9:17].decode("ascii").strip(),
            "phone": line[18:35].decode("ascii").strip(),
            "name": line[36:53],
            "online": line[54:62].decode("ascii").strip(),
            "cost": line[63:].decode("ascii").strip(),
        })
    return rows


def check(condition, message):
    if not condition:
        print("FAIL: " + message)
        sys.exit(1)


def main():
    korven, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    folder = tempfile.mkdtemp(prefix="korven-csv-")
    try:
        shutil.copy(os.path.join(examples, "KORVEN.PAY"), folder)
        with open(os.path.join(examples, "TELIX.USE"), "rb") as file:
            log = file.read()
        with open(os.path.join(folder, "TELIX.USE"), "wb") as file:
            file.write(log + extra_log())
        run = subprocess.run(
            [korven, "--from=1991-11", "--to=1991-11", "--monthly", "--csv=calls.csv", "--transfers=transfers.csv"],
            cwd=folder, capture_output=True)
        check(run.returncode == 0, "status %d, stderr %r" % (run.returncode, run.stderr))
        check(run.stderr == b"", "stderr %r" % run.stderr)

        listed = call_list(os.path.join(folder, "KORVEN.TLC"))
        with open(os.path.join(folder, "calls.csv"), newline="", encoding="utf-8") as file:
            calls = list(csv.DictReader(file))
        with open(os.path.join(folder, "transfers.csv"), newline="", encoding="utf-8") as file:
            transfers = list(csv.DictReader(file))
        with open(os.path.join(folder, "calls.csv"), "rb") as file:
            check(file.read().count(b"\r\n") == len(calls) + 1, "every row ends with CR LF")

        check(len(listed) == 8 + 3, "November's calls are listed, December's is not: %d" % len(listed))
        check(len(calls) == len(listed), "%d rows for %d listed calls" % (len(calls), len(listed)))
        names_in_log = {name.decode("cp437") for _, name, _, _ in EXTRA_SESSIONS}
        for row, line in zip(calls, listed):
            where = "%s %s" % (row["date"], row["time"])
            check(row["date"] == iso(line["date"]), where + ": date")
            check(row["time"] == line["time"], where + ": time")
            check(row["phone"] == line["phone"], where + ": phone")
            check(row["system"].encode("cp437")[:17].ljust(17) == line["name"], where + ": name " + row["system"])
            check(row["online"] == line["online"], where + ": online time")
            check(int(row["online seconds"]) == seconds(line["online"]), where + ": online seconds")
            check(row["cost"] == line["cost"], where + ": cost %s against %s" % (row["cost"], line["cost"]))
            names_in_log.discard(row["system"].lstrip(" "))
            moved = [t for t in transfers if (t["date"], t["time"], t["system"]) == (row["date"], row["time"],
                                                                                     row["system"])]
            check(int(row["downloads"]) == sum(t["direction"] == "download" for t in moved), where + ": downloads")
            check(int(row["uploads"]) == sum(t["direction"] == "upload" for t in moved), where + ": uploads")
        check(names_in_log == {"December Board"}, "whole names as UTF-8 of their 437 bytes: %r" % names_in_log)
        named = [t["file"] for t in transfers if t["time"] == "20:00:10"]
        check(len(named) == 3 and all(name == "C:\\DL\\F\u00fcR.ZIP" for name in named),
              "file names as UTF-8: %r" % named)

        # The month table's total line: calls, online time, cost, downloads, uploads.
        total = [line for line in run.stdout.decode("ascii").split("\n") if line.startswith("Total")]
        check(len(total) == 1, "one total line in %r" % run.stdout)
        _, count, online, cost, downloads, uploads = total[0].split()
        check(int(count) == len(listed), "total calls")
        check(seconds(online) == sum(seconds(line["online"]) for line in listed), "total online time")
        check(decimal.Decimal(cost) == sum(decimal.Decimal(line["cost"]) for line in listed), "total cost " + cost)
        check(int(downloads) == sum(int(row["downloads"]) for row in calls), "total downloads")
        check(int(uploads) == sum(int(row["uploads"]) for row in calls), "total uploads")
        print("%d calls and %d transfers read back and matched" % (len(calls), len(transfers)))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
