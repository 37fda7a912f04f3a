#!/usr/bin/python3
"""zorfr-gateway publishing to Debian's mosquitto broker, through the real driver against the simulator,
read by clients nobody here wrote: mosquitto_sub and python3-paho-mqtt. Run by with_line.sh: line 1 is the
panels' line (the simulator plays panel 2), line 2 the simulator's control line. Panel 7 is served but
played by nobody. The broker is killed and started again on its port; at the end the gateway is killed.
    mqtt_broker.py WINE_RUN GATEWAY_EXE
"""
import atexit
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

import paho.mqtt.client as mqtt
from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from modbus_checks import Checks, Control, free_port, gateway_rounds  # noqa: E402
from mqtt_broker import Broker  # noqa: E402

RUN, GATEWAY = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="zorfr-gateway-mqtt.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
check = checks
wait_for = checks.wait_for


class Subscriber:
    """A paho client keeping every message it gets, with its retain flag."""

    def __init__(self, port, topic):
        self.messages = []
        self.lock = threading.Lock()
        self.client = mqtt.Client(clean_session=True)
        self.client.on_connect = lambda c, u, f, rc: c.subscribe(topic, qos=1)
        self.client.on_message = self._keep
        self.client.connect("127.0.0.1", port)
        self.client.loop_start()

    def _keep(self, client, userdata, message):
        with self.lock:
            self.messages.append((message.topic, message.payload.decode(), message.retain))

    def all(self):
        with self.lock:
            return list(self.messages)

    def latest(self, topic):
        for t, payload, _ in reversed(self.all()):
            if t == topic:
                return payload
        return None

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def mosquitto_sub(*args):
    """mosquitto_sub -v, as a subscriber that comes late: {topic: payload} of what it got."""
    out = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(BROKER_PORT), "-v", "-W", "20", *args],
                         capture_output=True, text=True, timeout=30).stdout
    return dict(line.split(" ", 1) for line in out.splitlines() if " " in line)


def rounds():
    return gateway_rounds(MODBUS_PORT)


def events():
    with open(log_path) as f:
        return [json.loads(line) for line in f if line.strip()]


def logged(text):
    return any(text in e.get("text", e.get("message", "")) or text in json.dumps(e) for e in events())


BROKER_PORT = free_port()
MODBUS_PORT = free_port()
broker = Broker(WORK, BROKER_PORT)
broker.start()
atexit.register(broker.stop)

sim_pid = os.path.join(os.path.dirname(os.environ["ZORFR_LINE1_A"]), "sim.pid")
wait_for(lambda: os.path.exists(sim_pid) and os.path.getsize(sim_pid) > 0, "the simulator's pid file", 200)
control = Control(os.environ["ZORFR_LINE2_A"])
control("ping")

err_path = os.path.join(WORK, "gateway.err")
log_path = os.path.join(WORK, "events.jsonl")


def start_gateway():
    return subprocess.Popen(
        [RUN, GATEWAY, "-p", os.environ["ZORFR_LINE1_COM"], "-t", "100", "--panels", "2,7", "--period", "100",
         "--allow-writes", "2", "--listen", f"127.0.0.1:{MODBUS_PORT}", "--log", log_path,
         "--mqtt", f"127.0.0.1:{BROKER_PORT}", "--mqtt-client-id", "zorfr-test",
         # Under a loaded Wine the killed gateway's socket can outlive it; with a short keepalive the broker
         # still gives up on it (1.5 keepalives) and sends the will well within the wait below.
         "--mqtt-keepalive", "5"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err_path, "a"))


gateway = start_gateway()
watcher = Subscriber(BROKER_PORT, "#")
try:
    checks.step = "values as the simulator holds them (mosquitto_sub)"
    wait_for(lambda: watcher.latest("zorfr/02/S1/value") and '"failed"' in (watcher.latest("zorfr/07/I1") or ""),
             "panel 2's set points and panel 7's first gate failed", 600)
    values = mosquitto_sub("-t", "zorfr/02/+/value", "-C", "19")
    expected = {"I1": "75", "I2": "1", "I3": "0", "I4": "3", "I5": "1", "I6": "85", "P1": "34", "T1": "-15",
                "A1": str(0b111010)}
    for gate, value in expected.items():
        check(values.get(f"zorfr/02/{gate}/value") == value, f"{gate}: {values.get(f'zorfr/02/{gate}/value')}")
    setpoints = values.get("zorfr/02/S1/value", "").split(",")
    check(len(setpoints) == 9 and setpoints[0] == "120" and setpoints[8] == "-5", f"S1: {setpoints}")
    t1 = json.loads(mosquitto_sub("-t", "zorfr/02/T1", "-C", "1").get("zorfr/02/T1", "{}"))
    check(t1.get("verdict") == "good" and t1.get("value") == -15 and t1.get("unit") == "°F"
          and t1.get("time", "").endswith("Z"), f"02T1's JSON: {t1}")
    absent = json.loads(watcher.latest("zorfr/07/I1") or "{}")
    check(absent.get("verdict") == "failed" and absent.get("value") is None and "answer" in absent.get("reason", ""),
          f"panel 7 (nobody plays it): {absent}")
    check(watcher.latest("zorfr/07/I1/value") is None, "a bare value for panel 7, which never answered")
    check(watcher.latest("zorfr/status") == "online", f"availability {watcher.latest('zorfr/status')}")

    checks.step = "a faulted gate's verdict changes within a round"
    before = len(watcher.all())
    first = rounds()
    control("fault 2 silent always")
    changed = wait_for(lambda: json.loads(watcher.latest("zorfr/02/T1")).get("verdict") != "good" or None,
                       "02T1's verdict after the fault")
    check(rounds() - first <= 2, f"{rounds() - first} rounds before the verdict changed")
    doubtful = json.loads(watcher.latest("zorfr/02/T1"))
    check(doubtful.get("value") == -15 and doubtful.get("reason"), f"02T1 while faulted: {doubtful}")
    check(not any(t == "zorfr/02/T1/value" for t, _, _ in watcher.all()[before:]),
          "the bare value was published again while the panel was silent")
    control("clear 2")
    wait_for(lambda: json.loads(watcher.latest("zorfr/02/T1")).get("verdict") == "good", "02T1 good again")

    checks.step = "Home Assistant discovery (paho)"
    configs = {t: json.loads(p) for t, p, _ in watcher.all() if t.startswith("homeassistant/") and p}
    units = {"i1": "%", "i6": "A", "p1": "psi", "p2": "psi", "p3": "psi", "p4": "psi", "t1": "°F", "t2": "°F",
             "t3": "°F", "t4": "°F"}
    for panel in ("02", "07"):
        for gate, unit in units.items():
            config = configs.get(f"homeassistant/sensor/zorfr-test/{panel}_{gate}/config", {})
            check(config.get("unit_of_measurement") == unit, f"{panel} {gate}: {config}")
            check(config.get("state_topic") == f"zorfr/{panel}/{gate.upper()}/value", f"{panel} {gate} state topic")
    check(all(c.get("availability_topic") == "zorfr/status" for t, c in configs.items() if "/online/" not in t),
          "every entity's availability is the gateway's")
    ids = [c["unique_id"] for c in configs.values()]
    check(len(ids) == len(set(ids)) == 2 * 43 + 2, f"{len(ids)} entities, {len(set(ids))} ids")
    check("homeassistant/switch/zorfr-test/02_compressor/config" in configs, "panel 2's switch")
    check("homeassistant/switch/zorfr-test/07_compressor/config" not in configs, "a switch for panel 7")
    check(configs.get("homeassistant/sensor/zorfr-test/02_t1/config", {}).get("device", {}).get("via_device")
          == "zorfr-test", "panel 2's device is reached through the gateway")
    configs_before = sum(1 for t, _, _ in watcher.all() if t.startswith("homeassistant/") and t != "homeassistant/status")
    watcher.client.publish("homeassistant/status", "online")
    wait_for(lambda: sum(1 for t, _, _ in watcher.all() if t.startswith("homeassistant/")
                         and t != "homeassistant/status") >= 2 * configs_before, "discovery again after HA's online")

    checks.step = "start from MQTT: obeyed once where writes are allowed"
    watcher.client.publish("zorfr/07/compressor/set", "start", qos=1)
    wait_for(lambda: logged("writes are not allowed for panel 07"), "panel 7's order refused")
    watcher.client.publish("zorfr/02/compressor/set", "start", qos=1)
    wait_for(lambda: watcher.latest("zorfr/02/I3/value") == "1", "02I3 running after the order")

    def acknowledged():
        return [e for e in events() if e.get("kind") == "write" and e.get("result") == "acknowledged"]
    check(len(acknowledged()) == 1 and acknowledged()[0].get("client", "").startswith("mqtt 127.0.0.1:"),
          f"the write log: {acknowledged()}")

    checks.step = "a late subscriber finds the retained state (mosquitto_sub)"
    late = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(BROKER_PORT), "-t", "zorfr/02/I6/value",
                           "-F", "%r %t %p", "-C", "1", "-W", "10"], capture_output=True, text=True, timeout=20)
    check(late.stdout.strip() == "1 zorfr/02/I6/value 85", f"late subscriber got '{late.stdout.strip()}'")

    checks.step = "the broker killed: Modbus serves on, reconnected when it is back"
    broker.kill()
    wait_for(lambda: logged("is gone"), "the gateway's log saying the broker is gone")
    c = ModbusTcpClient("127.0.0.1", port=MODBUS_PORT, timeout=3)
    c.connect()
    r = c.read_input_registers(5, 1, slave=2)
    c.close()
    check(not r.isError() and r.registers[0] == 85, f"Modbus while the broker is gone: {r}")
    control("set 2 amps 91")
    first = rounds()
    wait_for(lambda: rounds() > first + 1, "two rounds while the broker is gone")
    broker.start()
    wait_for(lambda: logged("connected again"), "the gateway's log saying it is connected again", 800)
    wait_for(lambda: len(mosquitto_sub("-t", "zorfr/02/+/value", "-C", "19")) == 19, "panel 2 retained again")
    after = mosquitto_sub("-t", "zorfr/02/+/value", "-C", "19")
    check(after.get("zorfr/02/I6/value") == "91", f"I6 after the outage: {after.get('zorfr/02/I6/value')}")
    check(after.get("zorfr/02/I3/value") == "1", f"I3 after the outage: {after.get('zorfr/02/I3/value')}")
    status = mosquitto_sub("-t", "zorfr/status", "-C", "1")
    check(status.get("zorfr/status") == "online", f"availability after the outage: {status}")
    check(len(acknowledged()) == 1, f"the order obeyed again after the reconnect: {acknowledged()}")

    checks.step = "Ctrl-C: the gateway says offline itself"
    will = Subscriber(BROKER_PORT, "zorfr/status")
    wait_for(lambda: will.latest("zorfr/status") == "online", "the retained online")
    gateway.send_signal(signal.SIGINT)
    check(gateway.wait(timeout=30) == 130, "Ctrl-C's exit status")
    wait_for(lambda: will.latest("zorfr/status") == "offline", "offline after Ctrl-C")
    # The next open is a reopen of this pty, which the kernel refuses unless a setting changed.
    subprocess.run(["stty", "-F", os.environ["ZORFR_LINE1_A"], "-inpck"], check=True)
    gateway = start_gateway()
    wait_for(lambda: will.latest("zorfr/status") == "online", "online from the gateway started again", 600)

    checks.step = "the last will when the gateway is killed (paho)"
    gateway.send_signal(signal.SIGKILL)
    gateway.wait(timeout=30)
    wait_for(lambda: will.latest("zorfr/status") == "offline", "offline from the last will", 600)
    will.close()
finally:
    watcher.close()
    if gateway.poll() is None:
        gateway.kill()
        gateway.wait()
    if checks.failures:
        print(open(err_path).read()[-1500:])

checks.finish()
