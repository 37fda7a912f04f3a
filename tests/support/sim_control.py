"""The simulator's control line, as the tests drive it."""
import os
import select
import termios
import tty


class Control:
    """The simulator's control line: one command, one answer."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        termios.tcflush(self.fd, termios.TCIOFLUSH)
        self.pending = b""

    def __call__(self, command):
        os.write(self.fd, (command + "\n").encode())
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.fd], [], [], 5)
            if not ready:
                raise RuntimeError(f"no answer to '{command}' on the control line")
            self.pending += os.read(self.fd, 4096)
        line, self.pending = self.pending.split(b"\n", 1)
        answer = line.decode().strip()
        if not answer.startswith("OK"):
            raise RuntimeError(f"control '{command}' answered '{answer}'")
        return answer
