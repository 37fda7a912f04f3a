#!/usr/bin/python3
"""zorfr-cli's readings held against what the simulator really sent.

For each seed a simulator plays three panels whose every field holds a value no other field shows, draws
random faults of every kind (late ones past the driver's four tries among them, and past the late horizon,
up to 5 s by default; one panel babbles for its first commands; one is slow, so that a late reply can land
ahead of its own) and traces every command it got, every fault it applied and every reply and byte of noise
it sent. The tool's runs follow each other at once on the one line, so that one run's late replies land in
the next's. zorfr-cli, through the real driver, reads them in a sequence of runs (polls, reads, set-point
blocks, a panel that is not there) with --json. Then:

  wrong good   a reading shown good whose value is not the panel's: must be none, but for one whose own
               reply a fault took away, with another's late reply landing about when the panel answers
               (nothing on the line tells them apart): those are counted and printed apart;
  false alarm  a reading flagged (suspect or failed) although every command of it was answered cleanly
               and no earlier reply was still on its way: counted and printed.

The simulator's trace and zorfr-cli's documents are lined up command by command: the line carries every
command as it was sent, so the n-th command the tool reports is the n-th the simulator received.

  truth_test.py --sim ZORFR_SIM --cli ZORFR_CLI_EXE [--seeds 1,2] [--readings 300] [--rate 0.2]
                [--late MIN-MAX] [--timeout-ms 200] [--jobs N] [--work DIR]
Needs WINEPREFIX with its Wine server up. Exit status 0 when no wrong value was shown good and every part
ran; 1 otherwise. With --work the simulators' traces stay there (sim-SEED.trace); otherwise in a folder
of its own, removed at the end.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_start import start_simulator  # noqa: E402

PLAYED = [2, 5, 7]
ABSENT = 4
BABBLE = "5:babble:12:40"  # panel 05 sends noise, 40 bytes a second, until 12 of its commands have passed
SLOW = "7:150"  # panel 07 thinks 150 ms before each reply: within the reply timeout, behind a late reply
COM_NUMBERS = range(20, 240)  # 240-250 are kept for tests that need a number nobody else takes
# What each gate's command is, after '#' and the panel's digits.
COMMANDS = {"I1": "I", "I2": "I", "I3": "I", "I4": "I", "I5": "I", "I6": "A",
            "P1": "PS", "P2": "PD", "P3": "PO", "P4": "PF",
            "T1": "TS", "T2": "TD", "T3": "TO", "T4": "TP",
            "A1": "DA1", "A2": "DA2", "A3": "DA3", "A4": "DA4", "S1": "DS"}
SINGLE_GATES = [g for g in COMMANDS if g != "S1"]
LETTERS = {  # per panel: slide valve mode, compressor state, compressor mode, alarm state, as the sim sets
    2: ("R", "D", "M", "C"), 5: ("A", "R", "O", "A"), 7: ("M", "O", "A", "N")}
LETTER_VALUES = [{"M": 0, "A": 1, "R": 2}, {"O": 0, "R": 1, "D": 2}, {"O": 0, "M": 1, "A": 2, "R": 3},
                 {"N": 0, "A": 1, "C": 2}]
# Masks of annunciator pages 1-3 (a bit per position that is not active), none all clear, none repeated.
PAGE_MASKS = [5, 6, 9, 10, 12, 17, 18, 20, 24]


def page_pattern(mask, positions=6):
    return "".join("-" if mask >> k & 1 else "*" for k in range(positions))


def panel_values(panel):
    """Every field of the panel: (sim field, value) and the gate values the driver gives."""
    i = PLAYED.index(panel)
    letters = LETTERS[panel]
    sets, truth = [], {}
    numbers = ["p_suction", "p_discharge", "p_oil", "p_filter", "t_discharge", "t_oil", "t_separator", "amps"]
    gates = ["P1", "P2", "P3", "P4", "T2", "T3", "T4", "I6"]
    for k, (field, gate) in enumerate(zip(numbers, gates)):
        value = 101 + 17 * i + k
        sets.append((field, value))
        truth[gate] = value
    sets.append(("t_suction", -(201 + i)))
    truth["T1"] = -(201 + i)
    sets.append(("slide", 81 + i))
    truth["I1"] = 81 + i
    for k, (field, letter) in enumerate(zip(["slide_mode", "state", "mode", "alarm"], letters)):
        sets.append((field, letter))
        truth["I" + str(k + 2)] = LETTER_VALUES[k][letter]
    for page in range(3):
        mask = PAGE_MASKS[3 * i + page]
        sets.append(("ann" + str(page + 1), page_pattern(mask)))
        truth["A" + str(page + 1)] = mask
    sets.append(("ann4", page_pattern(i, 2) + "----"))
    truth["A4"] = i
    setpoints = [111 + 17 * i + k for k in range(8)] + [91 + i]
    setpoints[3] += 1000  # four columns wide
    setpoints[4] += 1000
    for k, value in enumerate(setpoints):
        sets.append(("sp" + str(k + 1), value))
    truth["S1"] = setpoints
    return sets, truth


class Simulator:
    def __init__(self, sim, seed, rate, late, work):
        self.trace_path = os.path.join(work, "sim-%d.trace" % seed)
        args = [sim, "--pty", "--panels", ",".join(map(str, PLAYED)), "--random-faults", str(rate),
                "--random-late", late, "--seed", str(seed), "--trace", "--fault", BABBLE,
                "--response-delay", SLOW]
        for panel in PLAYED:
            for field, value in panel_values(panel)[0]:
                args += ["--set", "%d:%s=%s" % (panel, field, value)]
        self.process = None
        for n in COM_NUMBERS:
            pid_file = os.path.join(work, "sim-%d.pid" % seed)
            with open(self.trace_path, "w") as out:
                process = start_simulator(args + ["--wine-com", str(n), "--pid-file", pid_file], pid_file,
                                          os.path.join(work, "sim-%d.err" % seed), stdout=out)
            if process:
                self.process, self.com = process, "COM%d" % n
                return
        raise RuntimeError("no free COM number")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)


def parse_trace(path):
    """The simulator's commands in order: bytes, fault (or None), whether a reply went out for it, how many
    replies had gone out before it came, and whether noise went out since the command before it."""
    commands, replies, noise = [], 0, False
    for line in open(path, errors="replace"):
        parts = line.rstrip("\n").split(" ", 2)
        if len(parts) < 3 or not re.match(r"\d\d:\d\d:\d\d\.\d{3}$", parts[0]):
            continue
        if parts[1] == "rx":
            commands.append({"bytes": parts[2], "fault": None, "reply": True, "replies_before": replies,
                             "noise_before": noise})
            noise = False
        elif parts[1] == "tx":
            replies += 1
        elif re.match(r"\d\d$", parts[1]):
            note = parts[2]
            if note.startswith("babble "):
                noise = True
                continue
            if not commands:
                continue
            if note.startswith("fault "):
                commands[-1]["fault"] = note[6:]
            # A reply misread to nothing never goes out.
            if note in ("not played", "fault silent") or re.search(r"bytes read as 0,", note):
                commands[-1]["reply"] = False
    return commands, noise


class Run:
    def __init__(self, cli, sim_com, timeout_ms, work):
        self.cli, self.com, self.timeout_ms, self.work = cli, sim_com, timeout_ms, work
        self.readings = []  # in the order their commands went out
        self.processes = 0

    def tool(self, *args):
        self.processes += 1
        env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        done = subprocess.run(["wine", self.cli, "-p", self.com, "-t", str(self.timeout_ms), "--json"]
                              + list(args), capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL,
                              timeout=600)
        documents = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
        if not documents:
            raise RuntimeError("no JSON from %s: %s %s" % (args, done.stdout, done.stderr))
        return documents

    def add(self, gate, document):
        self.readings.append({"gate": gate, "doc": document})

    def poll(self, gates, rounds):
        for doc in self.tool("poll", *gates, "-c", str(rounds), "-i", "0"):
            for reading in doc["gates"]:
                self.add(reading["gate"], reading)

    def read(self, gates):
        for reading in self.tool("read", *gates)[0]["gates"]:
            self.add(reading["gate"], reading)

    def setpoints(self, panel):
        self.add("%02dS1" % panel, self.tool("setpoints", str(panel))[0])


def commands_sent(document):
    attempts = list(document.get("attempts", []))
    for earlier in document.get("first_tries", []):
        attempts += earlier.get("attempts", [])
    return sum(1 for a in attempts if a["outcome"] not in ("withheld", "not sent"))


def shown_wrong(doc, kind, truth):
    """Whether a reading shown good holds a value that is not the panel's. A set point block is shown field by
    field, each with its own verdict: a field marked good must hold the panel's value."""
    if kind != "S1":
        return doc.get("value") != truth
    fields = doc.get("setpoints") or []
    if truth is None or len(fields) != len(truth):
        return True
    return any(f.get("result") == "ok" and f.get("value") != t for f, t in zip(fields, truth))


# Faults after which a command's own reply is not whole and well-formed in its read, whatever its time.
OWN_SPOILT = ("silent", "short", "wrong-settings")


def soonest_answers(readings):
    """Per panel, the soonest a reading shown good was answered on its first attempt: its answer time."""
    soonest = {}
    for reading in readings:
        doc = reading["doc"]
        if doc.get("result") == "ok" and doc.get("answered_on") == 1 and doc.get("reply_ms") is not None:
            panel = int(reading["gate"][:2])
            soonest[panel] = min(soonest.get(panel, doc["reply_ms"]), doc["reply_ms"])
    return soonest


def lost_own_reply(doc, mine, panel, soonest_ms):
    """Whether a wrong value shown good is the hole nothing on the line can show: the command answered had
    its own reply lost to a fault, and another's late reply landed in its place at about the time the panel
    answers (within twice its soonest and 20 ms)."""
    answered, reply_ms = doc.get("answered_on"), doc.get("reply_ms")
    if not answered or reply_ms is None or soonest_ms is None:
        return False
    first = sum(1 for t in doc.get("first_tries", []) for a in t.get("attempts", [])
                if a["outcome"] not in ("withheld", "not sent"))
    index = first + answered - 1
    if index >= len(mine):
        return False
    return own_reply_lost(mine[index], panel, doc.get("timeout_ms", 0)) and \
        reply_ms <= 2 * soonest_ms + 20


def own_reply_lost(command, panel, timeout_ms):
    """Whether the command's own reply was not whole in its read: spoilt, or held back past the timeout."""
    fault = command["fault"] or ""
    if not command["reply"] or any(kind in fault for kind in OWN_SPOILT):
        return True
    held = re.match(r"(late|slow|pieces) (\d+)$", fault)
    if not held:
        return False
    delay = int(held.group(2)) * (2 if held.group(1) == "pieces" else 1)
    return delay + (int(SLOW.split(":")[1]) if panel == int(SLOW.split(":")[0]) else 0) > timeout_ms


def judge(run, trace, truths):
    """Lines each reading up with its commands and counts what it was worth."""
    figures = {"readings": 0, "shown good": 0, "blocks shown good": 0, "wrong good": 0, "own reply lost": 0,
               "clean": 0, "false alarms": 0, "faulted": 0, "flagged": 0, "read again": 0}
    commands, noise_at_end = trace
    wrong, holes, alarms = [], [], []
    soonest = soonest_answers(run.readings)
    at = 0
    for reading in run.readings:
        gate, doc = reading["gate"], reading["doc"]
        panel, kind = int(gate[:2]), gate[2:]
        n = commands_sent(doc)
        mine = commands[at:at + n]
        want = "#%02d%s" % (panel, COMMANDS[kind])
        if len(mine) < n or any(c["bytes"] != want for c in mine):
            raise RuntimeError("reading %d (%s) does not line up with the simulator's commands %s" %
                               (figures["readings"], gate, [c["bytes"] for c in mine]))
        # Replies that had to go out before this reading's first command did, and those that had.
        owed_before = sum(1 for c in commands[:at] if c["reply"])
        pending = mine and mine[0]["replies_before"] < owed_before
        # Noise from before its first command to before the next reading's.
        following = commands[at + n] if at + n < len(commands) else {"noise_before": noise_at_end}
        noisy = any(c["noise_before"] for c in mine) or following["noise_before"]
        at += n
        figures["readings"] += 1
        figures["read again"] += bool(doc.get("first_tries"))
        result = doc.get("result")
        good = result == "ok"
        truth = truths.get(panel, {}).get(kind)
        value = doc.get("setpoints") if kind == "S1" else doc.get("value")
        clean = (panel in truths and not pending and not noisy and n > 0 and
                 all(c["fault"] is None for c in mine))
        faulted = any(c["fault"] is not None for c in mine)
        figures["faulted"] += faulted
        figures["clean"] += clean
        figures["shown good"] += good
        figures["blocks shown good"] += good and kind == "S1"
        if good and shown_wrong(doc, kind, truth) and lost_own_reply(doc, mine, panel, soonest.get(panel)):
            figures["own reply lost"] += 1
            holes.append((gate, value, truth, [c["fault"] for c in mine], doc))
        elif good and shown_wrong(doc, kind, truth):
            figures["wrong good"] += 1
            wrong.append((gate, value, truth, [c["fault"] for c in mine], doc))
        if not good:
            figures["flagged"] += 1
            if clean:
                figures["false alarms"] += 1
                alarms.append((gate, doc.get("reason"), doc))
    if at != len(commands):
        raise RuntimeError("%d commands the simulator got are no reading's" % (len(commands) - at))
    return figures, wrong, holes, alarms


def alarm_kind(reason):
    """A false alarm's reason without its numbers and what follows its first colon: its kind."""
    return re.sub(r"\d+(\.\d+)?", "N", (reason or "no reason").split(":")[0])


def plan(rng, run, readings):
    """A sequence of runs of the tool, until about `readings` readings are done."""
    played_gates = ["%02d%s" % (p, g) for p in PLAYED for g in SINGLE_GATES]
    absent = ["%02d%s" % (ABSENT, g) for g in ("T2", "I1")]
    # Every seed holds a set point block, whose fields are judged one by one.
    run.setpoints(rng.choice(PLAYED))
    while len(run.readings) < readings:
        step = rng.random()
        if step < 0.45:
            gates = rng.sample(played_gates, 8) + [rng.choice(absent)]
            rng.shuffle(gates)
            run.poll(gates, rng.randint(3, 8))
        elif step < 0.85:
            gates = rng.sample(played_gates, rng.randint(2, 4))
            if rng.random() < 0.2:
                gates.insert(rng.randint(0, len(gates)), rng.choice(absent))
            run.read(gates)
        else:
            run.setpoints(rng.choice(PLAYED))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--seeds", default="1,2")
    parser.add_argument("--readings", type=int, default=300, help="per seed")
    parser.add_argument("--rate", type=float, default=0.2)
    parser.add_argument("--late", default="100-5000", help="a random late fault's lateness, MIN-MAX ms")
    parser.add_argument("--timeout-ms", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=1, help="seeds run side by side, each on its own line")
    parser.add_argument("--work")
    args = parser.parse_args()
    if not os.environ.get("WINEPREFIX"):
        sys.exit("truth_test.py needs WINEPREFIX")
    work = args.work or tempfile.mkdtemp(prefix="zorfr-truth.")
    os.makedirs(work, exist_ok=True)
    try:
        failed = judge_seeds(args, work)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


def judge_seeds(args, work):
    """Runs and judges every seed; true when one failed."""
    truths = {p: panel_values(p)[1] for p in PLAYED}
    started = time.monotonic()

    def one_seed(seed):
        sim = Simulator(args.sim, seed, args.rate, args.late, work)
        run = Run(args.cli, sim.com, args.timeout_ms, work)
        try:
            plan(random.Random(seed), run, args.readings)
        finally:
            sim.stop()
        figures, wrong, holes, alarms = judge(run, parse_trace(sim.trace_path), truths)
        figures["runs"] = run.processes
        return seed, figures, wrong, holes, alarms

    seeds = [int(s) for s in args.seeds.split(",")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(one_seed, seeds))
    totals = {}
    failed = False
    for seed, figures, wrong, holes, alarms in results:
        print("seed %d: %s" % (seed, ", ".join("%s %d" % kv for kv in figures.items())))
        for gate, value, truth, faults, doc in wrong:
            failed = True
            print("  WRONG GOOD %s: shown %s, the panel's is %s (faults %s)\n    %s" %
                  (gate, value, truth, faults, json.dumps(doc)[:600]))
        for gate, value, truth, faults, doc in holes:
            print("  wrong good where nothing can tell, %s: shown %s, the panel's is %s, its own reply lost "
                  "(faults %s)\n    %s" % (gate, value, truth, faults, json.dumps(doc)[:600]))
        for gate, reason, doc in alarms:
            print("  false alarm %s: %s" % (gate, reason))
        for key, value in figures.items():
            totals[key] = totals.get(key, 0) + value
    if not all(totals.get(k) for k in ("shown good", "blocks shown good", "faulted", "clean")):
        print("FAIL: nothing to judge: %s" % totals)
        failed = True
    kinds = {}
    for _, _, _, _, alarms in results:
        for _, reason, _ in alarms:
            kind = alarm_kind(reason)
            kinds[kind] = kinds.get(kind, 0) + 1
    for kind, count in sorted(kinds.items(), key=lambda kv: -kv[1]):
        print("false alarms, %d: %s" % (count, kind))
    rate = 100.0 * totals["false alarms"] / max(totals["clean"], 1)
    print("all seeds: %d readings in %d runs of zorfr-cli, %d shown good, %d of them wrong (and %d where its "
          "own reply was lost, which nothing on the line can tell); %d faulted; %d false alarms of %d clean "
          "readings (%.2f %%); %.0f s" %
          (totals["readings"], totals["runs"], totals["shown good"], totals["wrong good"],
           totals["own reply lost"], totals["faulted"], totals["false alarms"], totals["clean"], rate,
           time.monotonic() - started))
    return failed


if __name__ == "__main__":
    main()
