#!/usr/bin/env python3
"""The CSV exports in every dialect, opened by LibreOffice Calc under the en-US and the de-DE locale
(a fresh profile per run, headless, converted to a flat OpenDocument spreadsheet that is read back):
the cost column of the dialect meant for the locale sums to the call list's total to the cent; names
with accents and box characters and a number like 082 come back as written, under both locales.

The import settings are those the README tells a user to choose: the dialect's separator, the
quotation mark, "Format quoted field as text" on, and the character set left for LibreOffice to find
(the byte-order mark of the spreadsheet dialects), or UTF-8 chosen for rfc4180, which has none.

Usage: libreoffice_test.py KORVEN_BINARY EXAMPLES_DIR [LOG]
With LOG, that log is analysed instead of the example log and the extra sessions, with the
KORVEN.PAY beside it when there is one.
"""
import decimal
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_log import sessions_log  # noqa: E402

# Sessions beyond the example log: accents and box-drawing characters of code page 437, a comma, a
# quote, a control byte, and numbers that a spreadsheet would take for numbers.
EXTRA_SESSIONS = [
    (b"91-11-20", b"M\x81nchner Mailbox \x84\x94\x81\xe1", b"089-123456", b"00:03:10"),
    (b"91-11-21", b'The "Quote", Comma; & Co. BBS', b"082", b"00:12:00"),
    (b"91-11-30", b"\xc9\xcd\xbb Box-Drawing Board \xdb\x9c", b"0031-20-555", b"00:01:05"),
    (b"91-11-30", b"Bell\x07Board", b"0042", b"00:02:00"),
]

# The separator, and whether the locale is the one the dialect is meant for.
DIALECTS = {
    "rfc4180": (",", {"en-US"}),
    "spreadsheet": (",", {"en-US"}),
    "spreadsheet-semicolon": (";", {"de-DE"}),
}
LOCALES = ["en-US", "de-DE"]

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def extra_log():
    return sessions_log(EXTRA_SESSIONS, with_download=False)


def expected_name(raw):
    """A name as the dialects write it: UTF-8 of code page 437, control bytes as U+FFFD."""
    return "".join("\ufffd" if byte < 0x20 and byte != 9 or byte == 0x7F else bytes([byte]).decode("cp437")
                   for byte in raw)


def check(condition, message):
    if not condition:
        print("FAIL: " + message)
        sys.exit(1)


def profile(folder, locale):
    """A fresh LibreOffice user profile whose locale is `locale`."""
    user = os.path.join(folder, "profile-" + locale, "user")
    os.makedirs(user)
    items = "".join(
        '<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="%s" oor:op="fuse"><value>%s</value>'
        "</prop></item>" % (name, locale) for name in ("ooSetupSystemLocale", "ooLocale"))
    with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as file:
        file.write('<?xml version="1.0" encoding="UTF-8"?><oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                   'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                   'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' + items + "</oor:items>")
    return "file://" + os.path.dirname(user)


def cell_value(cell):
    """A cell as (type, value): a float's exact decimal, a date's ISO text, or the text shown."""
    kind = cell.get("{%s}value-type" % NS["office"], "")
    if kind == "float":
        return kind, decimal.Decimal(cell.get("{%s}value" % NS["office"]))
    if kind == "date":
        return kind, cell.get("{%s}date-value" % NS["office"])
    return kind, "\n".join("".join(p.itertext()) for p in cell.findall("text:p", NS))


def sheet_rows(path):
    """The first sheet's rows as lists of (type, value), repeated cells and rows spelled out."""
    table = ElementTree.parse(path).getroot().find(".//table:table", NS)
    rows = []
    for row in table.iter("{%s}table-row" % NS["table"]):
        cells = []
        for cell in row.findall("table:table-cell", NS):
            cells += [cell_value(cell)] * int(cell.get("{%s}number-columns-repeated" % NS["table"], "1"))
        while cells and cells[-1] == ("", ""):
            cells.pop()
        if cells:
            rows += [cells] * int(row.get("{%s}number-rows-repeated" % NS["table"], "1"))
    return rows


def as_records(rows):
    header = [value for _, value in rows[0]]
    return [dict(zip(header, row)) for row in rows[1:]]


def call_list_total(path):
    with open(path, "rb") as file:
        lines = file.read().split(b"\r\n")[2:]
    return len(lines), sum(decimal.Decimal(line[63:].decode("ascii")) for line in lines)


def convert(folder, locale, separator, charset, files):
    out = os.path.join(folder, "out-" + locale)
    options = "CSV:%d,34,%s,1,,0,true" % (ord(separator), charset)
    run = subprocess.run(["soffice", "-env:UserInstallation=" + profile(tempfile.mkdtemp(dir=folder), locale),
                          "--headless", "--infilter=" + options, "--convert-to", "fods", "--outdir", out] + files,
                         capture_output=True, timeout=600)
    check(run.returncode == 0, "soffice status %d: %r" % (run.returncode, run.stderr))
    return [os.path.join(out, os.path.splitext(os.path.basename(name))[0] + ".fods") for name in files]


def check_dialect(folder, dialect, calls_total):
    separator, meant_for = DIALECTS[dialect]
    charset = "76" if dialect == "rfc4180" else ""  # the spreadsheet dialects are known by their mark
    for locale in LOCALES:
        where = "%s under %s" % (dialect, locale)
        calls_sheet, systems_sheet = convert(folder, locale, separator, charset,
                                             [os.path.join(folder, dialect + "-calls.csv"),
                                              os.path.join(folder, dialect + "-systems.csv")])
        calls = as_records(sheet_rows(calls_sheet))
        systems = as_records(sheet_rows(systems_sheet))
        check(len(calls) == calls_total[0], "%s: %d rows for %d calls" % (where, len(calls), calls_total[0]))
        if locale in meant_for:
            costs = [row["cost"] for row in calls]
            check(all(kind == "float" for kind, _ in costs), where + ": a cost cell that is not a number")
            summed = sum(value for _, value in costs).quantize(decimal.Decimal("0.01"))
            check(summed == calls_total[1], "%s: the costs sum to %s, the call list to %s"
                  % (where, summed, calls_total[1]))
            system_costs = sum(row["cost"][1] for row in systems).quantize(decimal.Decimal("0.01"))
            check(system_costs == calls_total[1], "%s: the systems' costs sum to %s" % (where, system_costs))
            minutes = [row["online minutes"] for row in calls]
            check(all(kind == "float" for kind, _ in minutes), where + ": an online-minutes cell that is not a number")
            print("%s: the cost column sums to %s, as the call list" % (where, summed))
        if len(sys.argv) > 3:
            continue
        names = {row["system"][1] for row in calls}
        for _, raw, phone, online in EXTRA_SESSIONS:
            check(expected_name(raw) in names, "%s: %r did not come back as written: %r" % (where, raw, names))
            rows = [row for row in calls if row["system"][1] == expected_name(raw)]
            check(rows[0]["phone"] == ("string", phone.decode("ascii")), "%s: number %r as %r"
                  % (where, phone, rows[0]["phone"]))
            check(rows[0]["online"] == ("string", online.decode("ascii")), "%s: online time as %r"
                  % (where, rows[0]["online"]))
        system_names = {row["system"][1] for row in systems}
        check(expected_name(EXTRA_SESSIONS[2][1]) in system_names, where + ": box characters in --systems")
        phones = {row["first phone"] for row in systems}
        check(("string", "082") in phones, "%s: 082 in --systems as %r" % (where, phones))
        print("%s: %d calls, %d systems read back" % (where, len(calls), len(systems)))


def main():
    if shutil.which("soffice") is None:
        print("no soffice (LibreOffice): skipped")
        sys.exit(77)
    korven, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    folder = tempfile.mkdtemp(prefix="korven-calc-")
    try:
        shutil.copy(os.path.join(examples, "KORVEN.PAY"), folder)
        if len(sys.argv) > 3:
            shutil.copy(sys.argv[3], os.path.join(folder, "TELIX.USE"))
            beside = os.path.join(os.path.dirname(os.path.abspath(sys.argv[3])), "KORVEN.PAY")
            if os.path.exists(beside):
                shutil.copy(beside, folder)
        else:
            with open(os.path.join(examples, "TELIX.USE"), "rb") as file:
                log = file.read()
            with open(os.path.join(folder, "TELIX.USE"), "wb") as file:
                file.write(log + extra_log())
        for dialect in DIALECTS:
            run = subprocess.run([korven, "--csv-dialect=" + dialect, "--csv=%s-calls.csv" % dialect,
                                  "--systems=%s-systems.csv" % dialect], cwd=folder, capture_output=True)
            check(run.returncode == 0, "status %d, stderr %r" % (run.returncode, run.stderr))
        calls_total = call_list_total(os.path.join(folder, "KORVEN.TLC"))
        print("the call list: %d calls, total %s" % calls_total)
        for dialect in DIALECTS:
            check_dialect(folder, dialect, calls_total)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
