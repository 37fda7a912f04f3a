#!/usr/bin/python3
"""zorfr-cli listen on the simulator's tapped line, against a real host: zorfr-cli reading through the driver.

The simulator serves the host's line on one pty and copies the line's traffic to two more (the host's pair and
the panels' pair), each a COM port of the Wine prefix. listen hears them, with faults queued on the panels
(late past the host's tries, junk before a reply, a silent panel, an echo). Then:

  - listen never sent a byte to the tap's ports (the simulator counts them: 0);
  - its commands, tries included, are the ones the simulator received, in order, and the time between each
    and the next matches the simulator's within a few ms;
  - each request's verdict is the one the host's zorfr-cli gave its reading, and the faults are named;
  - its capture, dissected by tshark with the dissector in wireshark/, shows each exchange's panel, gate and
    value, and the expert infos where the faults were;
  - the capture replayed by the simulator (--replay) gives the host the same readings and verdicts;
  - under random faults, in a poll, each request's faults by kind are the ones the simulator traced for its
    commands (KIND_CLASS and WORD_CLASS say which of its words stands for which of the simulator's kinds);
  - (with --merged) the same on one port where both directions arrive.

  tap_test.py --sim ZORFR_SIM --cli ZORFR_CLI_EXE --bare-host DRIVER_ROUNDS_EXE
holds listen to a bare host instead, one that calls the driver straight (it lists the requests it made): its
requests are the host's, one by one, failed where the driver said so, and its commands the line's.

  tap_test.py --sim ZORFR_SIM --cli ZORFR_CLI_EXE --replay-only FIXTURE.pcapng
replays a kept capture of such a run and holds the host's readings to the ones it gave live.

  tap_test.py --sim ZORFR_SIM --cli ZORFR_CLI_EXE --dissector zorfr.lua [--merged] [--keep DIR]
Needs WINEPREFIX with its Wine server up.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PANELS = "2,5,7"
FAULTS = ["5:late:1:700", "2:garbage:1:4", "7:silent:4", "2:echo:1"]
# Each request, in the order the host makes them; read takes them in one run.
GATES = ["05T2", "02P1", "07T1", "02I6", "05P2", "02T2"]
TIMEOUT_MS = 200
ROUNDS, SEED = "12", "3"  # of the poll under random faults
COM_BASES = range(150, 231, 3)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, check, process=None, seconds=60):
    """Waits for check() to be true: the event, not a time (seconds is the bound on a hung run)."""
    end = time.monotonic() + seconds
    while not check():
        if process is not None and process.poll() is not None:
            fail(what + ": the process ended first")
        if time.monotonic() > end:
            fail(what + ": not within %d s" % seconds)
        time.sleep(0.02)


# What the host was given live from the run the fixture holds: (gate, result, value), first tries included.
FIXTURE_READINGS = [("05T2", "ok", None), ("05T2", "ok", 177), ("02P1", "suspect", None),
                    ("07T1", "failed", None), ("02I6", "suspect", None), ("05P2", "ok", 150),
                    ("02T2", "ok", 181)]


def live_args(merged, base):
    args = ["--tap", "merged" if merged else "split", "--tap-com", str(base + 1), "--panels", PANELS,
            "--set", "5:t_discharge=177", "--set", "2:p_suction=34", "--set", "2:amps=85",
            "--set", "2:t_discharge=181", "--set", "5:p_discharge=150"]
    for fault in FAULTS:
        args += ["--fault", fault]
    return args


class Simulator:
    def __init__(self, sim, work, own_args):
        for base in COM_BASES:
            args = [sim, "--pty", "--wine-com", str(base)] + own_args(base) + ["--trace", "--control", "-"]
            self.out = open(os.path.join(work, "sim.out"), "w")
            err_path = os.path.join(work, "sim.err")
            self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=self.out,
                                            stderr=open(err_path, "w"), text=True)
            self.path = os.path.join(work, "sim.out")
            wait_for("the simulator's ready line", lambda: "ready on" in self.text() or
                     self.process.poll() is not None)
            if self.process.poll() is None:
                self.com = base
                return
            if "is taken" not in open(err_path).read():
                fail("the simulator did not come up: " + open(err_path).read())
        fail("no free COM numbers")

    def text(self):
        with open(self.path) as f:
            return f.read()

    def control(self, line):
        before = len(self.text().splitlines())
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        wait_for("the control's answer", lambda: any(l.startswith(("OK", "ERR")) for l in
                                                       self.text().splitlines()[before:]))
        return [l for l in self.text().splitlines()[before:] if l.startswith(("OK", "ERR"))][0]

    def commands(self):
        """(seconds of the day, command) for each command the line brought, in order."""
        got = []
        for line in self.text().splitlines():
            m = re.match(r"(\d+):(\d+):(\d+)\.(\d+) rx (#\S+)", line)
            if m:
                h, mi, s, ms = (int(x) for x in m.groups()[:4])
                got.append(((h * 60 + mi) * 60 + s + ms / 1000.0, m.group(5)))
        return got

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)


def read(cli, com):
    """The host's readings: (gate, result, value) each, a first reading's first tries before it."""
    host = subprocess.run(["wine", cli, "read"] + GATES + ["-p", "COM%d" % com, "-t", str(TIMEOUT_MS), "--json"],
                          capture_output=True, text=True, timeout=120)
    try:
        gates = json.loads(host.stdout)["gates"]
    except (ValueError, KeyError):
        fail("the host's output is no document: " + host.stdout + host.stderr)
    readings = []
    for g in gates:
        readings += [(g["gate"], t["result"], None) for t in g.get("first_tries", [])]
        readings.append((g["gate"], g["result"], g["value"] if g["result"] == "ok" else None))
    # A first try's value is not shown; its verdict is.
    return [(gate, "good" if result in ("ok", "good") else result, value) for gate, result, value in readings]


def replayed(sim, cli, capture, work):
    """The host's readings against the simulator replaying the capture."""
    player = Simulator(sim, work, lambda base: ["--replay", capture])
    try:
        return read(cli, player.com)
    finally:
        player.stop()


# Under random faults each request's faults, as the simulator traced them, against listen's words for it,
# by class. A reply held back past the host's reply timeout looks the same on the wire whether the panel
# thought long (slow) or the line was late, so the two are one class, and the try it missed shows no answer
# of its own; a reply in pieces that ends within the timeout is no fault to the host, so listen names none;
# a reply garbled by the wrong baud may be read as nothing at all, which is a lost one.
KIND_CLASS = {"silent": "lost", "late": "held back", "slow": "held back", "short": "cut",
              "garbage": "junk", "echo": "echo", "wrong-settings": "garbled", "pieces": None}
WORD_CLASS = {"no answer": "lost", "late": "held back", "may be a late reply": "held back",
              "unasked": "held back", "two replies": "held back", "incomplete": "cut", "junk before": "junk",
              "echo": "echo", "bad characters": "garbled", "line errors": "garbled", "wrong terminator": "garbled",
              "bad field": "garbled", "not understood": "garbled", "wrong shape": "garbled"}


def injected(trace):
    """(command, its fault's class or None) for each command the simulator received, in order."""
    commands = []
    for line in trace.splitlines():
        m = re.match(r"\d\d:\d\d:\d\d\.\d{3} (rx (#\S+)|\d\d fault (\S+)(.*))$", line)
        if not m:
            continue
        if m.group(2):
            commands.append([m.group(2), None])
        elif commands:
            kind = "silent" if m.group(3) == "wrong-settings" and " read as 0," in m.group(4) else m.group(3)
            commands[-1][1] = KIND_CLASS[kind]
    return [tuple(c) for c in commands]


def heard_classes(request):
    words = [f["problem"] for f in request["findings"]] + [t["problem"] for t in request["tries"] if "problem" in t]
    classes = {WORD_CLASS.get(w, w) for w in words}
    if "held back" in classes:
        classes.discard("lost")
    return classes


def compare_faults(requests, trace):
    """Problems found comparing listen's fault classes with the simulator's, request by request."""
    line = injected(trace)
    heard = [t for r in requests for t in r["tries"]]
    if [r["command"] for r in requests for _ in r["tries"]] != [c for c, _ in line]:
        return ["under random faults listen's commands are not the line's"]
    problems, by_class, at, unions = [], {}, 0, 0
    for request in requests:
        faults = [k for _, k in line[at:at + len(request["tries"])] if k]
        at += len(request["tries"])
        put, got = set(faults), heard_classes(request)
        for k in put | got:
            counts = by_class.setdefault(k, [0, 0])
            counts[0] += k in put
            counts[1] += k in got
        if len(faults) > 1:
            # A retry's reply queues behind a held-back one and comes out with it, and a reply right after a
            # lost try may be that try's, late: the wire cannot tell these apart, so such a request is held
            # to the union of what was put in it, with lost and held back as one.
            unanswered = {"lost", "held back"}
            union = put | unanswered if put & unanswered else put
            wrong = not got or not got <= union
            unions += 1
        else:
            wrong = put != got
        if wrong:
            problems.append("request %d %s%s: the simulator put %s, listen heard %s" %
                            (request["request"], request["panel"], request["gate"], sorted(put), sorted(got)))
    print("faults by class (requests the simulator put it in, listen heard it in): " +
          ", ".join("%s %d/%d" % (k, p, g) for k, (p, g) in sorted(by_class.items())) +
          " over %d commands; %d requests with more than one faulted try held to their union" %
          (len(heard), unions))
    return problems


def polled(sim, cli, work):
    """A poll under random faults, a late panel among them: listen's verdicts are the host's, one by one, and
    its faults the simulator's."""
    player = Simulator(sim, work, lambda base: ["--tap", "split", "--tap-com", str(base + 1), "--panels", "5,6",
                                                "--fault", "6:late:1:700", "--random-faults", "0.2", "--seed", SEED,
                                                "--random-late", "250-450"])
    try:
        listener = listening(cli, ["--host-side", "COM%d" % (player.com + 1), "--panel-side",
                                   "COM%d" % (player.com + 2)], work, "poll-listen")
        host = subprocess.run(["wine", cli, "poll", "05T2", "06P1", "05I3", "06T1", "-p", "COM%d" % player.com,
                               "-t", str(TIMEOUT_MS), "-c", ROUNDS, "-i", "300", "--json"],
                              capture_output=True, text=True, timeout=120)
        listener.wait(timeout=120)
    finally:
        player.stop()
    trace = player.text()
    host_verdicts = []
    for line in host.stdout.splitlines():
        for g in json.loads(line).get("gates", []):
            host_verdicts += [(g["gate"], t["result"]) for t in g.get("first_tries", [])]
            host_verdicts.append((g["gate"], g["result"]))
    host_verdicts = [(g, "good" if r == "ok" else r) for g, r in host_verdicts]
    heard = heard_documents(work, "poll-listen")
    # The status reply is every I gate's; the host asked for I3.
    listen_verdicts = [(d["panel"] + d["gate"].replace("I1-5", "I3"), d["verdict"]) for d in heard if "request" in d]
    print("poll: %d readings, %d not good, listen the same: %s" %
          (len(host_verdicts), sum(v != "good" for _, v in host_verdicts), host_verdicts == listen_verdicts))
    problems = compare_faults([d for d in heard if "request" in d], trace)
    if host_verdicts != listen_verdicts or not host_verdicts:
        problems.append("under random faults listen's verdicts %s are not the host's %s" %
                        (listen_verdicts, host_verdicts))
    return problems


def same_commands(requests, commands):
    """listen's commands, tries included, against the ones the simulator received: the same, in order, and the
    time between each and the next within a few ms of the simulator's."""
    heard = [(t["sent_ms"] / 1000.0, r["command"]) for r in requests for t in r["tries"]]
    if [c for _, c in heard] != [c for _, c in commands]:
        return ["listen's commands %s are not the line's %s" % ([c for _, c in heard], [c for _, c in commands])]
    worst = max(abs((heard[i + 1][0] - heard[i][0]) - (commands[i + 1][0] - commands[i][0]))
                for i in range(len(heard) - 1))
    print("commands: %d, the same as the line's; intervals within %.1f ms of the simulator's" %
          (len(heard), worst * 1000))
    return ["listen's times between commands differ by %.1f ms" % (worst * 1000)] if worst > 0.015 else []


def listening(cli, taps, work, name, extra=()):
    """listen on the tap's ports, once it says it listens; it ends when the line has been quiet 3 s."""
    listen_err = os.path.join(work, name + ".err")
    with open(os.path.join(work, name + ".out"), "w") as out, open(listen_err, "w") as err:
        listener = subprocess.Popen(["wine", cli, "listen"] + taps + ["--json", "--idle-end", "3000"] +
                                    list(extra), stdout=out, stderr=err)
    wait_for("listen's first line", lambda: "listening on" in open(listen_err).read(), listener)
    return listener


def heard_documents(work, name):
    return [json.loads(l) for l in open(os.path.join(work, name + ".out")) if l.strip()]


def bare(sim, cli, host_exe, work):
    """listen against the bare host, the driver called straight: its requests are the ones the host made,
    one by one (gate, and failed where the driver said so), its commands the line's, and it sent nothing."""
    # A panel silent to one request's every try and to the next one's first: a failed request and a retry.
    player = Simulator(sim, work, lambda base: ["--tap", "split", "--tap-com", str(base + 1), "--panels", "5",
                                                "--fault", "5:silent:5"])
    listener = None
    try:
        listener = listening(cli, ["--host-side", "COM%d" % (player.com + 1), "--panel-side",
                                   "COM%d" % (player.com + 2), "-t", str(TIMEOUT_MS)], work, "bare-listen")
        # The driver opens the name as CreateFileA takes it: COM numbers past 9 only in the device form.
        host = subprocess.run(["wine", host_exe, "\\\\.\\COM%d" % player.com, "5", "1", str(TIMEOUT_MS),
                               "--each"], capture_output=True, text=True, timeout=120)
        asked = [(m.group(1), m.group(2) != "0")
                 for m in re.finditer(r"^(\d\d[A-Z]\d) (-?\d+)$", host.stdout, re.M)]
        if not asked:  # nothing on the line: listen would wait for its first byte
            return ["the bare host made no request: " + host.stdout + host.stderr]
        listener.wait(timeout=120)
        tap = player.control("tap")
        commands = player.commands()
    finally:
        if listener is not None and listener.poll() is None:
            listener.kill()
        player.stop()
    requests = [d for d in heard_documents(work, "bare-listen") if "request" in d]
    problems = [] if tap == "OK tap_sent=0" else ["listen sent bytes to the tap: " + tap]
    problems += same_commands(requests, commands)
    # The driver's I1-I5 are one command, whose reply listen names by all five.
    heard = [(r["panel"] + r["gate"], r["verdict"] == "failed") for r in requests]
    same = len(heard) == len(asked) and all(
        h == a or (h[0].endswith("I1-5") and h[0][:3] == a[0][:3] and h[1] == a[1]) for h, a in zip(heard, asked))
    print("bare host: %d requests, %d failed, %d tries; listen the same: %s" %
          (len(asked), sum(f for _, f in asked), len(commands), same))
    if not same:
        problems.append("listen's requests %s are not the bare host's %s" % (heard, asked))
    return problems


def same_verdicts(a, b):
    return [(g, r) for g, r, _ in a] == [(g, r) for g, r, _ in b] and \
        [v for _, r, v in a if r == "good"] == [v for _, r, v in b if r == "good"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--dissector")
    parser.add_argument("--merged", action="store_true")
    parser.add_argument("--replay-only")
    parser.add_argument("--bare-host")
    parser.add_argument("--keep")
    a = parser.parse_args()
    work = a.keep or tempfile.mkdtemp(prefix="zorfr-listen.")
    os.makedirs(work, exist_ok=True)
    if a.bare_host:
        problems = bare(a.sim, a.cli, a.bare_host, work)
        for problem in problems:
            print("FAIL: " + problem)
        if problems:
            fail("(the run's files are in %s)" % work)
        if not a.keep:
            shutil.rmtree(work)
        print("PASS")
        return
    if a.replay_only:
        expected = [(g, "good" if r == "ok" else r, v if r == "ok" else None) for g, r, v in FIXTURE_READINGS]
        got = replayed(a.sim, a.cli, a.replay_only, work)
        print("live:     " + " ".join("%s %s %s" % r for r in expected))
        print("replayed: " + " ".join("%s %s %s" % r for r in got))
        if not same_verdicts(got, expected):
            fail("the replayed capture gives other readings (the run's files are in %s)" % work)
        if not a.keep:
            shutil.rmtree(work)
        print("PASS")
        return
    sim = Simulator(a.sim, work, lambda base: live_args(a.merged, base))
    listener = None
    try:
        capture = os.path.join(work, "heard.pcapng")
        if a.merged:
            taps = ["-p", "COM%d" % (sim.com + 1)]
        else:
            taps = ["--host-side", "COM%d" % (sim.com + 1), "--panel-side", "COM%d" % (sim.com + 2)]
        listen_err = os.path.join(work, "listen.err")
        with open(os.path.join(work, "listen.out"), "w") as out, open(listen_err, "w") as err:
            listener = subprocess.Popen(["wine", a.cli, "listen"] + taps +
                                        ["--json", "-t", str(TIMEOUT_MS), "--idle-end", "3000",
                                         "--capture", capture], stdout=out, stderr=err)
        wait_for("listen's first line", lambda: "listening on" in open(listen_err).read(), listener)
        host_readings = read(a.cli, sim.com)
        listener.wait(timeout=120)
        listened = [json.loads(l) for l in open(os.path.join(work, "listen.out")) if l.strip()]
        tap = sim.control("tap")
        commands = sim.commands()
    finally:
        if listener is not None and listener.poll() is None:
            listener.kill()
        sim.stop()

    problems = []
    if tap != "OK tap_sent=0":
        problems.append("listen sent bytes to the tap: " + tap)
    requests = [d for d in listened if "request" in d]
    summary = [d for d in listened if d.get("summary")]
    problems += same_commands(requests, commands)
    host_verdicts = [(g, r) for g, r, _ in host_readings]
    listen_verdicts = [(r["panel"] + r["gate"], r["verdict"]) for r in requests]
    print("host:   " + " ".join("%s %s" % v for v in host_verdicts))
    print("listen: " + " ".join("%s %s" % v for v in listen_verdicts))
    if host_verdicts != listen_verdicts:
        problems.append("the verdicts differ")
    named = set(summary[0]["problems"]) if summary else set()
    for wanted in ["no answer", "junk before", "echo", "late"]:
        if wanted not in named:
            problems.append("the summary does not name %r: %s" % (wanted, sorted(named)))
    if not summary or summary[0]["most_tries"] != 4 or abs(summary[0]["timeout_ms"] - TIMEOUT_MS) > 30:
        problems.append("the host's evident timeout and tries: %s" % summary)

    dissected = subprocess.run(["tshark", "-2", "-X", "lua_script:" + a.dissector, "-r", capture, "-V"],
                               capture_output=True, text=True, timeout=60)
    text = dissected.stdout
    for wanted in ["Panel: 05", "Gate: T2", "Value: 177", "Gate: P1", "Value: 150",
                   "Expert Info (Warning/Sequence): no reply", "Expert Info (Warning/Malformed): junk"]:
        if wanted not in text:
            problems.append("tshark does not show %r" % wanted)
    if dissected.returncode != 0 or "Lua: Error" in dissected.stderr + text:
        problems.append("tshark failed: " + dissected.stderr[-500:])

    if not a.merged:
        problems += polled(a.sim, a.cli, work)
    again = replayed(a.sim, a.cli, capture, work)
    print("replayed: " + " ".join("%s %s %s" % r for r in again))
    if not same_verdicts(again, host_readings):
        problems.append("the replayed capture gives the host other readings than the live run")

    for problem in problems:
        print("FAIL: " + problem)
    if problems:
        print("(the run's files are in %s)" % work)
        sys.exit(1)
    if not a.keep:
        shutil.rmtree(work)
    print("PASS")


if __name__ == "__main__":
    main()
