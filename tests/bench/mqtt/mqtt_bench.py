#!/usr/bin/python3
"""The MQTT figures of make bench (run by mqtt_bench.sh inside a line whose simulator plays PANELS): readings
made and published per second, and the delay from a reading (its JSON's time) to its message at a paho
subscriber, over SECONDS of back-to-back rounds.
    mqtt_bench.py RUN GATEWAY_EXE PANELS SECONDS
"""
import datetime
import logging
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import paho.mqtt.client as mqtt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from modbus_checks import free_port, gateway_rounds, stop_gateway  # noqa: E402
from mqtt_broker import Broker  # noqa: E402

logging.getLogger("pymodbus").setLevel(logging.CRITICAL)  # its retries while the gateway starts
RUN, GATEWAY, PANELS, SECONDS = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
GATES = "I1,I3,I5,I6,P1,P2,P3,T1,T2,T3,A1"
work = tempfile.mkdtemp(prefix="zorfr-mqtt-bench.")
broker = Broker(work, free_port())
broker.start()
modbus_port = free_port()

arrivals = []  # (arrival ms, reading ms, verdict)
lock = threading.Lock()


def keep(client, userdata, message):
    now = time.time() * 1000
    if message.topic.count("/") != 2 or message.topic.endswith("/state") or message.retain:
        return
    body = json.loads(message.payload)
    if body.get("time"):
        read = datetime.datetime.fromisoformat(body["time"].replace("Z", "+00:00")).timestamp() * 1000
        with lock:
            arrivals.append((now, read, body["verdict"]))


def rounds():
    return gateway_rounds(modbus_port)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))] if values else float("nan")


subscriber = mqtt.Client()
subscriber.on_connect = lambda c, u, f, rc: c.subscribe("zorfr/+/+", qos=1)
subscriber.on_message = keep
subscriber.connect("127.0.0.1", broker.port)
subscriber.loop_start()

pid = os.path.join(os.path.dirname(os.environ["ZORFR_LINE1_A"]), "sim.pid")
while not (os.path.exists(pid) and os.path.getsize(pid) > 0):
    time.sleep(0.05)
gateway = subprocess.Popen(
    [RUN, GATEWAY, "-p", os.environ["ZORFR_LINE1_COM"], "-t", "100", "--panels", PANELS, "--gates", GATES,
     "--period", "0", "--listen", f"127.0.0.1:{modbus_port}", "-q", "--mqtt", f"127.0.0.1:{broker.port}",
     "--mqtt-client-id", "zorfr-bench"],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "gateway.err"), "w"))
try:
    while rounds() < 2:  # started, connected, one whole round published
        if gateway.poll() is not None:
            sys.exit("the gateway ended: " + open(os.path.join(work, "gateway.err")).read()[-800:])
        time.sleep(0.1)
    with lock:
        arrivals.clear()
    first, start = rounds(), time.time()
    time.sleep(SECONDS)  # the measurement itself: a bench, not a test
    last, end = rounds(), time.time()
    with lock:
        window = [a for a in arrivals if a[0] <= end * 1000]
    low, high = PANELS.split("-")  # a range, as mqtt_bench.sh gives it
    gates = len(GATES.split(",")) * (int(high) - int(low) + 1)
    made = (last - first) * gates / (end - start)
    published = len(window) / (end - start)
    delays = [a[0] - a[1] for a in window if a[2] == "good"]
    print(f"mqtt, {gates} gates, rounds back to back for {end - start:.0f} s: {made:.1f} readings/s made, "
          f"{published:.1f} published/s ({published / made * 100 if made else 0:.0f} %: on change; a steady "
          f"value waits for --mqtt-every)")
    print(f"mqtt delay reading -> subscriber over {len(delays)} messages: p50 {percentile(delays, 50):.1f} ms, "
          f"p99 {percentile(delays, 99):.1f} ms")
finally:
    stop_gateway(gateway)
    subscriber.loop_stop()
    broker.stop()
    shutil.rmtree(work, True)
