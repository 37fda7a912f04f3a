"""The simulator as the Python tests start it: ready once it has written its pid file, which it does when
its lines are open. Every wait has a bound, so a simulator that hangs fails the test instead of holding it."""
import os
import subprocess
import time

# A start under load (a fresh Wine prefix beside it, a full ctest -j) takes well under a second.
READY_SECONDS = 20


def wait_for_pid_file(pid_file, process=None, seconds=READY_SECONDS):
    """True once `pid_file` holds the simulator's pid; False when `process` ends first or `seconds` pass."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(pid_file) and os.path.getsize(pid_file) > 0:
            return True
        if process is not None and process.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def start_simulator(args, pid_file, err_path, stdout=subprocess.DEVNULL):
    """Starts the simulator (`args`, its --pid-file among them): its process once it is ready; None when it
    ended saying its COM number is taken, so that the caller tries another. Raises when it ended for any
    other reason or was not ready in time (then it is stopped)."""
    if os.path.exists(pid_file):
        os.remove(pid_file)
    with open(err_path, "w") as err:
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=stdout, stderr=err)
    if wait_for_pid_file(pid_file, process):
        return process
    if process.poll() is None:
        process.kill()
        process.wait()
        raise RuntimeError("the simulator was not ready within %d s" % READY_SECONDS)
    with open(err_path) as err:
        said = err.read()
    if "is taken" in said:
        return None
    raise RuntimeError("the simulator did not come up: " + said)
