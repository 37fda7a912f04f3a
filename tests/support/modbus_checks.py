"""What the gateway's Python tests share: counted checks that name their step, waits for an event (polled,
never a fixed time), a free loopback port, the simulator's control line, a simulator on a line of its own,
the gateway's round counter, its stop, and the closing line CTest's output is read by."""
import os
import signal
import socket
import subprocess
import sys
import time

from pymodbus.client import ModbusTcpClient

from sim_control_line import Control, fields  # noqa: F401  (the gateway tests take them from here)


class Checks:
    def __init__(self):
        self.step = ""
        self.count = 0
        self.failures = []

    def __call__(self, ok, what):
        self.count += 1
        if not ok:
            self.failures.append(f"[{self.step}] {what}")
            print(f"FAIL [{self.step}]: {what}", flush=True)

    def wait_for(self, condition, what, tries=400):
        """Polls `condition` (a line in a file, a register's value) up to `tries` times, 50 ms apart."""
        for _ in range(tries):
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self(False, f"never happened: {what}")
        return None

    def finish(self):
        print(f"{self.count - len(self.failures)} passed, {len(self.failures)} failed")
        sys.exit(1 if self.failures or self.count == 0 else 0)


def gateway_rounds(port):
    """How many rounds the gateway on `port` has made (unit 0's input registers 0-1); 0 while it does not
    answer yet."""
    c = ModbusTcpClient("127.0.0.1", port=port, timeout=3)
    try:
        if not c.connect():
            return 0
        r = c.read_input_registers(0, 2, slave=0)
    finally:
        c.close()
    return 0 if r.isError() else (r.registers[0] << 16) | r.registers[1]


def stop_gateway(gateway, timeout=30):
    """Ctrl-C, as an operator stops it, and a kill if it has not ended within `timeout` s."""
    if gateway.poll() is not None:
        return
    gateway.send_signal(signal.SIGINT)
    try:
        gateway.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        gateway.kill()
        gateway.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_own_line_sim(sim, work, com, panels):
    """The simulator on a pty line of its own linked as COMn (--pty --wine-com): its process once it is
    ready, None when the number is taken. A fresh pty for every start: a pty refuses a reopen with the
    settings it has."""
    pid_file = os.path.join(work, f"sim{com}.pid")
    err_file = os.path.join(work, f"sim{com}.err")
    if os.path.exists(pid_file):
        os.remove(pid_file)
    with open(err_file, "w") as err:
        process = subprocess.Popen([sim, "--pty", "--wine-com", str(com), "--panels", panels, "--pid-file",
                                    pid_file], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    for _ in range(200):
        if os.path.exists(pid_file) and os.path.getsize(pid_file) > 0:
            return process
        if process.poll() is not None:
            if "is taken" in open(err_file).read():
                return None
            raise RuntimeError("the simulator did not come up: " + open(err_file).read())
        time.sleep(0.05)
    raise RuntimeError("the simulator did not come up")
