"""Headless Chromium driven by Selenium, and a local HTTP server, for the viewer's tests
and its speed benchmark."""

from __future__ import annotations

import functools
import http.server
import json
import os
import shutil
import tempfile
import threading
from collections.abc import Iterator
from contextlib import contextmanager
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


class MissingTool(RuntimeError):
    """A program the browser tests need is not installed."""


def find_tool(*names: str) -> str:
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise MissingTool(
        f"{' or '.join(names)} not found on PATH: the browser tests need Debian's chromium and "
        "chromium-driver (bash scripts/install-deps.sh web)"
    )


@contextmanager
def chromium(downloads: Path | None = None) -> Iterator[webdriver.Chrome]:
    """A fresh headless Chromium with its own profile, closed afterwards."""
    binary = find_tool("chromium", "chromium-browser")
    driver_path = find_tool("chromedriver")
    with tempfile.TemporaryDirectory(prefix="qrb-chromium-") as profile:
        options = webdriver.ChromeOptions()
        options.binary_location = binary
        for flag in (
            "--headless",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--window-size=1280,900",
            f"--user-data-dir={profile}",
        ):
            options.add_argument(flag)
        # Every request the page makes, for the test that it makes none.
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
        # The first page is about:blank, not the new-tab page: that one asks for pages of
        # its own, and a later Chromium may add more of them.
        prefs = {"session.restore_on_startup": 4, "session.startup_urls": ["about:blank"],
                 "homepage": "about:blank", "homepage_is_newtabpage": False}
        if downloads is not None:
            prefs |= {"download.default_directory": str(downloads), "download.prompt_for_download": False}
        options.add_experimental_option("prefs", prefs)
        driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
        try:
            yield driver
        finally:
            driver.quit()


# Schemes that never reach a network: what a page makes in memory or reads from disk, and
# the browser's own pages (which are not the page under test either).
_LOCAL_SCHEMES = frozenset({"about", "blob", "data", "file", "filesystem", "javascript"})
_BROWSER_SCHEMES = frozenset({"chrome", "chrome-untrusted", "chrome-search", "chrome-extension", "devtools"})


def _scheme(url: str) -> str:
    return url.split(":", 1)[0].lower() if ":" in url else ""


def network_requests(driver: webdriver.Chrome) -> list[str]:
    """The URLs that pages and their workers asked for since the last call, could leave the
    machine (any scheme but the local ones and the browser's own) and were not blocked by
    the browser before sending (DevTools network events). What the browser's own pages ask
    for is not counted: it is not what a page under test did."""
    asked = {}
    blocked = set()
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        params = message.get("params", {})
        if message.get("method") == "Network.requestWillBeSent":
            if _scheme(params.get("documentURL", "")) not in _BROWSER_SCHEMES:
                asked[params["requestId"]] = params["request"]["url"]
        elif message.get("method") == "Network.loadingFailed" and params.get("blockedReason"):
            blocked.add(params["requestId"])
    return [url for request, url in asked.items()
            if request not in blocked and _scheme(url) not in _LOCAL_SCHEMES | _BROWSER_SCHEMES]


def _children(pid: int) -> list[int]:
    found = []
    for task in Path(f"/proc/{pid}/task").glob("*/children"):
        found += [int(child) for child in task.read_text().split()]
    return found


def renderer_peak_bytes(driver: webdriver.Chrome) -> int:
    """The peak resident memory (VmHWM) of the browser's renderer processes, those that run
    pages and their workers, summed."""
    pending = [driver.service.process.pid]
    total = 0
    while pending:
        pid = pending.pop()
        pending += _children(pid)
        try:
            command = Path(f"/proc/{pid}/cmdline").read_bytes()
            status = Path(f"/proc/{pid}/status").read_text()
        except FileNotFoundError:
            continue  # ended meanwhile
        if b"--type=renderer" in command:
            total += next(int(line.split()[1]) for line in status.splitlines() if line.startswith("VmHWM:")) * 1024
    return total


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format: str, *args: object) -> None:
        pass


@contextmanager
def http_server(folder: Path) -> Iterator[str]:
    """Serves `folder` on 127.0.0.1 at an ephemeral port; yields the base URL."""
    handler = functools.partial(_QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join()
