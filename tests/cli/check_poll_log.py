#!/usr/bin/env python3
"""Checks a poll's CSV log and SVG trend against each other and against the period.

The log: one row per round, its start time (ISO 8601 with milliseconds and offset), then each gate's value
and status. The trend: one chart per quantity or state, whose polylines have (seconds since the first
round, value) as their points. Every row's good value must be a point of its gate's line at the row's
time, every other row a mark on its gate's chart; the start times must keep to the period.

Timing is judged so that a loaded machine does not fail it while a tool that drifts does: the median
spacing must be within the tolerance, the whole run must not drift from its absolute schedule, and no more
than a tenth of the spacings may stray beyond the tolerance (a stray one is printed). Rounds the tool
reported as overrun account for the periods they skipped (one overrun may skip several: a round that
waited for a late reply).
"""
import argparse
import csv
import statistics
import sys
import xml.etree.ElementTree as ET
from datetime import datetime

SVG = "{http://www.w3.org/2000/svg}"
TIME_SLACK_S = 0.010  # the log's wall clock against the trend's monotonic one, both read at a round's start

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def read_log(path, gates):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header = ["time"] + [c for g in gates for c in (g, g + " status")]
    # A quantity's column names its unit after its gate: "05T2 (deg)".
    if [c.split(" (")[0] for c in rows[0]] != header:
        fail(f"header {rows[0]}, want {header}")
    times = [datetime.fromisoformat(row[0]) for row in rows[1:]]
    for row in rows[1:]:
        if row[0][-6] not in "+-" or len(row[0].split(".")[1]) != 3 + 6:
            fail(f"time {row[0]} is not local time with milliseconds and its offset")
    return times, rows[1:]


def check_timing(times, period_ms, tolerance_ms, overruns, reported_skipped):
    starts = [(t - times[0]).total_seconds() * 1000 for t in times]
    spacings = [b - a for a, b in zip(starts, starts[1:])]
    # Each start's period on the absolute schedule, and how far off it the round began.
    slots = [round(s / period_ms) for s in starts]
    offsets = [s - k * period_ms for s, k in zip(starts, slots)]
    skipped = sum(b - a - 1 for a, b in zip(slots, slots[1:]))
    median = statistics.median(spacings)
    print(f"spacing of {len(spacings)} rounds: median {median:.0f} ms, min {min(spacings):.0f}, "
          f"max {max(spacings):.0f}; start against the schedule: {min(offsets):+.0f} to {max(offsets):+.0f} ms; "
          f"periods skipped {skipped}, overruns reported {overruns}")
    if abs(median - period_ms) > tolerance_ms:
        fail(f"median spacing {median:.0f} ms, want {period_ms} +- {tolerance_ms}")
    if abs(offsets[-1]) > tolerance_ms:
        fail(f"the last round started {offsets[-1]:+.0f} ms off its schedule: the rounds drift")
    if skipped != reported_skipped or (skipped > 0) != (overruns > 0):
        fail(f"{skipped} periods skipped, but the tool reported {overruns} overruns passing over "
             f"{reported_skipped} due times")
    stray = [(k + 2, s) for k, s in enumerate(spacings)
             if abs(s - period_ms * (slots[k + 1] - slots[k])) > tolerance_ms]
    for number, spacing in stray:
        print(f"  round {number} started {spacing:.0f} ms after the one before")
    if len(stray) > len(spacings) // 10:
        fail(f"{len(stray)} of {len(spacings)} spacings beyond {period_ms} +- {tolerance_ms} ms")


def points_of(line):
    points = []
    for pair in line.get("points").split():
        x, y = pair.split(",")
        point = (float(x), float(y))
        if not points or points[-1] != point:
            points.append(point)
    return points


def value_at(lines, seconds):
    """The value a gate's lines give at a time: the point there (for a step line, the last one there)."""
    for line in lines:
        at = [y for x, y in points_of(line) if abs(x - seconds) <= TIME_SLACK_S]
        if at:
            return at[-1]
    return None


def check_trend(path, gates, times, rows):
    root = ET.parse(path).getroot()
    charts = {g.get("data-gate"): g for g in root.iter(SVG + "g") if g.get("class") == "chart"}
    for index, gate in enumerate(gates):
        chart = charts.get(gate)
        if chart is None:
            fail(f"no chart of {gate}")
            continue
        lines = [p for p in chart.iter(SVG + "polyline") if p.get("class", "").startswith("line")]
        marks = {m.find(SVG + "title").text for m in chart.iter(SVG + "rect")
                 if m.get("class") in ("failed", "suspect", "unread")}
        drawn = sum(len(points_of(line)) for line in lines)
        good = 0
        for number, (time, row) in enumerate(zip(times, rows), start=1):
            seconds = (time - times[0]).total_seconds()
            value, status = row[1 + 2 * index], row[2 + 2 * index]
            if status == "ok":
                good += 1
                got = value_at(lines, seconds)
                if got != float(value):
                    fail(f"{gate} round {number} at {seconds:.3f} s: the line has {got}, the log {value}")
            elif f"round {number}: {status}" not in marks:
                fail(f"{gate} round {number} is {status} in the log but not marked in the trend")
        print(f"{gate}: {good} good rounds on {len(lines)} line(s) of {drawn} points, {len(marks)} marked")
    return charts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("csv")
    parser.add_argument("svg")
    parser.add_argument("--period", type=int, required=True)
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--overruns", type=int, default=0)
    parser.add_argument("--skipped", type=int, default=0, help="due times the tool reported passed over")
    parser.add_argument("--tolerance", type=int, default=50)
    parser.add_argument("--gates", nargs="+", required=True)
    args = parser.parse_args()
    times, rows = read_log(args.csv, args.gates)
    if len(rows) != args.rounds:
        fail(f"{len(rows)} rows, want {args.rounds}")
    check_timing(times, args.period, args.tolerance, args.overruns, args.skipped)
    check_trend(args.svg, args.gates, times, rows)
    moved = {row[1] for row in rows if row[2] == "ok"}
    if len(moved) < 3:
        fail(f"{args.gates[0]} hardly moved: {sorted(moved)}")
    if not any(row[2 + 2 * k] != "ok" for row in rows for k in range(len(args.gates))):
        fail("no round failed: the trend's marks went untested")
    print("ok: the log keeps the period and the trend matches it" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
