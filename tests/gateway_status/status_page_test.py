#!/usr/bin/python3
"""zorfr-gateway's status page, API and metrics through the real driver against the simulator, read by
headless Chromium (chromedriver, Selenium) and by plain HTTP. Run by with_line.sh: line 1 is the panels'
line (panels 2 and 5), line 2 the simulator's control line. A screenshot of each state goes to OUT.
    status_page_test.py WINE_RUN GATEWAY_EXE OUT
"""
import atexit
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from modbus_checks import Checks, free_port  # noqa: E402
from sim_control_line import GATES, Control, expected, fields  # noqa: E402
import metrics_format  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

RUN, GATEWAY, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(OUT, exist_ok=True)
WORK = tempfile.mkdtemp(prefix="zorfr-status-page.")
atexit.register(shutil.rmtree, WORK, True)
checks = Checks()
check, wait_for = checks, checks.wait_for

HTTP = free_port()
BASE = f"http://127.0.0.1:{HTTP}"


def get(path, method="GET"):
    """(status, headers, body) of a request, errors too."""
    request = urllib.request.Request(BASE + path, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as r:
            return r.status, r.headers, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read().decode()


def status():
    return json.loads(get("/api/status")[2])


def gate(state, address):
    for panel in state["panels"]:
        for g in panel["gates"]:
            if g["gate"] == address:
                return g
    return None


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1200,1000", f"--user-data-dir={WORK}/profile"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root with its sandbox
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver", log_output=os.devnull)
    return webdriver.Chrome(service=service, options=options)


def inner_text(driver, selector):
    """An element's text, read in one step: the page replaces its content every 2 s."""
    return driver.execute_script("var e=document.querySelector(arguments[0]);return e?e.innerText:'';", selector)


def row_class(driver, address):
    return driver.execute_script(
        "var r=document.getElementById('g'+arguments[0]);return r?r.className:'';", address)


def shot(driver, name, row=None):
    """The window's picture, scrolled to the row it is about."""
    if row:
        driver.execute_script("document.getElementById('g'+arguments[0]).scrollIntoView({block:'center'});", row)
    driver.save_screenshot(os.path.join(OUT, name + ".png"))


def whole_page(driver, name):
    size = driver.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]
    picture = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(base64.b64decode(picture["data"]))


sim_pid = os.path.join(os.path.dirname(os.environ["ZORFR_LINE1_A"]), "sim.pid")
wait_for(lambda: os.path.exists(sim_pid) and os.path.getsize(sim_pid) > 0, "the simulator's pid file", 200)
control = Control(os.environ["ZORFR_LINE2_A"])
control("ping")

err_path = os.path.join(WORK, "gateway.err")
gateway = subprocess.Popen(
    [RUN, GATEWAY, "-p", os.environ["ZORFR_LINE1_COM"], "-t", "100", "--panels", "2,5", "--period", "100",
     "--listen", f"127.0.0.1:{free_port()}", "--http", str(HTTP)],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))
driver = None


def stderr_text():
    with open(err_path) as f:
        return f.read()


try:
    checks.step = "the page is served"
    wait_for(lambda: f"status page on http://127.0.0.1:{HTTP}/" in stderr_text(), "the gateway's status page line")
    wait_for(lambda: all(g["verdict"] == "good" for p in status()["panels"] for g in p["gates"]),
             "every gate good")

    checks.step = "/api/status holds the simulator's values"
    state = fields(control("state 2"))
    api = status()
    got = [gate(api, "02" + name)["value"] for name in GATES]
    check(got == expected(state), f"the API says {got}, the simulator holds {expected(state)}")
    t1 = gate(api, "02T1")
    check(t1["value"] == -15 and t1["unit"] == "deg" and t1["age_ms"] is not None and t1["read_at"],
          f"02T1 {t1}")
    check(gate(api, "02I3")["meaning"] == "off", f"02I3's meaning {gate(api, '02I3')}")
    check(gate(api, "02A1")["meaning"] == "points 1, 3 active", f"02A1's meaning {gate(api, '02A1')}")
    check(gate(api, "02S1")["value"][0] == 120 and gate(api, "02S1")["value"][8] == -5, "02S1's set points")
    check(api["line"]["open"] and api["line"]["rounds"] > 0, f"the line {api['line']}")
    check(len(api["exchanges"]) > 0 and "sent #" in api["exchanges"][0]["bytes"],
          f"the last exchange {api['exchanges'][:1]}")

    checks.step = "/metrics is well formed"
    code, headers, text = get("/metrics")
    check(code == 200 and headers["Content-Type"].startswith("text/plain; version=0.0.4"), f"{code} {headers}")
    try:
        samples = metrics_format.parse(text)
    except ValueError as e:
        samples = {}
        check(False, f"the metrics text: {e}")
    check(metrics_format.value(samples, "zorfr_gateway_line_open") == 1, "line open")
    check(metrics_format.value(samples, "zorfr_gateway_gate_status", panel="02", gate="T1") == 1, "02T1 good")
    check(metrics_format.value(samples, "zorfr_gateway_gate_value", panel="02", gate="T1") == -15, "02T1 -15")
    check(metrics_format.value(samples, "zorfr_gateway_gate_age_seconds", panel="05", gate="I1") is not None,
          "05I1's age")

    checks.step = "the HTTP server is read-only and names what it has"
    check(get("/api/status", "POST")[0] == 405, "a POST")
    check(get("/nothing")[0] == 404, "an unknown path")
    head = get("/metrics", "HEAD")
    check(head[0] == 200 and head[2] == "", f"a HEAD: {head[0]} {len(head[2])} bytes")

    checks.step = "without JavaScript the page holds the same data"
    code, _, html = get("/")
    check(code == 200 and 'id="g02T1"' in html and ">-15 <span class=unit>deg</span>" in html,
          "the served page's 02T1 row")

    checks.step = "the browser shows the values"
    driver = browser()
    driver.get(BASE + "/")
    check(row_class(driver, "02T1").startswith("s-good"), f"02T1's row: {row_class(driver, '02T1')}")
    value = inner_text(driver, "#g02T1 .value")
    check(value.startswith("-15") and "deg" in value, f"02T1 shown as {value!r}")
    check("off" in inner_text(driver, "#g02I3 .value"), "02I3's meaning")
    driver.execute_script("window.zorfrMarker = 1;")
    shot(driver, "1-values")

    checks.step = "the trend moves"
    control("set 5 t_discharge ramp:150:180:3s")
    trend = "return (document.querySelector('#g05T2 polyline')||{}).outerHTML||'';"
    first = driver.execute_script(trend)
    wait_for(lambda: driver.execute_script(trend) not in ("", first), "05T2's trend to change", 300)
    shot(driver, "2-trend", "05T2")

    checks.step = "a suspect gate is marked, without a reload"
    control("fault 2 garbage always")
    wait_for(lambda: row_class(driver, "02I1").startswith("s-suspect"), "02I1 marked suspect", 300)
    reason = driver.execute_script("var s=document.querySelector('#g02I1 summary');return s?s.title:'';")
    check(reason != "", "a suspect gate's reason on hover")
    # A tap shows the reason too (clicked and read in one step, between two of the page's updates).
    tapped = driver.execute_script(
        "var d=document.querySelector('#g02I1 details');d.querySelector('summary').click();"
        "var r=d.querySelector('.reason');return [r.offsetParent!==null, r.innerText];")
    check(tapped == [True, reason], f"the tapped reason {tapped}")
    check(driver.execute_script("return window.zorfrMarker;") == 1, "the page was reloaded")
    shot(driver, "3-suspect", "02I1")
    whole_page(driver, "3-suspect-whole-page")

    checks.step = "a failed gate is marked, without a reload"
    control("fault 5 silent always")
    wait_for(lambda: row_class(driver, "05I1").startswith("s-failed"), "05I1 marked failed", 300)
    check(driver.execute_script("return window.zorfrMarker;") == 1, "the page was reloaded")
    check(driver.execute_script("var r=document.querySelector('#g02I1 .reason');return !!r&&r.offsetParent!==null;"),
          "the reason opened by a tap closed on the update")
    shot(driver, "4-failed", "05I1")

    checks.step = "the metrics follow"
    samples = metrics_format.parse(get("/metrics")[2])
    check(metrics_format.value(samples, "zorfr_gateway_gate_status", panel="02", gate="I1") == 2, "02I1 suspect")
    check(metrics_format.value(samples, "zorfr_gateway_gate_status", panel="05", gate="I1") == 3, "05I1 failed")
    check(metrics_format.value(samples, "zorfr_gateway_faults_total", kind="no_answer") > 0, "no answers counted")

    checks.step = "a phone's width has no horizontal scroll"
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 375, "height": 812, "deviceScaleFactor": 2, "mobile": True})
    driver.get(BASE + "/")
    widths = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth];")
    check(widths[0] <= widths[1], f"page {widths[0]} px wide in a {widths[1]} px window")
    shot(driver, "5-phone")

    checks.step = "with JavaScript off the browser shows the same"
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    driver.get(BASE + "/")
    check(row_class(driver, "02I1").startswith("s-suspect"), "02I1 with JavaScript off")
    shot(driver, "6-no-script")

    checks.step = "Ctrl-C ends it cleanly"
    gateway.send_signal(signal.SIGINT)
    check(gateway.wait(timeout=30) == 130, "the gateway's exit status")
finally:
    if driver is not None:
        driver.quit()
    if gateway.poll() is None:
        gateway.kill()
        gateway.wait()

checks.finish()
