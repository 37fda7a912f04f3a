"""What the gateway's Python tests share: counted checks that name their step, waits for an event (polled,
never a fixed time), a free loopback port, and the closing line CTest's output is read by."""
import socket
import sys
import time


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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
