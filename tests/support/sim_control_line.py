"""The simulator's control line for Python tests, and its fields as the driver gives them."""
import os
import select
import termios
import tty


class Control:
    """The simulator's control line: one command, one answer."""

    def __init__(self, path=None, fd=None):
        """Either the path of the line's end, or an open end (the master of a pty the simulator has)."""
        self.fd = fd if fd is not None else os.open(path, os.O_RDWR | os.O_NOCTTY)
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


def fields(answer):
    """'OK panel=2 running=0 slide=75 ...' as a dict."""
    return dict(word.split("=", 1) for word in answer.split()[1:] if "=" in word)


LETTERS = {"slide_mode": "MAR", "state": "ORD", "mode": "OMAR", "alarm": "NAC"}  # by the driver's number
VALUES = ["slide", "slide_mode", "state", "mode", "alarm", "amps", "p_suction", "p_discharge", "p_oil", "p_filter",
          "t_suction", "t_discharge", "t_oil", "t_separator", "ann1", "ann2", "ann3", "ann4"]
GATES = ["I1", "I2", "I3", "I4", "I5", "I6", "P1", "P2", "P3", "P4", "T1", "T2", "T3", "T4", "A1", "A2", "A3", "A4"]


def expected(state):
    """The simulator's fields in the gates' order (I1 ... A4) as the driver gives them: numbers, letters as
    their codes, annunciator pages as masks with a bit set for a point not active."""
    want = []
    for name in VALUES:
        text = state[name]
        if name in LETTERS:
            want.append(LETTERS[name].index(text))
        elif name.startswith("ann"):
            positions = 2 if name == "ann4" else 6
            want.append(sum(1 << k for k in range(positions) if text[k] != "*"))
        else:
            want.append(int(text))
    return want
