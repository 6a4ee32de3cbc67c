#!/usr/bin/env python3
"""The HTML report in a real browser.

Runs korven with --html on a fixture log, then has headless Chromium build the page and checks,
from the DOM it built and from screenshots, that the page says what the call list and the
statistics of the same run say, that hostile names stay text, and that the page reads in a
window 360 px wide, in the light and the dark scheme. Then it makes the page of a generated
ten-year log and has Chromium print it to PDF.

Usage: html_report_test.py KORVEN FIXTURE_DIR GEN_LOG [--no-memory-check]. Exits 77 (skipped)
when no Chromium is installed.
"""

import html
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from collections import Counter, OrderedDict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402

SKIPPED = 77
PERIOD = ["--from=1999-11", "--to=2000-03"]
HOSTILE_NAME = "<img src=x onerror=alert(1)> &amp;"
BOX_NAME = "\u2554\u2550\u2557 Box \u00c4rger \u255a\u2550\u255d"
# The bar colours of the style sheet, light and dark scheme.
COST_BAR = {"light": (0x0B, 0x5C, 0xAD), "dark": (0x6C, 0xB6, 0xFF)}
TIME_BAR = {"light": (0x1A, 0x7F, 0x37), "dark": (0x56, 0xD3, 0x64)}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


# ---- The text reports of the same run ----------------------------------------------------------

def iso_date(log_date):
    """YY-MM-DD as YYYY-MM-DD: 80-99 are 1980-1999, 00-79 are 2000-2079."""
    year = int(log_date[0:2])
    return "%04d-%s" % (1900 + year if year >= 80 else 2000 + year, log_date[3:8])


THIN_SPACE = "\u2009"


def seconds(duration):
    hours, minutes, secs = (int(part) for part in duration.strip().split(":"))
    return hours * 3600 + minutes * 60 + secs


def cents(money, currency=""):
    """Money as the page or the call list writes it: digits grouped by thin spaces, the currency after."""
    money = money.strip()
    if currency:
        check(money.endswith(" " + currency), "%r has the currency %r" % (money, currency))
        money = money[:-len(currency) - 1]
    whole, _, fraction = money.replace(THIN_SPACE, "").partition(".")
    sign = -1 if whole.startswith("-") else 1
    return sign * (abs(int(whole)) * 100 + int(fraction))


def report_lines(path):
    with open(path, "rb") as report:
        text = report.read().decode("cp437")
    check("\r\n" in text or text.count("\n") <= 1, path + ": CR LF line ends")
    return text.replace("\r\n", "\n").split("\n")[1:]


def read_call_list(path):
    """The call lines: date, time, phone, name (cut to 17), online, cost."""
    calls = []
    for line in report_lines(path)[1:]:
        calls.append({"date": iso_date(line[0:8]), "time": line[9:17].strip(), "phone": line[18:35].strip(),
                      "name": line[36:53], "online": line[54:62].strip(), "cost": cents(line[63:])})
    return calls


def read_statistics(path):
    """The statistics lines: name (cut to 25), downloads, uploads, online seconds."""
    return [{"name": line[0:25], "downloads": int(line[42:45]), "uploads": int(line[46:49]),
             "online": seconds(line[50:59])} for line in report_lines(path)]


# ---- The DOM that the browser built ------------------------------------------------------------

class Node:
    def __init__(self, tag, attributes, parent):
        self.tag, self.attributes, self.parent, self.children = tag, dict(attributes), parent, []

    def text(self):
        return "".join(child if isinstance(child, str) else child.text() for child in self.children)

    def classes(self):
        return (self.attributes.get("class") or "").split()

    def find_all(self, tag=None, css_class=None, **attributes):
        found = []
        for child in self.children:
            if isinstance(child, str):
                continue
            if ((tag is None or child.tag == tag) and (css_class is None or css_class in child.classes())
                    and all(child.attributes.get(name) == value for name, value in attributes.items())):
                found.append(child)
            found += child.find_all(tag, css_class, **attributes)
        return found

    def find(self, tag=None, css_class=None, **attributes):
        found = self.find_all(tag, css_class, **attributes)
        return found[0] if found else None


class TreeBuilder(html.parser.HTMLParser):
    VOID = {"meta", "link", "br", "hr", "img", "input", "line", "rect", "source", "area", "base", "col", "wbr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", {}, None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        if tag not in self.VOID:
            self.current = node

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Node(tag, attrs, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        self.current.children.append(data)


def parse_dom(text):
    builder = TreeBuilder()
    builder.feed(text)
    builder.close()
    return builder.root


def cell(row, css_class):
    found = row.find(css_class=css_class)
    return found.text() if found is not None else None


def online_of(node):
    """The online time of a cell or a total in seconds: a long one has the exact time as its title."""
    span = node.find("span")
    return seconds(span.attributes["title"] if span is not None and "title" in span.attributes else node.text())


def count(text):
    return int(text.replace(THIN_SPACE, ""))


def cost_of(node, currency=""):
    """Cents of a cost cell; None for "no tariff"; the note of unpriced calls beside a sum left out."""
    note = node.find("small")
    text = node.text()[:-len(note.text())] if note is not None else node.text()
    return None if text.strip() == "no tariff" else cents(text, currency)


# ---- Checks of the page ------------------------------------------------------------------------

def months_between(first, last):
    year, month = int(first[0:4]), int(first[5:7])
    months = []
    while "%04d-%02d" % (year, month) <= last[0:7]:
        months.append("%04d-%02d" % (year, month))
        year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    return months


def check_totals(dom, calls, statistics):
    def total(element_id):
        node = dom.find(id=element_id)
        return node.text().strip() if check(node is not None, "no #" + element_id) else ""

    check(count(total("total-calls")) == len(calls), "calls: %s, the call list has %d" % (total("total-calls"),
                                                                                        len(calls)))
    online = sum(seconds(call["online"]) for call in calls)
    check(online_of(dom.find(id="total-online")) == online, "online %s, the call list sums to %d s" % (
        total("total-online"), online))
    cost = sum(call["cost"] for call in calls)
    check(cents(total("total-cost")) == cost, "cost %s, the call list sums to %d cents" % (total("total-cost"), cost))
    for name in ("downloads", "uploads"):
        expected = sum(system[name] for system in statistics)
        check(count(total("total-" + name)) == expected, "%s: %s, the statistics sum to %d" % (
            name, total("total-" + name), expected))
    dates = sorted(call["date"] for call in calls)
    check(total("first-date") == dates[0], "first date %s, not %s" % (total("first-date"), dates[0]))
    check(total("last-date") == dates[-1], "last date %s, not %s" % (total("last-date"), dates[-1]))


def check_charts(dom, calls):
    months = months_between(min(call["date"] for call in calls), max(call["date"] for call in calls))
    check(len(months) >= 3, "the fixture spans several months")
    for chart_id, value_of, parse in (("cost-chart", lambda call: call["cost"], cents),
                                      ("online-chart", lambda call: seconds(call["online"]), seconds)):
        chart = dom.find("svg", id=chart_id)
        if not check(chart is not None, "no svg#" + chart_id):
            continue
        check(chart.attributes.get("role") == "img", chart_id + " has role img")
        for reference in (chart.attributes.get("aria-labelledby") or "").split() or ["(none)"]:
            label = dom.find(id=reference)
            check(label is not None and label.text().strip(), chart_id + ": aria-labelledby " + reference)
        groups = [group for group in chart.find_all("g", "point")]
        check(len(chart.find_all("rect", "bar")) == len(months),
              "%s: %d bars for the %d months of the span" % (chart_id, len(chart.find_all("rect", "bar")), len(months)))
        titles = [group.find("title").text() for group in groups if group.find("title") is not None]
        check([title.split(":")[0] for title in titles] == months, chart_id + ": bar titles " + repr(titles))
        for title in titles:
            month, _, value = title.partition(": ")
            expected = sum(value_of(call) for call in calls if call["date"].startswith(month))
            check(parse(value) == expected, "%s: bar %s, the call list gives %d" % (chart_id, title, expected))
        labels = [text.text() for text in chart.find_all("text", "point-label")]
        check(any("2000" in label for label in labels), chart_id + ": months on the axis: " + repr(labels))
        # The value labels stand in the margin's own SVG, left of the bars.
        axis = chart.parent.find("svg", "axis")
        check(axis is not None and axis.find_all("text", "tick-label"), chart_id + ": value labels in their margin")
    # The charts' text equivalent: the month tables of each year, one row per bar.
    rows = [row for table in dom.find_all("table", "months") if table.attributes.get("id", "").startswith("months-")
            for row in table.find("tbody").find_all("tr")]
    check([cell(row, "c-when") for row in rows] == months, "month table rows")
    check_years(dom, rows)


def check_years(dom, month_rows):
    """The year table: each year the sum of its months, the total that of the years."""
    table = dom.find("table", id="year-table")
    if not check(table is not None, "no year table"):
        return
    by_year = OrderedDict()
    for row in month_rows:
        sums = by_year.setdefault(cell(row, "c-when")[0:4], [0, 0, 0])
        sums[0] += count(cell(row, "c-calls"))
        sums[1] += online_of(row.find(css_class="c-online"))
        sums[2] += cost_of(row.find(css_class="c-cost")) or 0
    shown = OrderedDict()
    for row in table.find("tbody").find_all("tr"):
        shown[cell(row, "c-when")] = [count(cell(row, "c-calls")), online_of(row.find(css_class="c-online")),
                                      cost_of(row.find(css_class="c-cost")) or 0]
    check(shown == by_year, "year table %r, the months sum to %r" % (shown, by_year))


def check_systems(dom, calls, statistics):
    table = dom.find("table", id="system-table")
    if not check(table is not None, "no system table"):
        return
    check(table.parent.tag == "details" and "open" not in table.parent.attributes, "the full list is collapsed")
    rows = table.find("tbody").find_all("tr")
    names = [cell(row, "c-name") for row in rows]
    online = [online_of(row.find(css_class="c-online")) for row in rows]
    check(len(rows) == len(statistics), "%d systems, the statistics have %d" % (len(rows), len(statistics)))
    check(online == sorted(online, reverse=True), "systems in order of online time: " + repr(online))
    for row, name in zip(rows, names):
        cp437 = name.encode("cp437")[:25].decode("cp437").ljust(25)
        matching = [system for system in statistics if system["name"] == cp437]
        if not check(len(matching) == 1, "system %r not once in the statistics" % name):
            continue
        system = matching[0]
        check(online_of(row.find(css_class="c-online")) == system["online"], "online time of %r" % name)
        check(count(cell(row, "c-down")) == system["downloads"], "downloads of %r" % name)
        check(count(cell(row, "c-up")) == system["uploads"], "uploads of %r" % name)
        own = [call for call in calls if call["name"] == cp437[:17]]
        check(count(cell(row, "c-calls")) == len(own), "calls of %r" % name)
        check(cost_of(row.find(css_class="c-cost")) == sum(call["cost"] for call in own), "cost of %r" % name)
        bar = row.find("rect", "bar")
        check(bar is not None and bar.attributes.get("width", "").endswith("%"), "bar of %r" % name)
    check_rankings(dom, calls, statistics)


def check_rankings(dom, calls, statistics):
    """The top 20 by online time as the statistics rank them, by cost as the call list sums them."""
    costs = Counter()
    for call in calls:
        costs[call["name"]] += call["cost"]
    for table_id, value_of, expected in (
            ("systems-by-time", lambda row: online_of(row.find(css_class="c-online")),
             sorted((system["online"] for system in statistics), reverse=True)),
            ("systems-by-cost", lambda row: cost_of(row.find(css_class="c-cost")),
             sorted(costs.values(), reverse=True))):
        table = dom.find("table", id=table_id)
        if not check(table is not None, "no #" + table_id):
            continue
        rows = table.find("tbody").find_all("tr")
        ranked = [row for row in rows if "others" not in row.classes()]
        others = [row for row in rows if "others" in row.classes()]
        check([value_of(row) for row in ranked] == expected[:20], "%s: %r, expected %r" % (
            table_id, [value_of(row) for row in ranked], expected[:20]))
        check(len(others) == (1 if len(expected) > 20 else 0), table_id + ": the row of all others")
        if others:
            check(value_of(others[0]) == sum(expected[20:]), table_id + ": all others sum the rest")


WEEKDAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")


def check_week(dom, calls):
    """The weekday and hour grid against the dates and connect times of the call list."""
    import datetime
    expected = Counter()
    cost = Counter()
    for call in calls:
        day = datetime.date(int(call["date"][0:4]), int(call["date"][5:7]), int(call["date"][8:10]))
        key = "%s %s" % (WEEKDAYS[day.weekday()], call["time"][0:2])
        expected[key] += 1
        cost[key] += call["cost"]
    table = dom.find("table", id="week-table")
    if not check(table is not None, "no week table"):
        return
    rows = table.find("tbody").find_all("tr")
    check(len(rows) == 7 * 24, "the week table has %d rows" % len(rows))
    for row in rows:
        key = cell(row, "c-when")[0:6]
        check(count(cell(row, "c-calls")) == expected[key], "calls of %s" % key)
        check((cost_of(row.find(css_class="c-cost")) or 0) == cost[key], "cost of %s" % key)
    for heat_id in ("calls-heat", "cost-heat"):
        heat = dom.find("svg", id=heat_id)
        if not check(heat is not None, "no #" + heat_id):
            continue
        hours = heat.find_all("g", "hour")
        check(len(hours) == 7 * 24 and all(group.find("rect", "cell") and group.find("title") for group in hours),
              heat_id + ": a cell with a title per hour of the week")
        if heat_id == "calls-heat":
            titles = {group.find("title").text()[0:6]: group.find("title").text() for group in hours}
            for key, number in expected.items():
                check(titles.get(key, "").endswith(": %d call%s" % (number, "" if number == 1 else "s")),
                      "calls-heat cell of %s: %r" % (key, titles.get(key)))


def check_sections(dom):
    nav = dom.find("nav", "sections")
    if not check(nav is not None, "no navigation"):
        return
    links = [link.attributes.get("href") for link in nav.find_all("a")]
    check(len(links) >= 6, "links to the sections: %r" % links)
    for link in links:
        check(link.startswith("#") and dom.find(id=link[1:]) is not None, "the link %s leads nowhere" % link)


def check_calls(dom, calls):
    table = dom.find("table", id="call-table")
    if not check(table is not None, "no call table"):
        return
    rows = table.find("tbody").find_all("tr")
    check(len(rows) == len(calls), "%d rows in the call table, %d in the call list" % (len(rows), len(calls)))
    for row, call in zip(rows, calls):
        shown = {"date": cell(row, "c-date"), "time": cell(row, "c-time"), "phone": cell(row, "c-phone"),
                 "name": cell(row, "c-name").ljust(17)[:17], "online": cell(row, "c-online"),
                 "cost": cents(cell(row, "c-cost"))}
        check(shown == call, "call %r shown as %r" % (call, shown))


def check_hostile_names(dom):
    check(not dom.find_all("img"), "an <img> element was made from a name")
    check(not dom.find_all("script"), "a <script> element is in the page")
    names = [node.text().strip() for node in dom.find_all(css_class="c-name")]
    check(HOSTILE_NAME in names, "the hostile name shows as text: " + repr(names))
    check(BOX_NAME in names, "the code page 437 name shows as UTF-8: " + repr(names))
    check(any('"' in name and "'" in name for name in names), "quotes in names show as text")


def check_document(dom):
    root = dom.find("html")
    check(root is not None and root.attributes.get("lang") == "en", "html lang")
    title = dom.find("title")
    check(title is not None and "KORVEN" in title.text(), "a <title>")
    for table in dom.find_all("table"):
        heads = table.find("thead").find_all("th") if table.find("thead") is not None else []
        check(heads and all(head.attributes.get("scope") == "col" for head in heads),
              "%s: column headers with scope" % table.attributes.get("id"))
        check(table.find("caption") is not None, "%s: a caption" % table.attributes.get("id"))
    check(not dom.find_all("link") and not any(node.attributes.get("src") for node in dom.find_all()),
          "nothing is loaded from elsewhere")


def run_korven(korven, work, *arguments):
    run = subprocess.run([korven] + list(arguments), cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=120, check=False)
    check(run.returncode == 0, "korven %r ended with %d: %r" % (arguments, run.returncode, run.stderr))


def check_listings(browser, korven, work, calls):
    """Few calls: every call in one table; --html-calls=all in a collapsed group per month; none: no call."""
    for option, groups in (("--html-calls=all", True), ("--html-calls=none", False)):
        run_korven(korven, work, "--html=listed.html", option, *PERIOD)
        dom = parse_dom(headless.dump_dom(browser, "file://" + os.path.join(work, "listed.html")))
        section = dom.find("section", id="calls")
        rows = [row for table in section.find_all("table") for row in table.find("tbody").find_all("tr")]
        if groups:
            months = sorted(set(call["date"][0:7] for call in calls))
            details = section.find_all("details", "month-calls")
            check([group.find("summary").text() for group in details] == months, "groups %r" % months)
            check(all("open" not in group.attributes for group in details), "the groups are collapsed")
            check(len(rows) == len(calls), "%s: %d rows for %d calls" % (option, len(rows), len(calls)))
        else:
            check(not rows, "%s: %d call rows" % (option, len(rows)))


def check_currency(browser, korven, work):
    currency = "<b>&DM"
    run_korven(korven, work, "--html=money.html", "--currency=" + currency, *PERIOD)
    dom = parse_dom(headless.dump_dom(browser, "file://" + os.path.join(work, "money.html")))
    check(not dom.find_all("b"), "the currency made an element")
    costs = [node for node in dom.find_all(css_class="c-cost") if node.tag == "td"]
    check(costs and all(node.text().endswith(" " + currency) or node.text() == "no tariff" for node in costs),
          "every cost shows the currency")
    check(dom.find(id="total-cost").text().endswith(" " + currency), "the total cost shows the currency")


# ---- A decade of calls, printed ----------------------------------------------------------------

# A process forked from this one would count this one's memory as its own: a small Python of its
# own runs the command and reports the peak of its child.
MEASURE_CHILD = ("import resource, subprocess, sys; done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); "
                 "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")


def peak_memory_kib(command, cwd):
    """Runs the command; its peak resident memory in KiB, as the kernel counts it."""
    done = subprocess.run([sys.executable, "-c", MEASURE_CHILD] + command, cwd=cwd, stdout=subprocess.PIPE,
                          timeout=300, check=False)
    status, peak = (int(part) for part in done.stdout.split())
    check(status == 0, "%r ended with %d" % (command, status))
    return peak


def pdf_pages(path):
    if shutil.which("pdfinfo"):
        info = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE, check=False).stdout.decode()
        for line in info.splitlines():
            if line.startswith("Pages:"):
                return int(line.split()[1])
    with open(path, "rb") as pdf:
        data = pdf.read()
    return data.count(b"/Type /Page") - data.count(b"/Type /Pages")


def check_decade(browser, korven, gen_log, memory_checked):
    """A generated ten-year log of 20 MB: a small page, printed within 30 s on at most 40 pages, in
    little memory, and with every call listed memory that does not grow with the calls."""
    with tempfile.TemporaryDirectory(prefix="korven-decade-") as work:
        small, large = os.path.join(work, "small"), os.path.join(work, "large")
        for folder, size in ((small, 5000000), (large, 20000000)):
            os.mkdir(folder)
            subprocess.run([gen_log, "realistic", str(size), folder], stdout=subprocess.DEVNULL, check=True)
        peak = peak_memory_kib([korven, "--html=page.html"], large)
        size = os.path.getsize(os.path.join(large, "page.html"))
        check(size < 1.5 * 1024 * 1024, "the decade's page has %d bytes" % size)
        pdf = os.path.join(work, "page.pdf")
        start = time.monotonic()
        headless.run_browser(browser, "file://" + os.path.join(large, "page.html"), "--no-pdf-header-footer",
                             "--print-to-pdf=" + pdf)
        seconds_taken = time.monotonic() - start
        check_device_layout(browser, "file://" + os.path.join(large, "page.html"), "light")
        pages = pdf_pages(pdf) if os.path.exists(pdf) else 0
        check(0 < pages <= 40 and seconds_taken <= 30, "printed to %d pages in %.1f s" % (pages, seconds_taken))
        every_small = peak_memory_kib([korven, "--html=all.html", "--html-calls=all"], small)
        every_large = peak_memory_kib([korven, "--html=all.html", "--html-calls=all"], large)
        print("decade: page %d bytes, printed to PDF in %.1f s on %d pages; peak memory %d KiB, with every call "
              "listed %d KiB (a quarter of the log: %d KiB)" % (size, seconds_taken, pages, peak, every_large,
                                                                 every_small))
        if memory_checked:
            check(peak < 64 * 1024, "peak memory %d KiB" % peak)
            check(every_large < every_small + 4 * 1024, "with every call listed, memory grows from %d to %d KiB" % (
                every_small, every_large))


# ---- Checks of the rendering -------------------------------------------------------------------

def near(pixel, colour):
    return all(abs(a - b) <= 3 for a, b in zip(pixel, colour))


def check_screenshot(path, scheme):
    width, height, rows = headless.read_png(path)
    colours = Counter(pixel for row in rows for pixel in row)
    background, most = colours.most_common(1)[0]
    check(len(colours) > 50 and most < 0.97 * width * height, "%s screenshot is blank" % scheme)
    dark_background = sum(background) < 3 * 80
    check(dark_background == (scheme == "dark"), "%s screenshot has the background %r" % (scheme, background))
    for name, colour in (("cost bars", COST_BAR[scheme]), ("time bars", TIME_BAR[scheme])):
        area = sum(count for pixel, count in colours.items() if near(pixel, colour))
        check(area > 500, "%s screenshot shows %s in %r (%d pixels)" % (scheme, name, colour, area))


MEASURE_SCRIPT = r"""
function luminance(colour) {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map(Number).map(v => v / 255)
    .map(v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
function opaque(colour) { const parts = colour.match(/[\d.]+/g); return parts.length < 4 || Number(parts[3]) === 1; }
function background(element, view) {
  for (let node = element; node; node = node.parentElement) {
    const colour = view.getComputedStyle(node).backgroundColor;
    if (opaque(colour)) return colour;
  }
  return 'rgb(255, 255, 255)';
}
// Inside an element of no width: visually hidden text for screen readers, as the table heads of the narrow layout.
function hidden(element) {
  for (let node = element; node; node = node.parentElement)
    if (node.getBoundingClientRect().width <= 1) return true;
  return false;
}
function measureIn(doc, view) {
  const root = doc.documentElement;
  const result = {width: view.innerWidth, scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
                  narrow: view.matchMedia('(max-width: 40em)').matches,
                  dark: view.matchMedia('(prefers-color-scheme: dark)').matches, overflowing: [], lowContrast: []};
  for (const element of doc.querySelectorAll('body *')) {
    if (hidden(element)) continue;
    const box = element.getBoundingClientRect();
    if (box.width > 1 && box.right > root.clientWidth + 0.5)
      result.overflowing.push(element.tagName + '.' + element.getAttribute('class') + ' ' + Math.round(box.right));
    if (element.clientWidth > 0 && element.scrollWidth > element.clientWidth + 1 &&
        view.getComputedStyle(element).overflow === 'visible')
      result.overflowing.push(element.tagName + '.' + element.getAttribute('class') + ' holds ' +
                              element.scrollWidth + ' px in ' + element.clientWidth);
    const hasText = [...element.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
    if (!hasText || box.width <= 1 || box.height <= 1) continue;
    const style = view.getComputedStyle(element);
    const svgText = element.closest('svg') !== null;
    const colour = svgText ? style.fill : style.color;
    const behind = background(svgText ? element.closest('svg') : element, view);
    const large = parseFloat(style.fontSize) >= 24 || (parseFloat(style.fontSize) >= 18.66 && style.fontWeight >= 700);
    const ratio = contrast(colour, behind);
    if (ratio < (large ? 3 : 4.5))
      result.lowContrast.push(element.tagName + ' "' + element.textContent.trim().slice(0, 20) + '" ' +
                              colour + ' on ' + behind + ' ' + ratio.toFixed(2));
  }
  for (const bar of doc.querySelectorAll('rect.bar')) {
    const ratio = contrast(view.getComputedStyle(bar).fill, background(bar.closest('svg'), view));
    if (ratio < 3) result.lowContrast.push('bar ' + view.getComputedStyle(bar).fill + ' ' + ratio.toFixed(2));
  }
  return result;
}
function measure(frame) {
  document.getElementById(frame.id + '-result').textContent =
      JSON.stringify(measureIn(frame.contentDocument, frame.contentWindow));
}
"""
MEASURE = "<script>" + MEASURE_SCRIPT + "</script>"


# The widths the page is measured at: a phone, a small desktop window, a large one.
FRAMES = (("narrow", 360), ("middle", 960), ("wide", 1200))


def wrapper_page(report_path):
    """A test-only page: the report in frames of those widths, each measured by a script once loaded."""
    with open(report_path, encoding="utf-8") as report:
        page = html.escape(report.read(), quote=True)
    frames = "".join(
        '<iframe id="%s" style="width:%dpx;height:1200px;border:0;display:block" onload="measure(this)" srcdoc="%s">'
        '</iframe><pre id="%s-result"></pre>' % (name, width, page, name)
        for name, width in FRAMES)
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + MEASURE + "</head><body>" + frames + "</body></html>"


def check_layout(browser, wrapper_url, scheme):
    dom = parse_dom(headless.dump_dom(browser, wrapper_url, headless.DARK if scheme == "dark" else headless.LIGHT,
                                      window=(1280, 4000)))
    for frame, width in FRAMES:
        node = dom.find(id=frame + "-result")
        if not check(node is not None and node.text().strip(), "%s %s: nothing measured" % (scheme, frame)):
            continue
        result = json.loads(node.text())
        label = "%s, %s (%d px)" % (scheme, frame, width)
        check(result["width"] == width, "%s: the frame is %d px wide" % (label, result["width"]))
        check(result["narrow"] == (frame == "narrow"), label + ": the narrow layout applies only when narrow")
        check(result["dark"] == (scheme == "dark"), label + ": the colour scheme")
        check(result["scrollWidth"] <= result["clientWidth"],
              "%s: horizontal scroll, %d px of content in %d" % (label, result["scrollWidth"], result["clientWidth"]))
        check(not result["overflowing"], label + ": elements past the right edge or their own box: " + repr(result["overflowing"][:5]))
        check(not result["lowContrast"], label + ": low contrast: " + repr(result["lowContrast"][:5]))


# The widths of a real viewport, as a phone, a tablet and a desktop set it.
DEVICE_WIDTHS = (390, 768, 1200)


def check_device_layout(browser, url, scheme):
    """The page in viewports of those widths, set as device metrics: no horizontal scroll, nothing past
    the right edge, the narrow layout (the year table as cards) only on the phone."""
    expression = MEASURE_SCRIPT + "; JSON.stringify(Object.assign(measureIn(document, window), " \
        "{yearCards: [...document.querySelectorAll('#years table tbody tr')].every(row => " \
        "getComputedStyle(row).display !== 'table-row')}))"
    results = headless.evaluate_at_widths(browser, url, expression, DEVICE_WIDTHS, scheme)
    for width in DEVICE_WIDTHS:
        result = results[width]
        label = "%s, device %d px" % (scheme, width)
        check(result["width"] == width, "%s: the viewport is %d px wide" % (label, result["width"]))
        check(result["narrow"] == (width < 640), label + ": the narrow layout applies only below 640 px")
        check(result["yearCards"] == (width < 640), label + ": the year table as cards only below 640 px")
        check(result["scrollWidth"] <= result["clientWidth"],
              "%s: horizontal scroll, %d px of content in %d" % (label, result["scrollWidth"], result["clientWidth"]))
        check(not result["overflowing"], label + ": elements past the right edge or their own box: " +
              repr(result["overflowing"][:5]))
        check(not result["lowContrast"], label + ": low contrast: " + repr(result["lowContrast"][:5]))


# ---- The run -----------------------------------------------------------------------------------

def main():
    korven, fixture, gen_log = (os.path.abspath(argument) for argument in sys.argv[1:4])
    memory_checked = "--no-memory-check" not in sys.argv[4:]
    browser = headless.find_browser()
    if browser is None:
        print("SKIPPED: no Chromium to render the HTML report in (looked for $KORVEN_BROWSER, then %s on PATH); "
              "install Debian's chromium package to run this test" % ", ".join(headless.BROWSER_NAMES))
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="korven-html-") as work:
        for name in os.listdir(fixture):
            shutil.copy(os.path.join(fixture, name), work)
        run = subprocess.run([korven, "--html=report.html"] + PERIOD, cwd=work, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60, check=False)
        check(run.returncode == 0, "korven ended with %d: %r" % (run.returncode, run.stderr))
        report = os.path.join(work, "report.html")
        if not check(os.path.exists(report), "no report.html"):
            return finish()
        calls = read_call_list(os.path.join(work, "KORVEN.TLC"))
        statistics = read_statistics(os.path.join(work, "KORVEN.STT"))
        check(len(calls) >= 5, "the fixture's period holds calls")
        url = "file://" + report
        dom = parse_dom(headless.dump_dom(browser, url))
        check_document(dom)
        check_totals(dom, calls, statistics)
        check_charts(dom, calls)
        check_systems(dom, calls, statistics)
        check_calls(dom, calls)
        check_hostile_names(dom)
        check_sections(dom)
        check_week(dom, calls)
        check_listings(browser, korven, work, calls)
        check_currency(browser, korven, work)
        for scheme in ("light", "dark"):
            shot = os.path.join(work, scheme + ".png")
            headless.screenshot(browser, url, shot, headless.DARK if scheme == "dark" else headless.LIGHT,
                                window=(1280, 1000))
            check_screenshot(shot, scheme)
            wrapper = os.path.join(work, "measure.html")
            with open(wrapper, "w", encoding="utf-8") as page:
                page.write(wrapper_page(report))
            check_layout(browser, "file://" + wrapper, scheme)
            check_device_layout(browser, url, scheme)
    check_decade(browser, korven, gen_log, memory_checked)
    return finish()


def finish():
    for failure in failures:
        print("FAILED: " + failure)
    print("%d failed checks" % len(failures) if failures else "the HTML report passed every check in " + "Chromium")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
