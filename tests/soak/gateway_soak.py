#!/usr/bin/python3
"""zorfr-gateway for a long run on a faulty line: the simulator plays panels 2, 5 and 7 with a value in
every field that no other field shows (tests/cli/truth_test.py's), random faults at RATE (late ones past
the driver's tries among them), panel 07 falling silent for a minute every few and coming back; 8 Modbus
clients read every panel's 65 input registers and the status page, /api/status and /metrics are polled.

Figures: values served with status good that are not the panel's (by Modbus and by the API: must be 0),
requests that took longer than the client's timeout (stalls: must be 0), the gateway's working set at the
start and the end, the log's rotations (when the gateway has them: each older file full to within a line),
and what was served.
    gateway_soak.py --sim ZORFR_SIM --gateway EXE --out DIR [--minutes 10] [--seed 1] [--rate 0.2]
Needs WINEPREFIX with its Wine server up. Exit status 0 when no wrong value was served good, no client
stalled, the log turned over as its size says and the gateway ran to the end; 1 otherwise.
"""
import argparse
import json
import logging
import os
import random
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import tty
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "gateway_status"))
from truth_test import PLAYED, panel_values  # noqa: E402
from sim_control_line import GATES, Control  # noqa: E402
from modbus_checks import stop_gateway  # noqa: E402
import metrics_format  # noqa: E402
from pymodbus.client import ModbusTcpClient  # noqa: E402

CLIENT_TIMEOUT_S = 3.0
DROPPED = 7           # the panel that falls silent and comes back
DROP_EVERY_S = 180    # of each such stretch, the last DROP_FOR_S silent
DROP_FOR_S = 60
WARM_UP_S = 30        # before the working set's first figure: the first rounds, the clients' connections
READ_EVERY_S = 0.1    # each client's pace: a busy SCADA's, ten times a second
# The log's smallest size, so that it turns over several times within a run: folded, it grows slowly.
LOG_MAX_MB = "0.01"
LOG_MAX_BYTES = (1 << 20) // 100
LOG_KEEP = 3


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def signed(word):
    return word - 0x10000 if word >= 0x8000 else word


class Figures:
    def __init__(self):
        self.lock = threading.Lock()
        self.reads = self.good = self.wrong = self.stalls = self.errors = 0
        self.exceptions = {}
        self.api_polls = self.api_good = self.api_wrong = self.http_errors = 0
        self.worst_ms = 0.0
        self.worst_http_ms = 0.0
        self.wrong_lines = []
        self.refused_at = None  # when the gateway first refused a connection: it no longer listened

    def add(self, **counts):
        with self.lock:
            for key, n in counts.items():
                setattr(self, key, getattr(self, key) + n)


def modbus_client(port, truth, figures, stop, seed):
    rng = random.Random(seed)
    c = ModbusTcpClient("127.0.0.1", port=port, timeout=CLIENT_TIMEOUT_S, retries=0)
    c.connect()
    while not stop.wait(READ_EVERY_S):
        panel = rng.choice(PLAYED)
        began = time.monotonic()
        try:
            r = c.read_input_registers(0, 65, slave=panel)
        except Exception as e:  # a dropped connection: counted, and connect again
            figures.add(errors=1)
            if isinstance(getattr(e, "__cause__", None), ConnectionRefusedError) or "refused" in str(e):
                with figures.lock:
                    figures.refused_at = figures.refused_at or time.strftime("%H:%M:%S")
            stop.wait(1.0)
            c.close()
            c = ModbusTcpClient("127.0.0.1", port=port, timeout=CLIENT_TIMEOUT_S, retries=0)
            c.connect()
            continue
        took = (time.monotonic() - began) * 1000
        with figures.lock:
            figures.worst_ms = max(figures.worst_ms, took)
        if took > CLIENT_TIMEOUT_S * 1000:
            figures.add(stalls=1)
        if r.isError():
            code = getattr(r, "exception_code", None)
            with figures.lock:
                key = f"0x{code:02X}" if code is not None else "no answer"
                figures.exceptions[key] = figures.exceptions.get(key, 0) + 1
            if code is None:
                figures.add(stalls=1)
            continue
        regs = r.registers
        good = wrong = 0
        for k, name in enumerate(GATES + ["S1"]):
            if regs[27 + k] != 1:
                continue
            good += 1
            got = [signed(w) for w in regs[18:27]] if name == "S1" else signed(regs[k])
            if got != truth[panel][name]:
                wrong += 1
                with figures.lock:
                    figures.wrong_lines.append(f"modbus {panel:02d}{name}: {got}, the panel's {truth[panel][name]}")
        figures.add(reads=1, good=good, wrong=wrong)
    c.close()


def page_poller(http, truth, figures, stop):
    while not stop.is_set():
        for path in ("/", "/api/status", "/metrics"):
            began = time.monotonic()
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{http}{path}", timeout=CLIENT_TIMEOUT_S) as r:
                    body = r.read().decode()
            except Exception:
                figures.add(http_errors=1)
                continue
            took = (time.monotonic() - began) * 1000
            with figures.lock:
                figures.worst_http_ms = max(figures.worst_http_ms, took)
            if took > CLIENT_TIMEOUT_S * 1000:
                figures.add(stalls=1)
            if path == "/metrics":
                try:
                    metrics_format.parse(body)
                except ValueError:
                    figures.add(http_errors=1)
            if path != "/api/status":
                continue
            good = wrong = 0
            for panel in json.loads(body)["panels"]:
                number = int(panel["panel"])
                for g in panel["gates"]:
                    if g["verdict"] != "good":
                        continue
                    good += 1
                    if g["value"] != truth[number][g["name"]]:
                        wrong += 1
                        with figures.lock:
                            figures.wrong_lines.append(f"api {g['gate']}: {g['value']}, "
                                                       f"the panel's {truth[number][g['name']]}")
            figures.add(api_polls=1, api_good=good, api_wrong=wrong)
        stop.wait(1.0)


def working_set_kb(marker):
    """The resident memory of the gateway's own processes (found by the unique port on their command line)."""
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cmdline = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
            if not any(b"zorfr-gateway.exe" in a for a in cmdline) or marker.encode() not in cmdline:
                continue
            if any(b"python" in a for a in cmdline[:1]):
                continue
            for line in open(f"/proc/{pid}/status"):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            continue
    return total


def wine_servers():
    """The pids of this prefix's Wine servers: when it ends, the gateway's sockets close under it."""
    prefix = os.path.realpath(os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")))
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if b"wineserver" not in open(f"/proc/{pid}/cmdline", "rb").read():
                continue
            env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in env or f"WINEPREFIX={os.environ.get('WINEPREFIX')}".encode() in env:
            found.add(pid)
    return found


def rotation_option(gateway):
    """The gateway's log size option, if it has one (its help names it)."""
    out = subprocess.run(["wine", gateway, "--help"], capture_output=True, text=True, timeout=120).stdout
    match = re.search(r"--(log-max-mb)\b", out)
    return match.group(1) if match else None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--sim", required=True)
    p.add_argument("--gateway", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--minutes", type=float, default=10)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--rate", type=float, default=0.2)
    p.add_argument("--clients", type=int, default=8)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for name in os.listdir(a.out):  # a run's files are its own
        os.remove(os.path.join(a.out, name))
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)  # its errors are counted here
    truth = {panel: panel_values(panel)[1] for panel in PLAYED}

    master, slave = os.openpty()
    tty.setraw(slave)
    sim_args = [a.sim, "--pty", "--panels", ",".join(map(str, PLAYED)), "--random-faults", str(a.rate),
                "--random-late", "100-3000", "--seed", str(a.seed), "--trace", "--control", os.ttyname(slave)]
    for panel in PLAYED:
        for field, value in panel_values(panel)[0]:
            sim_args += ["--set", f"{panel}:{field}={value}"]
    sim = com = None
    for n in range(150, 240):
        pid_file = os.path.join(a.out, "sim.pid")
        if os.path.exists(pid_file):
            os.remove(pid_file)
        with open(os.path.join(a.out, "sim.trace"), "w") as out, open(os.path.join(a.out, "sim.err"), "w") as err:
            sim = subprocess.Popen(sim_args + ["--wine-com", str(n), "--pid-file", pid_file], stdout=out, stderr=err)
        while sim.poll() is None and not os.path.exists(pid_file):
            time.sleep(0.05)
        if sim.poll() is None:
            com = f"COM{n}"
            break
    if com is None:
        print("gateway soak: the simulator did not come up: " + open(os.path.join(a.out, "sim.err")).read())
        return 1
    control = Control(fd=master)  # the simulator has the named end

    modbus, http = free_port(), free_port()
    log = os.path.join(a.out, "gateway.jsonl")
    rotation = rotation_option(a.gateway)
    gw_args = ["wine", a.gateway, "-p", com, "-t", "200", "--panels", ",".join(map(str, PLAYED)), "--period", "500",
               "--listen", f"127.0.0.1:{modbus}", "--http", str(http), "--log", log]
    if rotation:
        gw_args += [f"--{rotation}", LOG_MAX_MB, "--log-keep", str(LOG_KEEP)]
    err = open(os.path.join(a.out, "gateway.err"), "w")
    gateway = subprocess.Popen(gw_args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    figures = Figures()
    stop = threading.Event()
    threads = []
    try:
        deadline = time.monotonic() + 120
        while "status page on" not in open(os.path.join(a.out, "gateway.err")).read():
            if gateway.poll() is not None or time.monotonic() > deadline:
                print("gateway soak: the gateway did not start: " + open(os.path.join(a.out, "gateway.err")).read())
                return 1
            time.sleep(0.1)
        servers = wine_servers()
        threads = [threading.Thread(target=modbus_client, args=(modbus, truth, figures, stop, a.seed * 100 + k))
                   for k in range(a.clients)]
        threads.append(threading.Thread(target=page_poller, args=(http, truth, figures, stop)))
        for t in threads:
            t.start()
        began = time.monotonic()
        end = began + a.minutes * 60
        start_kb = None
        peak_kb = 0
        silent = False
        rotations = 0
        log_bytes = 0
        while time.monotonic() < end and gateway.poll() is None:
            elapsed = time.monotonic() - began
            if start_kb is None and elapsed >= WARM_UP_S:
                start_kb = working_set_kb(str(http))
            if start_kb is not None:
                peak_kb = max(peak_kb, working_set_kb(str(http)))
            size = os.path.getsize(log) if os.path.exists(log) else 0
            rotations += size < log_bytes  # the file started anew
            log_bytes = size
            want_silent = elapsed % DROP_EVERY_S >= DROP_EVERY_S - DROP_FOR_S
            if want_silent != silent:
                control(f"fault {DROPPED} silent always" if want_silent else f"clear {DROPPED}")
                silent = want_silent
            time.sleep(1)
        end_kb = working_set_kb(str(http))
        crashed = gateway.poll() is not None
        server_gone = bool(servers) and not (servers & wine_servers())
    finally:
        stop.set()
        for t in threads:
            t.join(timeout=30)
        stop_gateway(gateway, 60)
        sim.send_signal(signal.SIGTERM)
        sim.wait(timeout=10)
    control_stats = 0
    try:
        control_stats = open(os.path.join(a.out, "sim.trace"), errors="replace").read().count(" rx ")
    except OSError:
        pass
    rotated = sorted(f for f in os.listdir(a.out) if f.startswith("gateway.jsonl") and f != "gateway.jsonl")
    # Each older file was closed when the next line would not fit: full to within a line, never beyond.
    longest = max((len(line) for f in rotated for line in open(os.path.join(a.out, f), "rb")), default=0)
    misfit = [f"{f} {os.path.getsize(os.path.join(a.out, f))} bytes" for f in rotated
              if not LOG_MAX_BYTES - longest < os.path.getsize(os.path.join(a.out, f)) <= LOG_MAX_BYTES]
    rotation_ok = not rotation or (rotations > 0 and not misfit and len(rotated) <= LOG_KEEP - 1)
    lines = [
        f"gateway soak: {a.minutes:g} min, seed {a.seed}, random faults {a.rate}, panel {DROPPED:02d} silent "
        f"{DROP_FOR_S} s of every {DROP_EVERY_S} s, {a.clients} Modbus clients and the page polled",
        f"  Modbus reads: {figures.reads} answered (65 registers each), {figures.good} gate values served good, "
        f"{figures.wrong} of them not the panel's",
        f"  exceptions: {figures.exceptions or 'none'}; connections dropped: {figures.errors}",
        f"  API polls: {figures.api_polls}, {figures.api_good} gate values good, {figures.api_wrong} not the panel's; "
        f"HTTP errors: {figures.http_errors}",
        f"  stalls beyond the {CLIENT_TIMEOUT_S:g} s timeout: {figures.stalls}; slowest Modbus read "
        f"{figures.worst_ms:.0f} ms, slowest HTTP answer {figures.worst_http_ms:.0f} ms",
        f"  working set: {start_kb} KiB after {WARM_UP_S} s, {end_kb} KiB at the end, {peak_kb} KiB at most",
        f"  log: " + (f"{rotations} rotation(s) seen with --{rotation} {LOG_MAX_MB} ({LOG_MAX_BYTES} bytes) and "
                      f"--log-keep {LOG_KEEP}; {len(rotated)} older file(s) beside it ({', '.join(rotated) or 'none'})"
                      f"{', not full to within a line: ' + ', '.join(misfit) if misfit else ''}; the newest "
                      f"{os.path.getsize(log) if os.path.exists(log) else 0} bytes" if rotation else
                      "the gateway has no log rotation (not measurable)"),
        f"  commands the simulator got: {control_stats}; the gateway " +
        (f"ended early (exit status {gateway.returncode})" if crashed else
         f"stopped listening at {figures.refused_at}" if figures.refused_at else "ran to the end") +
        ("; its Wine server ended during the run, not started or stopped by this run" if server_gone else ""),
    ]
    for line in figures.wrong_lines[:20]:
        lines.append("  wrong: " + line)
    text = "\n".join(lines) + "\n"
    print(text, end="")
    with open(os.path.join(a.out, "figures.txt"), "w") as f:
        f.write(text)
    ok = (figures.wrong == 0 and figures.api_wrong == 0 and figures.stalls == 0 and not crashed
          and figures.refused_at is None and figures.reads > 0 and rotation_ok)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
