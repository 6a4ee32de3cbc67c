"""Headless Chromium for the HTML report's tests and for the README's screenshot.

One place for the command line: no network (every host name resolves to nothing, no background
connections), a fresh empty profile for every run, and no sandbox only when running as root,
where Chromium refuses to start with it.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time
import zlib

BROWSER_NAMES = ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable")
DARK = "--blink-settings=preferredColorScheme=0"
LIGHT = "--blink-settings=preferredColorScheme=1"


def find_browser():
    """The browser named by $KORVEN_BROWSER, else the first Chromium on PATH; None without one."""
    named = os.environ.get("KORVEN_BROWSER")
    if named:
        return shutil.which(named)
    for name in BROWSER_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


def run_browser(browser, url, *arguments, window=(1280, 1600)):
    """Runs the browser headless on `url` with the extra arguments; returns its standard output."""
    with tempfile.TemporaryDirectory(prefix="korven-browser-") as profile:
        command = [
            browser,
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--host-resolver-rules=MAP * ~NOTFOUND",
            "--hide-scrollbars",
            "--user-data-dir=" + profile,
            "--window-size=%d,%d" % window,
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.append("--no-sandbox")
        command += list(arguments) + [url]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, check=False)
        if done.returncode != 0:
            raise RuntimeError("%s ended with status %d:\n%s" % (browser, done.returncode,
                                                                 done.stderr.decode(errors="replace")))
        return done.stdout.decode("utf-8")


def evaluate_at_widths(browser, url, expression, widths, scheme="light", height=900):
    """For each width, the value of the JavaScript `expression` (which gives JSON text) on the page in a
    viewport of that width, set as a phone or a desktop sets it: through the DevTools protocol's device
    metrics (on a pipe, so no port is opened), not the window, whose size headless Chromium lays out
    wider than asked below 500 px. A width below 800 is emulated as a mobile device."""
    with tempfile.TemporaryDirectory(prefix="korven-browser-") as profile:
        to_browser_read, to_browser = os.pipe()
        from_browser, from_browser_write = os.pipe()

        def descriptors():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--host-resolver-rules=MAP * ~NOTFOUND", "--hide-scrollbars", "--user-data-dir=" + profile,
                   "--remote-debugging-pipe"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.append("--no-sandbox")
        child = subprocess.Popen(command + ["about:blank"], pass_fds=(3, 4, to_browser_read, from_browser_write),
                                 preexec_fn=descriptors, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        pending = b""
        asked = [0]

        def send(method, session=None, **params):
            asked[0] += 1
            message = {"id": asked[0], "method": method, "params": params}
            if session:
                message["sessionId"] = session
            os.write(to_browser, json.dumps(message).encode() + b"\0")
            nonlocal pending
            while True:
                while b"\0" in pending:
                    text, pending = pending.split(b"\0", 1)
                    answer = json.loads(text)
                    if answer.get("id") == asked[0]:
                        if "error" in answer:
                            raise RuntimeError("%s: %s" % (method, answer["error"]))
                        return answer["result"]
                more = os.read(from_browser, 1 << 16)
                if not more:
                    raise RuntimeError("the browser closed its DevTools pipe")
                pending += more

        try:
            target = send("Target.createTarget", url="about:blank")["targetId"]
            session = send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            send("Emulation.setEmulatedMedia", session,
                 features=[{"name": "prefers-color-scheme", "value": scheme}])
            values = {}
            for width in widths:
                send("Emulation.setDeviceMetricsOverride", session, width=width, height=height,
                     deviceScaleFactor=1, mobile=width < 800)
                send("Page.navigate", session, url=url)
                for _ in range(200):
                    state = send("Runtime.evaluate", session, expression="document.readyState", returnByValue=True)
                    if state["result"].get("value") == "complete":
                        break
                    time.sleep(0.05)
                value = send("Runtime.evaluate", session, expression=expression, returnByValue=True)
                values[width] = json.loads(value["result"]["value"])
            send("Browser.close")
        finally:
            os.close(to_browser)
            os.close(from_browser)
            try:
                child.wait(timeout=30)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        return values


def dump_dom(browser, url, *arguments, window=(1280, 1600)):
    """The DOM that the browser built from the page, serialised."""
    return run_browser(browser, url, "--dump-dom", *arguments, window=window)


def screenshot(browser, url, path, *arguments, window=(1280, 1600)):
    """A PNG of the window's size, of the top of the page."""
    run_browser(browser, url, "--screenshot=" + os.path.abspath(path), *arguments, window=window)


def read_png(path):
    """Width, height and the rows of an 8-bit RGB or RGBA PNG, each row a list of (r, g, b)."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing is read" % path)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                distances = (abs(guess - left), abs(guess - up), abs(guess - corner))
                best = left if distances[0] <= distances[1] and distances[0] <= distances[2] else (
                    up if distances[1] <= distances[2] else corner)
                line[i] = (line[i] + best) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def main(arguments):
    """headless.py screenshot PAGE PNG WIDTH HEIGHT [light|dark]: the screenshot that the README shows."""
    if len(arguments) not in (5, 6) or arguments[0] != "screenshot":
        raise SystemExit("usage: headless.py screenshot PAGE PNG WIDTH HEIGHT [light|dark]")
    browser = find_browser()
    if browser is None:
        raise SystemExit("no Chromium found: install Debian's chromium package, or name one in $KORVEN_BROWSER")
    scheme = arguments[5] if len(arguments) == 6 else "light"
    screenshot(browser, "file://" + os.path.abspath(arguments[1]), arguments[2], DARK if scheme == "dark" else LIGHT,
               window=(int(arguments[3]), int(arguments[4])))


if __name__ == "__main__":
    import sys
    main(sys.argv[1:])
