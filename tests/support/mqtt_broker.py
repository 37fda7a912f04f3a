"""Debian's mosquitto broker for a test: on a free loopback port, anonymous clients allowed, no persistence
(a broker started again holds only what its clients publish anew), stopped by its own process id."""
import os
import signal
import socket
import subprocess
import time


class Broker:
    def __init__(self, work, port):
        self.port = port
        self.config = os.path.join(work, "mosquitto.conf")
        self.log = os.path.join(work, "mosquitto.log")
        with open(self.config, "w") as f:
            f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        self.process = None

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.config], stdout=subprocess.DEVNULL,
                                        stderr=open(self.log, "a"))
        for _ in range(200):  # until it listens, polled
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"mosquitto did not listen on {self.port}: " + open(self.log).read()[-400:])

    def kill(self):
        """Gone at once, as a broker that crashes or a network that fails: no goodbye to the clients."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.kill()
