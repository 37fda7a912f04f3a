#!/usr/bin/python3
"""zorfr-gateway where another program's run left a panel's replies owed, each coming long after the run
ended: they land in the reads of the panel the gateway serves, whose own replies follow behind them. Through
the real driver against the simulator, read by pymodbus all along: the late values are never read with a
good status, and the gate's status register shows suspect. Run by with_line.sh: line 1 the panels' line
(the simulator plays panels 5 and 6), line 2 its control line.
    ZORFR_CLI_EXE=... late_reply.py WINE_RUN GATEWAY_EXE
"""
import json
import os
import subprocess
import sys
import atexit
import shutil
import tempfile
import threading

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from modbus_checks import Checks, Control, free_port, gateway_rounds, stop_gateway  # noqa: E402
from sim_control_line import GATES  # noqa: E402
from sim_start import wait_for_pid_file  # noqa: E402

RUN, GATEWAY, CLI = sys.argv[1], sys.argv[2], os.environ["ZORFR_CLI_EXE"]
WORK = tempfile.mkdtemp(prefix="zorfr-gateway-late.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
PORT = free_port()
T1, T2 = GATES.index("T1"), GATES.index("T2")
STATUS = 27  # a gate's status register: 27 + its value register
# Values no other gate read here shows: panel 05's, late, must never pass for panel 06's.
LATE = {"t_suction": 344, "t_discharge": 345}
OWN = {"t_suction": 266, "t_discharge": 267}

checks(wait_for_pid_file(os.path.join(os.path.dirname(os.environ["ZORFR_LINE1_A"]), "sim.pid")),
       "the simulator wrote its pid file")
control = Control(os.environ["ZORFR_LINE2_A"])
for field in LATE:
    control(f"set 5 {field} {LATE[field]}")
    control(f"set 6 {field} {OWN[field]}")

log_path = os.path.join(WORK, "events.jsonl")
err_path = os.path.join(WORK, "gateway.err")
# A run before the gateway's leaves panel 05's replies owed: each comes 8 s after its command, when the
# gateway, which knows nothing of them, reads panel 06.
control("fault 6 slow always 150")
control("fault 5 late 4 8000")
before = subprocess.run([RUN, CLI, "-p", os.environ["ZORFR_LINE1_COM"], "-t", "200", "read", "05T2"],
                        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
checks("no answer" in before.stdout + before.stderr, f"zorfr-cli's read of 05T2: {before.stdout} {before.stderr}")
# A pty refuses a reopen with the settings the last program left on it.
subprocess.run(["stty", "-F", os.environ["ZORFR_LINE1_A"], "-inpck"], check=True)
gateway = subprocess.Popen(
    [RUN, GATEWAY, "-p", os.environ["ZORFR_LINE1_COM"], "-t", "200", "--panels", "6", "--gates", "T1,T2",
     "--period", "100", "--listen", f"127.0.0.1:{PORT}", "--log", log_path],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))


def events():
    try:
        with open(log_path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


seen = []  # (value, status) of panel 06's T1 and T2, each from one read of the span
reading = threading.Event()
reading.set()


def reader():
    """Reads panel 06's values and statuses over and over, one span a read so each pair is consistent."""
    client = ModbusTcpClient("127.0.0.1", port=PORT, timeout=3)
    while reading.is_set():
        if not client.connected:
            client.connect()
        r = client.read_input_registers(T1, STATUS + T2 - T1 + 1, slave=6)
        if not r.isError():
            regs = r.registers
            seen.append(((regs[0], regs[STATUS]), (regs[T2 - T1], regs[STATUS + T2 - T1])))
    client.close()


def suspect_seen():
    return any(status == 2 for pair in seen for _, status in pair)


thread = threading.Thread(target=reader, daemon=True)
try:
    checks.step = "the gateway serves panel 06"
    checks.wait_for(lambda: "serving panels 06" in open(err_path).read(), "the gateway's 'serving' line")
    thread.start()
    checks.wait_for(lambda: any(pair[0] == (OWN["t_suction"], 1) for pair in seen), "06T1 read good")

    checks.step = "panel 05's replies owed to the run before"
    checks.wait_for(suspect_seen, "06's status register showing suspect", tries=800)
    # The rest of 05's four replies come within a second: rounds of 06 long after it are clean again.
    start = gateway_rounds(PORT)
    checks.wait_for(lambda: gateway_rounds(PORT) >= start + 10, "ten more rounds")
    checks(seen[-1] == ((OWN["t_suction"], 1), (OWN["t_discharge"], 1)), f"06 good again: {seen[-1]}")
    reading.clear()
    thread.join(10)

    checks.step = "the late value is never served good"
    late = set(LATE.values())
    wrong = [pair for pair in seen for value, status in pair if value in late and status == 1]
    checks(not wrong, f"panel 05's value read good at panel 06: {wrong[:3]}")
    checks(len(seen) > 20, f"{len(seen)} reads of panel 06")
    # Which check caught each: the reading's own look, or the next request's trace (the log's events).
    revised = [e["text"] for e in events() if e.get("event") == "revised"]
    print(f"{len(seen)} reads of panel 06; readings suspect after all: {revised}", flush=True)
finally:
    reading.clear()
    stop_gateway(gateway)
    if checks.failures:
        with open(err_path) as f:
            print(f.read()[-3000:])
checks.finish()
