#!/usr/bin/python3
"""zorfr-gateway as a Windows service in Wine's service manager: two lines' services installed side by side,
started, read by mbpoll and through one's status page, paused and continued, stopped (the port free at once), killed, started on a broken
config, and uninstalled. Line 1 (panel 6) is with_line.sh's; line A (panel 5) the simulator's own pty
line, made anew while the service is paused, as a pty refuses to be opened again.
    service.py SIMULATOR WINE_RUN GATEWAY_EXE       (needs WINEPREFIX with its Wine server up)
"""
import atexit
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from modbus_checks import Checks, free_port, start_own_line_sim  # noqa: E402

SIM, RUN, GATEWAY = sys.argv[1:4]
WORK = tempfile.mkdtemp(prefix="zorfr-gateway-service.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
check = checks
wait_for = checks.wait_for
# Names of this test's own: a run that was interrupted left them installed, and they are removed first.
A, B, C = "zorfr-test-hall1", "zorfr-test-hall2", "zorfr-test-clash"


def gw(*args):
    """zorfr-gateway ARGS in the test's folder: (exit status, standard output, standard error)."""
    done = subprocess.run([RUN, GATEWAY, *args], cwd=WORK, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def windows_path(name):
    return "Z:" + os.path.join(WORK, name).replace("/", "\\")


def write_config(name, com, port, extra=""):
    with open(os.path.join(WORK, name), "w") as f:
        f.write(f"port = {com}\ntimeout = 100\n[gateway]\npanels = {5 if name.startswith('a') else 6}\n"
                f"period = 100\nlisten = 127.0.0.1:{port}\n{extra}")


def mbpoll(port, unit):
    """Panel `unit`'s T2 through mbpoll: its value, or None while the gateway has no good reading."""
    done = subprocess.run(["mbpoll", "-m", "tcp", "-a", str(unit), "-t", "3", "-r", "12", "-c", "1", "-1",
                           "-o", "2", "-p", str(port), "127.0.0.1"], capture_output=True, text=True, timeout=30)
    match = re.search(r"^\[12\]:\s+(-?\d+)", done.stdout, re.MULTILINE)
    return int(match.group(1)) if done.returncode == 0 and match else None


def fetch(port, path):
    """The body of http://127.0.0.1:PORT/PATH, or None when nothing answers."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
            return r.read().decode() if r.status == 200 else None
    except OSError:
        return None


def good_values(port, panel):
    """Panel `panel`'s good values in the service's /api/status, by gate name."""
    text = fetch(port, "/api/status")
    state = json.loads(text) if text else {"panels": []}
    return {g["gate"]: g["value"] for p in state["panels"] if p["panel"] == panel for g in p["gates"]
            if g["verdict"] == "good" and g["value"] is not None}


def listens(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def bindable(port):
    with socket.socket() as s:
        # As a listener of Wine's binds (it sets SO_REUSEADDR for Windows' rules): the page's connections
        # that the service closed first wait out their TIME_WAIT on its port, which holds no listener.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def read(name):
    path = os.path.join(WORK, name)
    return open(path).read() if os.path.exists(path) else ""


def reg_query(key):
    done = subprocess.run([RUN, "reg", "query", key], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=60)
    return done.returncode, done.stdout


EVENT_SOURCE = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\"
PORT_A, PORT_B, HTTP_A = free_port(), free_port(), free_port()
COM_B = os.environ["ZORFR_LINE1_COM"]
for name in (A, B, C):
    gw("service", "uninstall", "--name", name)
sim = None
try:
    checks.step = "the simulator makes line A"
    # From a range of its own (240-244): the number is let go and taken again meanwhile.
    com = next(k for k in range(240, 245) if (sim := start_own_line_sim(SIM, WORK, k, "5")) is not None)
    COM_A = f"COM{com}"

    checks.step = "install two lines' services"
    write_config("a.ini", COM_A, PORT_A, f"http = 127.0.0.1:{HTTP_A}\n")
    # Its log named in the config, relative to the config's folder, in files of 1 MiB, two in all. The log
    # holds all but the last few bytes of its size already, and an older file beside it.
    write_config("b.ini", COM_B, PORT_B, "log = b-events.jsonl\nlog-max-mb = 1\nlog-keep = 2\n")
    filler = '{"kind":"filler"}\n'
    with open(os.path.join(WORK, "b-events.jsonl"), "w") as f:
        f.write(filler * ((1 << 20) // len(filler) - 1))
    with open(os.path.join(WORK, "b-events.jsonl.1"), "w") as f:
        f.write('{"kind":"oldest"}\n')
    status, out, err = gw("service", "install", "--name", A, "--config", os.path.join(WORK, "a.ini"))
    check(status == 0 and f"installed the service {A}" in out, f"install: {status} {out} {err}")
    check(windows_path(A + ".log") in out, "the default log is not beside the config: " + out)
    status, out, err = gw("service", "install", "--name", B, "--config", "b.ini")
    check(status == 0 and windows_path("b-events.jsonl") in out, f"install: {status} {out} {err}")
    code, text = reg_query(EVENT_SOURCE + A)
    check(code == 0 and "EventMessageFile" in text and "zorfr-gateway.exe" in text,
          "no event source registered: " + text)

    checks.step = "refused: a name taken, a Modbus or status page port shared, a config that does not serve"
    status, _, err = gw("service", "install", "--name", A.upper(), "--config", "b.ini")
    check(status != 0 and f"a service named {A} is already installed (config {windows_path('a.ini')})" in err,
          f"the same name again: {status} {err}")
    write_config("clash.ini", "COM250", PORT_A)
    status, _, err = gw("service", "install", "--name", C, "--config", "clash.ini")
    check(status != 0 and f"the service {A} already listens on 127.0.0.1:{PORT_A}" in err, f"clash: {err}")
    write_config("clash.ini", "COM250", free_port(), f"http = 127.0.0.1:{HTTP_A}\n")
    status, _, err = gw("service", "install", "--name", C, "--config", "clash.ini")
    check(status != 0 and f"the service {A} already serves its status page on 127.0.0.1:{HTTP_A}" in err,
          f"clash: {err}")
    write_config("clash.ini", COM_B, free_port())
    status, _, err = gw("service", "install", "--name", C, "--config", "clash.ini")
    check(status != 0 and f"the service {B} already serves" in err, f"clash: {err}")
    status, _, err = gw("service", "install", "--name", C, "--config", "nothing.ini")
    check(status == 64 and "no config file" in err, f"no config: {status} {err}")
    with open(os.path.join(WORK, "bad.ini"), "w") as f:
        f.write("port = COM250\n[gateway]\nlisten = here\n")
    status, _, err = gw("service", "install", "--name", C, "--config", "bad.ini")
    check(status == 64 and "bad.ini line 3" in err, f"a bad config: {status} {err}")
    status, _, err = gw("service", "stop", "--name", "RpcSs")
    check(status != 0 and "not a zorfr-gateway service: leaving it alone" in err, "another's service: " + err)
    status, _, err = gw("service", "start", "--name", "zorfr-test-none")
    check(status != 0 and "no service named zorfr-test-none is installed" in err, err)
    status, _, err = gw("service", "run", "--name", A)
    check(status != 0 and "leave out 'service run'" in err, "service run in a console: " + err)

    checks.step = "status names each service's config"
    status, out, _ = gw("service", "status")
    for name, config, port in ((A, "a.ini", PORT_A), (B, "b.ini", PORT_B)):
        block = out[out.find(name + ":"):]
        check(block.startswith(f"{name}: stopped, starts with the machine"), "status: " + out)
        check(f"config   {windows_path(config)}" in block and f"127.0.0.1:{port}" in block, "status: " + out)
    # Wine keeps no recovery actions (its service manager answers 'invalid level' when asked for them):
    # the line is there, with the actions where the system keeps them.
    check("failure  restart after 5 s, 30 s, then 60 s" in out or "failure  not told by" in out, out)

    checks.step = "start both, serve mbpoll"
    for name in (A, B):
        status, out, err = gw("service", "start", "--name", name)
        check(status == 0 and f"the service {name} serves" in out, f"start {name}: {status} {out} {err}")
    check(wait_for(lambda: mbpoll(PORT_A, 5) is not None, "panel 05 through the service") is not None, "")
    check(wait_for(lambda: mbpoll(PORT_B, 6) is not None, "panel 06 through the other service") is not None, "")
    check("serving panels 05" in read(A + ".log"), "a's log: " + read(A + ".log"))
    checks.step = "the service's status page"
    check(f"status page on http://127.0.0.1:{HTTP_A}/" in read(A + ".log"), "a's log: " + read(A + ".log"))
    page = fetch(HTTP_A, "/") or ""
    check("zorfr-gateway" in page and "05" in page, "the page: " + page[:300])
    values = wait_for(lambda: good_values(HTTP_A, "05").get("05T2") is not None and good_values(HTTP_A, "05"),
                      "panel 05's good T2 in /api/status")
    check(values and all(isinstance(v, (int, list)) for v in values.values()), f"/api/status: {values}")
    checks.step = "the service's log rotates"
    check("serving panels 06" in read("b-events.jsonl") and "filler" not in read("b-events.jsonl"),
          "b's log: " + read("b-events.jsonl")[:300])
    check(read("b-events.jsonl.1").startswith(filler) and not os.path.exists(os.path.join(WORK, "b-events.jsonl.2")),
          "not rotated as log-max-mb and log-keep say: " + str(sorted(os.listdir(WORK))))
    status, out, _ = gw("service", "status", "--name", A)
    check(re.search(rf"^{A}: running \(process \d+\)", out, re.MULTILINE) and B not in out, out)
    check("does not answer" not in out, "a running service does not answer an interrogation: " + out)

    checks.step = "pause and continue"
    status, out, err = gw("service", "pause", "--name", A)
    check(status == 0 and "is paused" in out, f"pause: {status} {out} {err}")
    check(not listens(PORT_A), "the port still listens while paused")
    check(bindable(HTTP_A), "the status page's port is held while paused")
    check(mbpoll(PORT_B, 6) is not None, "the other line stopped with it")
    sim.terminate()
    sim.wait(timeout=10)
    sim = start_own_line_sim(SIM, WORK, com, "5")
    check(sim is not None, f"{COM_A} was taken while the service was paused")
    status, out, err = gw("service", "continue", "--name", A)
    check(status == 0 and "serves again" in out, f"continue: {status} {out} {err}")
    check(wait_for(lambda: mbpoll(PORT_A, 5) is not None, "panel 05 after continue") is not None,
          "".join(l for l in read(A + ".log").splitlines(True) if '"line"' in l)[-600:])
    check(wait_for(lambda: good_values(HTTP_A, "05"), "the status page after continue"), "")
    check('"paused"' in read(A + ".log") and '"continued"' in read(A + ".log"), "a's log: " + read(A + ".log"))

    checks.step = "stop: the port free at once"
    status, out, err = gw("service", "stop", "--name", A)
    check(status == 0 and "stopped" in out, f"stop: {status} {out} {err}")
    check(bindable(PORT_A), "the port is not free after the stop")
    check(bindable(HTTP_A), "the status page's port is not free after the stop")
    check(read(A + ".log").rstrip().endswith('"kind":"stop","text":"stopped: the line is closed"}'),
          "a's log does not end with its stop: " + read(A + ".log")[-300:])
    status, out, _ = gw("service", "stop", "--name", A)
    check(status == 0 and "is stopped already" in out, out)

    checks.step = "killed"
    # Windows notices the process gone and restarts the service after 5 s (its recovery actions); Wine 8
    # does neither: it goes on calling the service running, with the dead process's number, and a stop
    # cannot reach it. What must hold on both: the port is free once the process is gone, and uninstall
    # removes the service all the same.
    status, out, _ = gw("service", "status", "--name", B)
    pid = re.search(r"running \(process (\d+)\)", out)
    check(pid is not None, "no process in: " + out)
    if pid:
        subprocess.run([RUN, "taskkill", "/f", "/pid", pid.group(1)], capture_output=True, timeout=60)
        wait_for(lambda: bindable(PORT_B), "the killed service's port free")
        status, out, _ = gw("service", "status", "--name", B)
        print("after the kill, the service manager says: " + out.split("\n")[0])
        check(f"{B}: stopped" in out or "does not answer the service manager" in out,
              "status takes a killed service for a live one: " + out)

    checks.step = "a broken config: start says why"
    with open(os.path.join(WORK, "a.ini"), "a") as f:
        f.write("stale = never\n")
    status, _, err = gw("service", "start", "--name", A)
    check(status != 0 and f"the service {A} stopped (exit 64): cannot start:" in err and "a.ini line 8" in err,
          f"start on a broken config: {status} {err}")

    checks.step = "uninstall"
    for name in (A, B):
        status, out, err = gw("service", "uninstall", "--name", name)
        check(status == 0 and f"uninstalled the service {name}" in out, f"uninstall {name}: {status} {out} {err}")
    status, out, _ = gw("service", "status")
    check(A not in out and B not in out, "still listed: " + out)
    code, _ = reg_query(EVENT_SOURCE + A)
    check(code != 0, "the event source stays registered")
    status, _, err = gw("service", "uninstall", "--name", A)
    check(status != 0 and "no service named" in err, err)
finally:
    for name in (A, B, C):
        gw("service", "uninstall", "--name", name)
    if sim is not None and sim.poll() is None:
        sim.terminate()
        sim.wait(timeout=10)

checks.finish()
