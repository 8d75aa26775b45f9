#!/usr/bin/env python3
"""Opens the HTML report in headless Chromium (Debian's chromium package)
through the DevTools protocol and checks what a reader sees: the page loads
with no console error, the Benchmark All heat map has one row per subject
and one column per machine with a Benchmark All, moving the mouse over a
cell shows its figures, every machine's trend chart is drawn, and the
planted slowdown is visible: marked on the slowed machine's chart at its
build, listed as slower, and nothing marked elsewhere; with SKAVIX_SCAN_FIXTURE
(a scan file stored in the database) its winner map shows the file's
winners, each in its colour, with its figures under the mouse.

    check_report.py REPORT.html MACHINES SUBJECTS SLOWED_MACHINE SLOWED_ALGORITHM BUILD
                    [SCREENSHOT_FOLDER]

The folder gets db-report.png (the top of the page, the mouse over a cell)
and db-report-history.png (the slowed machine's trend).

Exit 0 when every check holds, 1 otherwise, 77 when Chromium is missing
(a skip, except under CI=true, where it fails).
"""
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time


class DevTools:
    """The smallest WebSocket client that speaks the DevTools protocol."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += self.sock.recv(4096)
        if b" 101 " not in answer.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket: " + answer.decode(errors="replace"))
        self.buffer = answer.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0
        self.events = []

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise RuntimeError("DevTools closed the connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def _frame(self):
        head = self._read(2)
        length = head[1] & 0x7F
        if length == 126:
            length = struct.unpack(">H", self._read(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self._read(8))[0]
        return head[0], self._read(length)

    def _message(self):
        data = b""
        while True:
            first, payload = self._frame()
            data += payload
            if first & 0x80:
                return json.loads(data)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        payload = json.dumps(message).encode()
        mask = os.urandom(4)
        head = bytes([0x81])
        if len(payload) < 126:
            head += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)
        while True:
            reply = self._message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)


def main():
    if len(sys.argv) < 7:
        print(__doc__, file=sys.stderr)
        return 2
    report, machines, subjects = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    slowed_machine, slowed, slowed_build = sys.argv[4], sys.argv[5], sys.argv[6]
    shots = sys.argv[7] if len(sys.argv) > 7 else None
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        if os.environ.get("CI") == "true":
            print("CI=true but chromium is not installed (apt-get install chromium)", file=sys.stderr)
            return 1
        print("skipped: chromium is not installed (apt-get install chromium)", file=sys.stderr)
        return 77
    profile = tempfile.mkdtemp(prefix="skavix-chromium-")
    process = subprocess.Popen(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--disable-background-networking", "--remote-debugging-port=0",
         f"--user-data-dir={profile}", "--window-size=1400,900", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        for _ in range(600):
            if os.path.exists(port_file) and len(open(port_file).read().split()) >= 2:
                break
            time.sleep(0.05)
        port, path = open(port_file).read().split()[:2]
        tools = DevTools(int(port), path)
        target = tools.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = tools.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            tools.send(domain + ".enable", session=session)
        tools.send("Emulation.setDeviceMetricsOverride",
                   {"width": 1400, "height": 900, "deviceScaleFactor": 1, "mobile": False},
                   session=session)
        tools.send("Page.navigate", {"url": "file://" + report}, session=session)
        for _ in range(200):
            state = tools.send("Runtime.evaluate", {"expression": "document.readyState",
                                                    "returnByValue": True}, session=session)
            if state["result"].get("value") == "complete":
                break
            time.sleep(0.05)

        def value(expression):
            return tools.send("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                              session=session)["result"].get("value")

        rows = value("document.querySelectorAll('#benchmark tbody tr.subject').length")
        columns = value("document.querySelectorAll('#benchmark thead th.machine').length")
        cells = value("Array.from(document.querySelectorAll('#benchmark tbody tr.subject'))"
                      ".map(r => r.querySelectorAll('td.cell').length)")
        if rows != subjects:
            failures.append(f"heat map rows: {rows}, expected {subjects}")
        if columns != machines:
            failures.append(f"heat map columns: {columns}, expected {machines}")
        if any(c != machines for c in cells or [None]):
            failures.append(f"cells per row: {sorted(set(cells or []))}, expected {machines}")
        # The mouse over the first measured cell: its tooltip shows its figures.
        box = value("(() => { const c = document.querySelector('#benchmark td.cell:not(.none)');"
                    " const r = c.getBoundingClientRect(); return [r.x + r.width / 2,"
                    " r.y + r.height / 2, c.title]; })()")
        hidden = value("getComputedStyle(document.querySelector('#benchmark td.cell:not(.none) .tip'))"
                       ".display")
        tools.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": box[0], "y": box[1]},
                   session=session)
        time.sleep(0.2)
        shown = value("(() => { const t = document.querySelector('#benchmark td.cell:not(.none) .tip');"
                      " return [getComputedStyle(t).display, t.textContent]; })()")
        if hidden != "none" or shown[0] != "block" or "x the best candidate" not in shown[1]:
            failures.append(f"hover: tooltip display {hidden} -> {shown[0]}, text {shown[1]!r}")
        if box[2] != shown[1]:
            failures.append("the cell's title and its tooltip differ")
        if shots:
            shot = tools.send("Page.captureScreenshot", {"format": "png"}, session=session)
            open(os.path.join(shots, "db-report.png"), "wb").write(base64.b64decode(shot["data"]))
        # The trends: a chart per machine with precise runs, its lines drawn
        # (a real length on the page), and the changes marked.
        trends = value("Array.from(document.querySelectorAll('svg.trend')).map(s => [s.id,"
                       " Array.from(s.querySelectorAll('polyline.algorithm'))"
                       ".filter(p => p.getTotalLength() > 0).length,"
                       " s.getBoundingClientRect().height,"
                       " Array.from(s.querySelectorAll('circle.change')).map(c =>"
                       " c.querySelector('title').textContent)])") or []
        slowed_id = "trend-" + slowed_machine
        if not trends:
            failures.append("no trend chart")
        for chart, lines, height, marks in trends:
            if lines < 2 or height < 100:
                failures.append(f"{chart}: {lines} lines drawn, {height}px high")
            if chart == slowed_id:
                if not marks or not all(f"from build {slowed_build}:" in m and slowed in m
                                        for m in marks):
                    failures.append(f"{chart}: the slowdown is not marked at {slowed_build}: {marks}")
            elif marks:
                failures.append(f"{chart}: changes marked where none was planted: {marks}")
        if slowed_id not in [t[0] for t in trends]:
            failures.append(f"no trend chart {slowed_id}: {[t[0] for t in trends]}")
        # The winner map of the scan fixture (SKAVIX_SCAN_FIXTURE): one section,
        # a cell per point naming the file's winner in a colour of its own,
        # the figures shown when the mouse is over a cell.
        scan_file = os.environ.get("SKAVIX_SCAN_FIXTURE")
        if scan_file:
            expected = sorted(p["winner"] for p in json.load(open(scan_file))["points"])
            maps = value("Array.from(document.querySelectorAll('section.scan-map')).map(s =>"
                         " Array.from(s.querySelectorAll('td.winner')).map(c =>"
                         " [c.dataset.winner, getComputedStyle(c).backgroundColor]))") or []
            if len(maps) != 1 or sorted(w for w, _ in maps[0]) != expected:
                failures.append(f"winner maps: {maps}, expected one with {expected}")
            elif len({c for _, c in maps[0]}) != len(set(expected)) or any(
                    c in ("rgba(0, 0, 0, 0)", "rgb(255, 255, 255)") for _, c in maps[0]):
                failures.append(f"winner map colours: {maps[0]}")
            spot = value("(() => { document.getElementById('scans').scrollIntoView();"
                         " const c = document.querySelector('section.scan-map td.winner');"
                         " const r = c.getBoundingClientRect();"
                         " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
            tools.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": spot[0], "y": spot[1]},
                       session=session)
            time.sleep(0.2)
            tip = value("(() => { const t = document.querySelector('section.scan-map td.winner .tip');"
                        " return [getComputedStyle(t).display, t.textContent]; })()")
            if tip[0] != "block" or "ns per call" not in tip[1]:
                failures.append(f"winner map hover: {tip}")
            if shots:
                shot = tools.send("Page.captureScreenshot", {"format": "png"}, session=session)
                open(os.path.join(shots, "db-report-scan.png"), "wb").write(
                    base64.b64decode(shot["data"]))
        listed = value(f"Array.from(document.querySelectorAll('#history-{slowed_machine}"
                       " tr.change.slower')).map(r => r.textContent)") or []
        if not listed or not all(slowed in r and slowed_build in r for r in listed):
            failures.append(f"the slowdown is not listed as slower: {listed}")
        if shots:
            value(f"document.getElementById('{slowed_id}').scrollIntoView()")
            time.sleep(0.2)
            shot = tools.send("Page.captureScreenshot", {"format": "png"}, session=session)
            open(os.path.join(shots, "db-report-history.png"), "wb").write(
                base64.b64decode(shot["data"]))
        tools.send("Runtime.evaluate", {"expression": "1"}, session=session)  # drain events
        for event in tools.events:
            method = event.get("method")
            params = event.get("params", {})
            if method == "Log.entryAdded" and params["entry"]["level"] == "error":
                failures.append("console: " + params["entry"].get("text", ""))
            if method == "Runtime.exceptionThrown":
                failures.append("exception: " + json.dumps(params)[:200])
            if method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                failures.append("console.error: " + json.dumps(params.get("args"))[:200])
        print(f"report: {rows} rows, {columns} machine columns, tooltip on hover: {shown[0]}; "
              f"trends: {[(t[0], t[1], len(t[3])) for t in trends]}")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(profile, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
