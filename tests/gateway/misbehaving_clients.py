#!/usr/bin/python3
"""zorfr-gateway with its default line settings (a reply timeout of 1000 ms, the default write deadline)
against clients that misbehave, through the real driver and the simulator. Panel 02 answers (in remote mode,
so it obeys a start); panel 06 is served but played by nobody. Run by with_line.sh: line 1 is the panels'
line, line 2 the simulator's control line.
  - every function code 0x00-0xFF: no reply a client could take for data where there is none;
  - clients that trickle bytes, as many as the cap, from one host, with a probe from another beside them;
  - a start and a stop of panel 02 while panel 06 is silent, each within a client's usual 1 s;
  - a listener on [::] with clients of both families and an allow-list of both;
  - a flood of bad connections and exceptions: the log keeps to a few lines.
    misbehaving_clients.py WINE_RUN GATEWAY_EXE
"""
import atexit
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from modbus_checks import Checks, Control, fields, free_port  # noqa: E402

RUN, GATEWAY = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="zorfr-gateway-clients.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
check = checks
wait_for = checks.wait_for

PORT = free_port()
SERVED = {1, 2, 3, 4}  # what a read of one address of panel 02 answers with data
sim_pid = os.path.join(os.path.dirname(os.environ["ZORFR_LINE1_A"]), "sim.pid")
wait_for(lambda: os.path.exists(sim_pid) and os.path.getsize(sim_pid) > 0, "the simulator's pid file", 200)
control = Control(os.environ["ZORFR_LINE2_A"])
control("ping")

err_path = os.path.join(WORK, "gateway.err")
log_path = os.path.join(WORK, "events.jsonl")
gateway = subprocess.Popen(
    [RUN, GATEWAY, "-p", os.environ["ZORFR_LINE1_COM"], "--panels", "2,6", "--allow-writes", "2",
     "--listen", f"127.0.0.1:{PORT}", "--max-clients", "4", "--request-timeout", "2",
     "--log", log_path, "--log-max-mb", "1", "--log-keep", "2"],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))


def stderr_text():
    with open(err_path) as f:
        return f.read()


def log_events():
    with open(log_path) as f:
        return [json.loads(line) for line in f]


def connect(source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.connect(("127.0.0.1", PORT))
    s.settimeout(10)
    return s


def frame(transaction, unit, pdu):
    return bytes([transaction >> 8, transaction & 0xFF, 0, 0, 0, len(pdu) + 1, unit]) + bytes(pdu)


def receive(s):
    """One reply's bytes, or b"" when the gateway closed the connection (a reset, if bytes were unread)."""
    try:
        return receive_whole(s)
    except ConnectionResetError:
        return b""


def receive_whole(s):
    head = b""
    while len(head) < 7:
        part = s.recv(7 - len(head))
        if not part:
            return head
        head += part
    rest = b""
    while len(rest) < head[5] - 1:
        part = s.recv(head[5] - 1 - len(rest))
        if not part:
            break
        rest += part
    return head + rest


def panel_02_read(count=1):
    c = ModbusTcpClient("127.0.0.1", port=PORT, timeout=3)
    c.connect()
    r = c.read_input_registers(0, count, slave=2)
    c.close()
    return not r.isError()


def closed_by_the_gateway(s):
    s.setblocking(False)
    try:
        return s.recv(16) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        s.setblocking(True)


try:
    checks.step = "the gateway serves"
    wait_for(lambda: "serving panels 02 06" in stderr_text(), "the gateway's 'serving' line")
    wait_for(lambda: panel_02_read(27), "every value of panel 02", 600)

    checks.step = "every function code"
    s = connect()
    for code in range(0x80):
        s.sendall(frame(code, 2, [code, 0, 0, 0, 1]))
        reply = receive(s)
        check(len(reply) >= 9 and reply[:2] == bytes([0, code]), f"code {code:#04x}: reply {reply.hex()}")
        if code in SERVED:
            check(reply[7] == code, f"code {code:#04x}: {reply.hex()}")
        else:
            check(reply[7] == code | 0x80, f"code {code:#04x}: a reply that is no exception: {reply.hex()}")
    s.close()
    for code in range(0x80, 0x100):
        s = connect()
        s.sendall(frame(code, 2, [code, 0, 0, 0, 1]) + frame(1, 2, [4, 0, 0, 0, 1]))
        reply = receive(s)
        check(reply == b"", f"code {code:#04x}: {reply.hex()} (the connection should close, with no reply)")
        s.close()

    checks.step = "slow clients beside a probe"
    slow = [connect("127.0.0.2") for _ in range(4)]
    request = frame(77, 2, [4, 0, 0, 0, 1])
    # Told once: the second is folded into a count with what else that host does.
    wait_for(lambda: "2 connections from 127.0.0.2 already" in stderr_text(), "a refusal of the third")
    held = []
    for s in slow:
        try:
            s.sendall(request[:1])
            s.settimeout(0.2)
            held.append(s.recv(1) != b"")  # closed: b"" at once; held: no byte, a timeout
        except socket.timeout:
            held.append(True)
        except OSError:
            held.append(False)
    check(held.count(True) == 2, f"slots one host holds: {held}")
    answered = 0
    for k in range(1, 6):
        for s, h in zip(slow, held):
            if h:
                try:
                    s.sendall(request[k:k + 1])  # a byte now and then: the stimulus, not a wait
                except OSError:
                    pass
        answered += panel_02_read()
        time.sleep(0.3)
    check(answered == 5, f"the probe beside them answered {answered} of 5")
    wait_for(lambda: all(closed_by_the_gateway(s) for s, h in zip(slow, held) if h), "the trickling clients dropped")
    check("is not whole (the most is 2000 ms)" in stderr_text(), "the reason they were dropped")
    for s in slow:
        s.close()
    late = connect("127.0.0.2")
    late.sendall(request)
    reply = receive(late)
    check(len(reply) == 11 and reply[7] == 4, f"the slow host's next client: {reply.hex()}")
    late.close()

    checks.step = "writes beside a silent panel, default settings"
    wait_for(lambda: "panel 06 does not answer" in stderr_text(), "panel 06 found silent", 600)
    c = ModbusTcpClient("127.0.0.1", port=PORT, timeout=1)
    c.connect()
    took = []
    for start in (True, False, True, False):
        began = time.monotonic()
        r = c.write_coil(0, start, slave=2)
        took.append(round((time.monotonic() - began) * 1000))
        check(not r.isError(), f"{'start' if start else 'stop'} of panel 02 beside silent panel 06: {r}")
    c.close()
    stats = fields(control("stats"))
    check(stats["starts"] == "2" and stats["stops"] == "2", f"the simulator's count: {stats}")
    print(f"writes beside a silent panel (reply timeout 1000 ms): {took} ms", flush=True)

    checks.step = "IPv6 and both families on one listener"
    port6 = free_port()
    err6 = os.path.join(WORK, "gateway6.err")
    dual = subprocess.Popen(
        [RUN, GATEWAY, "-p", "COM249", "--panels", "5", "--listen", f"[::]:{port6}", "--allow", "::1,127.0.0.1"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err6, "w"))
    try:
        wait_for(lambda: f"on [::]:{port6}" in open(err6).read(), "the dual-stack gateway's 'serving' line")

        def unit0(family, source):
            s = socket.socket(family)
            s.settimeout(10)
            s.bind((source, 0))
            s.connect(("::1" if family == socket.AF_INET6 else "127.0.0.1", port6))
            s.sendall(frame(5, 0, [4, 0, 10, 0, 1]))  # unit 0: the line is down (COM249)
            reply = receive(s)
            s.close()
            return reply
        check(unit0(socket.AF_INET6, "::1")[7:] == bytes([4, 2, 0, 0]), "an IPv6 client of [::]")
        check(unit0(socket.AF_INET, "127.0.0.1")[7:] == bytes([4, 2, 0, 0]), "an IPv4 client of [::]")
        check(unit0(socket.AF_INET, "127.0.0.2") == b"", "an IPv4 client the allow-list leaves out")
        # The log line may come just after the connection is closed.
        wait_for(lambda: "refused 127.0.0.2:" in open(err6).read(), "the refusal names the IPv4 address")
    finally:
        dual.send_signal(signal.SIGINT)
        dual.wait(timeout=30)

    checks.step = "a flood leaves the log small"
    for _ in range(1500):
        s = connect("127.0.0.3")
        s.sendall(b"GET / HTTP/1.0\r\n\r\n")
        receive(s)
        s.close()
    s = connect("127.0.0.3")
    for burst in range(20):
        s.sendall(b"".join(frame(k, 9, [4, 0, 0, 0, 1]) for k in range(100)))  # unit 9: 0x0A
        for _ in range(100):
            receive(s)
    s.close()
    gateway.send_signal(signal.SIGINT)
    check(gateway.wait(timeout=30) == 130, "the gateway's exit status")
    events = log_events()
    from_flood = [e for e in events if "127.0.0.3" in e.get("text", "")]
    check(len(from_flood) < 40, f"{len(from_flood)} log lines of the flood")
    counted = sum(e.get("count", 0) for e in from_flood if e.get("event") == "folded")
    check(counted >= 1500 + 2000 - 40, f"the folded counts add up to {counted}")
    check(os.path.getsize(log_path) < 1 << 20 and not os.path.exists(log_path + ".2"), "the log's files")
    check(stderr_text().count("127.0.0.3") < 40, "the console's lines of the flood")
    check("stopped: the line is closed" in stderr_text(), "no 'stopped' line")
finally:
    if gateway.poll() is None:
        gateway.kill()
        gateway.wait()

checks.finish()
