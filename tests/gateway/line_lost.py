#!/usr/bin/python3
"""A line that goes away and comes back: the simulator makes its own pty line and COM port
(zorfr-sim --pty --wine-com N); when it ends, its port is gone, the gateway answers 0x0B and tries the
port again, with a growing pause, until a new simulator on the same COM number answers.
    line_lost.py SIMULATOR WINE_RUN GATEWAY_EXE       (needs WINEPREFIX with its Wine server up)
"""
import os
import signal
import subprocess
import sys
import atexit
import shutil
import tempfile

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from modbus_checks import Checks, free_port  # noqa: E402
from sim_start import start_simulator  # noqa: E402

SIM, RUN, GATEWAY = sys.argv[1:4]
WORK = tempfile.mkdtemp(prefix="zorfr-gateway-line.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
check = checks
wait_for = checks.wait_for


def start_sim(n):
    """The simulator on COMn: its process once it is ready, None when the number is taken."""
    pid_file = os.path.join(WORK, "sim.pid")
    return start_simulator([SIM, "--pty", "--wine-com", str(n), "--panels", "5", "--pid-file", pid_file],
                           pid_file, os.path.join(WORK, "sim.err"))



def read_t2():
    c = ModbusTcpClient("127.0.0.1", port=PORT, timeout=3)
    c.connect()
    r = c.read_input_registers(11, 1, slave=5)
    line = c.read_input_registers(10, 1, slave=0)
    c.close()
    return r, (None if line.isError() else line.registers[0])


sim = None
gateway = None
PORT = free_port()
try:
    checks.step = "the simulator makes its line"
    # From a range of its own (245-249): the number is let go and taken again, and a test beside it must
    # not take it meanwhile.
    n = next(k for k in range(245, 250) if (sim := start_sim(k)) is not None)

    checks.step = "the gateway serves it"
    err_path = os.path.join(WORK, "gateway.err")
    gateway = subprocess.Popen([RUN, GATEWAY, "-p", f"COM{n}", "-t", "100", "--panels", "5", "--period", "100",
                                "--listen", f"127.0.0.1:{PORT}"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))
    wait_for(lambda: "serving panels 05" in open(err_path).read(), "the 'serving' line")
    wait_for(lambda: not read_t2()[0].isError(), "a good reading of panel 05")

    checks.step = "the line goes away"
    sim.send_signal(signal.SIGTERM)
    sim.wait(timeout=10)
    wait_for(lambda: read_t2()[1] == 0, "the gateway's block saying the line is down")
    r, _ = read_t2()
    check(r.isError() and r.exception_code == 0x0B, f"panel 05 with its line gone: {r}")
    text = open(err_path).read()
    check("the line failed" in text and "the line does not open" in text, "no word of the line: " + text[-500:])

    checks.step = "the line comes back"
    sim = start_sim(n)
    check(sim is not None, f"COM{n} was taken meanwhile")
    wait_for(lambda: not read_t2()[0].isError(), "panel 05 read again")
    check(read_t2()[1] == 1, "the gateway's block does not say the line is open")
    check(gateway.poll() is None, "the gateway ended")
finally:
    for process in (gateway, sim):
        if process is not None and process.poll() is None:
            process.send_signal(signal.SIGINT if process is gateway else signal.SIGTERM)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

checks.finish()
