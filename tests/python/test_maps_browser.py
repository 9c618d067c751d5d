"""The demo's interactive map in a real browser (Debian's headless
chromium) with the network cut off: it loads without a console error,
draws one line per hyperpath record, shows the legend, the scale bar and
the OpenStreetMap credit, and its layer control switches the peak for the
night and shows the isochrone under them. A screenshot goes to build/demo/hyperpaths_screenshot.png."""

import json
import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHROMIUM, DRIVER = "/usr/bin/chromium", "/usr/bin/chromedriver"
SCREENSHOT = os.path.join(ROOT, "build", "demo", "hyperpaths_screenshot.png")

pytest.importorskip("folium")
webdriver = pytest.importorskip("selenium.webdriver", reason="selenium is not installed (requirements/test.txt)")
if not (os.access(CHROMIUM, os.X_OK) and os.access(DRIVER, os.X_OK)):
    pytest.skip("no browser: Debian's chromium and chromium-driver are not installed here "
                "(scripts/setup.sh requirements/test.txt installs them)", allow_module_level=True)

from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

WAIT_S = 30   # upper bound only: every wait returns as soon as its condition holds


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    """The demo's output folder, and the records of each hyperpath."""
    out = tmp_path_factory.mktemp("demo")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "demo.py"), "--out", str(out)],
                         capture_output=True, text=True, env=env, timeout=600)
    assert run.returncode == 0, run.stderr
    records = {name: len(json.loads((out / f"hyperpath_{name}.geojson").read_text())["features"])
               for name in ("peak", "night")}
    reached = re.search(r"isochrone from the origin at \S+: ([\d/]+) links", run.stdout).group(1)
    records["isochrone"] = sum(int(n) for n in reached.split("/"))
    return out, records


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,1000",
                     # No network: every host name fails and any proxy use goes nowhere.
                     "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(options=options, service=Service(DRIVER))
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    yield driver
    driver.quit()


def count(driver, selector):
    return driver.execute_script("return document.querySelectorAll(arguments[0]).length", selector)


def severe(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def wait_for(driver, condition):
    return WebDriverWait(driver, WAIT_S, poll_frequency=0.05).until(lambda d: condition(d))


@pytest.fixture(scope="module")
def page(demo, browser):
    out, records = demo
    browser.get("file://" + str(out / "hyperpaths.html"))
    wait_for(browser, lambda d: count(d, "path.roadmesh-link") > 0)
    return browser, records


def base_layer(driver, index):
    """Clicks the index-th radio button of the layer control."""
    driver.find_elements(By.CSS_SELECTOR, ".leaflet-control-layers-base input")[index].click()


def test_loads_offline_with_no_console_error_one_line_per_record(page):
    driver, records = page
    assert severe(driver) == []
    assert count(driver, "path.roadmesh-layer-0") == records["peak"]
    assert count(driver, "path.roadmesh-layer-1") == 0
    assert count(driver, "path.roadmesh-origin") == 1 and count(driver, "path.roadmesh-destination") == 1
    assert count(driver, "img.leaflet-tile") == 0   # the online tiles are offered, not loaded


def test_legend_scale_bar_and_credit_are_shown(page):
    driver, _ = page
    legend = driver.find_element(By.CSS_SELECTOR, ".roadmesh-legend")
    assert legend.is_displayed() and "probability of using the link" in legend.text
    assert "origin" in legend.text and "destination" in legend.text
    assert "© OpenStreetMap contributors" in driver.find_element(By.CSS_SELECTOR, ".leaflet-control-attribution").text
    scale = driver.find_element(By.CSS_SELECTOR, ".leaflet-control-scale")
    assert scale.is_displayed() and " m" in scale.text


def test_tooltip_names_link_probability_and_time(page):
    driver, _ = page
    base_layer(driver, 0)
    links = driver.find_elements(By.CSS_SELECTOR, "path.roadmesh-layer-0")
    texts = []
    # A link's middle may lie under a marker or another link: try a few.
    for link in links[len(links) // 2::7][:8]:
        ActionChains(driver).move_to_element(link).perform()
        texts = [t.text for t in driver.find_elements(By.CSS_SELECTOR, ".leaflet-tooltip")]
        if any("probability" in t for t in texts):
            break
    text = next(t for t in texts if "probability" in t)
    assert "link" in text and "free-flow time" in text and re.search(r"\d s\b", text)


def test_layer_control_switches_peak_for_night_and_back(page):
    driver, records = page
    os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
    base_layer(driver, 0)
    wait_for(driver, lambda d: count(d, "path.roadmesh-layer-0") == records["peak"])
    driver.save_screenshot(SCREENSHOT)
    base_layer(driver, 1)
    wait_for(driver, lambda d: count(d, "path.roadmesh-layer-1") == records["night"])
    assert count(driver, "path.roadmesh-layer-0") == 0
    base_layer(driver, 0)
    wait_for(driver, lambda d: count(d, "path.roadmesh-layer-0") == records["peak"])
    assert count(driver, "path.roadmesh-layer-1") == 0
    assert severe(driver) == []


def overlay(driver, words):
    """The check box of the overlay whose label holds words."""
    label = next(label for label in driver.find_elements(By.CSS_SELECTOR, ".leaflet-control-layers-overlays label")
                 if words in label.text)
    return label.find_element(By.TAG_NAME, "input")


def test_isochrone_overlay_shows_every_reached_line_under_the_hyperpath(page):
    driver, records = page
    assert count(driver, "path.roadmesh-isochrone") == 0
    overlay(driver, "reached from the origin").click()
    wait_for(driver, lambda d: count(d, "path.roadmesh-isochrone") == records["isochrone"])
    assert count(driver, "path.roadmesh-layer-0") == records["peak"]
    below = driver.execute_script(
        "var a = document.querySelector('path.roadmesh-isochrone'), b = document.querySelector('path.roadmesh-link');"
        "var z = function (e) { return +getComputedStyle(e.closest('.leaflet-pane')).zIndex; };"
        "return z(a) < z(b)")
    assert below
    legend = driver.find_element(By.CSS_SELECTOR, ".roadmesh-legend").text
    assert "reached within" in legend and "6 min" in legend
    overlay(driver, "reached from the origin").click()
    wait_for(driver, lambda d: count(d, "path.roadmesh-isochrone") == 0)
    assert severe(driver) == []


def test_the_network_really_is_cut_off(page):
    """The online tiles, once ticked, fail to load: the quiet console above
    is that of a page that needs no network, not of a reachable one."""
    driver, _ = page
    severe(driver)
    overlay(driver, "online").click()
    errors = wait_for(driver, severe)
    assert any("tile.openstreetmap.org" in e["message"] for e in errors), errors
    overlay(driver, "online").click()
