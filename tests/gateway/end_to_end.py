#!/usr/bin/python3
"""zorfr-gateway through the real driver against the simulator, read by clients nobody here wrote: mbpoll
and pymodbus. Run by with_line.sh: line 1 is the panels' line (the simulator plays panels 2 and 5), line 2
the simulator's control line. Panel 7 is served but played by nobody.
    end_to_end.py WINE_RUN GATEWAY_EXE
"""
import json
import os
import signal
import socket
import subprocess
import sys
import atexit
import shutil
import tempfile
import threading
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.mei_message import ReadDeviceInformationRequest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from modbus_checks import Checks, Control, fields, free_port, gateway_rounds  # noqa: E402
from sim_control_line import expected  # noqa: E402

RUN, GATEWAY = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="zorfr-gateway-e2e.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
check = checks
wait_for = checks.wait_for


PORT = free_port()
from sim_start import wait_for_pid_file  # noqa: E402
sim_pid = os.path.join(os.path.dirname(os.environ["ZORFR_LINE1_A"]), "sim.pid")
check(wait_for_pid_file(sim_pid), "the simulator wrote its pid file")
control = Control(os.environ["ZORFR_LINE2_A"])
control("ping")

err_path = os.path.join(WORK, "gateway.err")
log_path = os.path.join(WORK, "events.jsonl")
gateway = subprocess.Popen(
    [RUN, GATEWAY, "-p", os.environ["ZORFR_LINE1_COM"], "-t", "100", "--panels", "2,5,7", "--period", "100",
     "--stale", "3", "--allow-writes", "2", "--listen", f"127.0.0.1:{PORT}", "--log", log_path],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))


def stderr_text():
    with open(err_path) as f:
        return f.read()


def client(timeout=3):
    c = ModbusTcpClient("127.0.0.1", port=PORT, timeout=timeout)
    c.connect()
    return c


def rounds():
    return gateway_rounds(PORT)


def mbpoll(*args, values=()):
    return subprocess.run(["mbpoll", "-m", "tcp", "-p", str(PORT), "-1", *args, "127.0.0.1", *values],
                          capture_output=True, text=True, timeout=30)


def mbpoll_values(out):
    values = {}
    for line in out.splitlines():
        if line.startswith("[") and "]:" in line:
            number, value = line[1:].split("]:", 1)
            values[int(number)] = int(value.split()[-1].strip("()"))
    return values


def after_rounds(n):
    """Waits until n more rounds are done: what the simulator now holds has been read."""
    target = rounds() + n
    wait_for(lambda: rounds() >= target, f"{n} more rounds")


try:
    checks.step = "the gateway listens"
    wait_for(lambda: "serving panels 02 05 07" in stderr_text(), "the gateway's 'serving' line")
    wait_for(lambda: rounds() >= 2, "two rounds")

    checks.step = "the port is the gateway's alone"
    second = subprocess.run([RUN, GATEWAY, "-p", "COM249", "--panels", "2", "--listen", f"127.0.0.1:{PORT}"],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    check(second.returncode == 2 and f"cannot listen on 127.0.0.1:{PORT} (bind): WSAE" in second.stderr,
          f"a second gateway on the port: {second.returncode} {second.stderr}")

    checks.step = "mbpoll reads panel 02's values"
    state = fields(control("state 2"))
    run = mbpoll("-a", "2", "-t", "3", "-r", "1", "-c", "18")
    check(run.returncode == 0, f"mbpoll status {run.returncode}: {run.stderr}")
    got = mbpoll_values(run.stdout)
    want = [v & 0xFFFF for v in expected(state)]
    check([got.get(k + 1, -1) & 0xFFFF for k in range(18)] == want, f"mbpoll read {got}, the simulator holds {want}")
    check("65521 (-15)" in run.stdout, "the suction temperature is not shown as -15: " + run.stdout)

    checks.step = "pymodbus reads statuses, set points, annunciators, the coil"
    c = client()
    regs = c.read_input_registers(0, 65, slave=2).registers
    check(regs[27:46] == [1] * 19, f"statuses {regs[27:46]}")
    check(all(age <= 3 for age in regs[46:65]), f"ages {regs[46:65]}")
    setpoints = [int(state[f"sp{k}"]) & 0xFFFF for k in range(1, 10)]
    check(regs[18:27] == setpoints, f"set points {regs[18:27]}, the simulator holds {setpoints}")
    check(c.read_holding_registers(0, 9, slave=2).registers == setpoints, "the holding registers' set points")
    bits = c.read_discrete_inputs(0, 20, slave=2).bits[:20]
    want_bits = [ch == "*" for page in ("ann1", "ann2", "ann3") for ch in state[page][:6]] + \
        [ch == "*" for ch in state["ann4"][:2]]
    check(bits == want_bits, f"annunciators {bits}, the simulator shows {want_bits}")
    check(c.read_coils(0, 1, slave=2).bits[0] == (state["state"] == "R"), "the coil reads the compressor state")
    info = c.execute(ReadDeviceInformationRequest(read_code=1, object_id=0, unit=2))
    check(getattr(info, "information", {}).get(1) == b"zorfr-gateway", f"device identification {info}")
    gateway_block = c.read_input_registers(0, 110, slave=0).registers
    check(gateway_block[9] == 3 and gateway_block[10] == 1, f"the gateway's block {gateway_block[:12]}")
    check(gateway_block[10 + 2] <= 3 and gateway_block[10 + 7] == 65535, "the panels' ages " +
          str(gateway_block[10:18]))
    r = c.read_input_registers(0, 1, slave=9)
    check(r.isError() and r.exception_code == 0x0A, f"an unserved unit: {r}")
    r = c.read_input_registers(60, 10, slave=2)
    check(r.isError() and r.exception_code == 0x02, f"past the map: {r}")
    c.close()

    checks.step = "a silent panel answers 0x0B"
    run = mbpoll("-a", "7", "-t", "3", "-r", "1", "-c", "2")
    check(run.returncode != 0 and "Target device failed to respond" in run.stderr,
          f"mbpoll on panel 07: {run.returncode} {run.stdout} {run.stderr}")

    checks.step = "a moving value moves"
    control("set 5 t_discharge ramp:150:180:3s")
    seen = set()
    c = client()

    def t2():
        r = c.read_input_registers(11, 1, slave=5)
        if not r.isError():
            seen.add(r.registers[0])
        return len(seen) >= 3
    wait_for(t2, "three different discharge temperatures of panel 05")
    check(all(150 <= v <= 180 for v in seen), f"values off the ramp: {seen}")
    c.close()

    checks.step = "writes refused by default"
    control("reset")
    run = mbpoll("-a", "5", "-t", "0", "-r", "1", values=["1"])
    check(run.returncode != 0 and "Illegal function" in run.stderr, f"mbpoll start of panel 05: {run.stderr}")
    c = client()
    r = c.write_coil(0, True, slave=5)
    check(r.isError() and r.exception_code == 0x01, f"pymodbus start of panel 05: {r}")
    after_rounds(1)
    check(fields(control("stats"))["starts"] == "0", "the simulator saw a start")

    checks.step = "writes obeyed when allowed"
    check(fields(control("state 2"))["running"] == "0", "panel 02 runs before its start")
    r = c.write_coil(0, True, slave=2)
    check(not r.isError(), f"start of panel 02: {r}")
    check(fields(control("state 2"))["running"] == "1", "panel 02 does not run after its acknowledged start")
    check(fields(control("stats"))["starts"] == "1", "not exactly one start: " + control("stats"))
    r = c.write_coil(0, False, slave=2)
    check(not r.isError() and fields(control("state 2"))["running"] == "0", f"stop of panel 02: {r}")
    control("set 2 mode M")  # a panel in manual mode refuses
    after_rounds(1)
    r = c.write_coil(0, True, slave=2)
    check(r.isError() and r.exception_code == 0x04, f"a start the panel refuses: {r}")
    check(fields(control("stats"))["starts"] == "1", "a refused start obeyed: " + control("stats"))
    control("set 2 mode R")
    c.close()
    events = [json.loads(line) for line in open(log_path)]
    done = [e for e in events if e["kind"] == "write" and e.get("result") == "acknowledged"]
    check(len(done) == 2 and done[0]["client"].startswith("127.0.0.1:"), f"the writes' log lines: {done}")
    refused = [e for e in events if e["kind"] == "write" and e.get("result") == "refused"]
    check(len(refused) == 1 and refused[0]["panel"] == 2, f"the refused start's log lines: {refused}")

    checks.step = "garbage gives status suspect"
    c = client()
    before = c.read_input_registers(0, 1, slave=5).registers[0]
    control("fault 5 garbage always")
    wait_for(lambda: c.read_input_registers(27, 1, slave=5).registers[0] == 2, "panel 05's I1 status suspect")
    r = c.read_input_registers(0, 1, slave=5)
    check(not r.isError() and r.registers[0] == before, f"a suspect reading replaced the value: {r}")
    control("clear 5")
    wait_for(lambda: c.read_input_registers(27, 1, slave=5).registers[0] == 1, "panel 05's I1 good again")

    checks.step = "a panel that falls silent answers 0x0B"
    control("fault 5 silent always")
    wait_for(lambda: c.read_input_registers(0, 1, slave=5).isError(), "0x0B from panel 05")
    r = c.read_input_registers(0, 1, slave=5)
    check(r.isError() and r.exception_code == 0x0B, f"panel 05 silent: {r}")
    control("clear 5")
    wait_for(lambda: not c.read_input_registers(0, 1, slave=5).isError(), "panel 05 back")
    c.close()

    checks.step = "several clients at once"
    results = []

    def reader():
        mine = client()
        ok = sum(not mine.read_input_registers(0, 65, slave=2).isError() for _ in range(50))
        mine.close()
        results.append(ok)
    threads = [threading.Thread(target=reader) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check(results == [50] * 8, f"reads answered per client: {results}")

    checks.step = "a client that stops mid-request holds nobody else"
    request = bytes([0, 77, 0, 0, 0, 6, 2, 4, 0, 0, 0, 1])
    slow = socket.create_connection(("127.0.0.1", PORT))
    slow.sendall(request[:4])
    c = client()
    latencies = []
    for _ in range(40):
        began = time.monotonic()
        r = c.read_input_registers(0, 1, slave=2)
        latencies.append((time.monotonic() - began) * 1000)
        check(not r.isError(), f"a read beside the slow client: {r}")
    c.close()
    slow.sendall(request[4:])
    slow.settimeout(10)
    reply = slow.recv(64)
    check(reply[:2] == bytes([0, 77]) and reply[7] == 4, f"the slow client's answer {reply.hex()}")
    slow.close()
    latencies.sort()
    print(f"reads beside a client holding 4 of 12 bytes: median {latencies[20]:.1f} ms, "
          f"worst {latencies[-1]:.1f} ms", flush=True)

    checks.step = "Ctrl-C ends it cleanly"
    gateway.send_signal(signal.SIGINT)
    status = gateway.wait(timeout=30)
    check(status == 130, f"status {status}")
    check("stopped: the line is closed" in stderr_text(), "no 'stopped' line: " + stderr_text()[-400:])
finally:
    if gateway.poll() is None:
        gateway.kill()
        gateway.wait()

checks.finish()
