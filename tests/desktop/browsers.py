"""Starting the browsers under test in a World and reading what they show."""

import argparse
import os
import subprocess
import time

import pages
from harness import Failure, World, read_ppm, wait_until

# The window size every run starts with, so the painter can draw the same frame.
WIDTH, HEIGHT = 1000, 700


def arguments(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--browser", help="the lumarind program")
    parser.add_argument("--tool", help="the lumarind-tool program")
    parser.add_argument("--kova-host", default="kova.example")
    parser.add_argument("--party-host", default="mirrowen.example")
    parser.add_argument("--search-endpoint", default="https://duckduckgo.com/")
    options = parser.parse_args(argv)
    # The browsers run in the run's home folder, so relative paths would break.
    for name in ("browser", "tool"):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    return options


def search_host(options):
    return options.search_endpoint.split("/")[2]


def make_world(options):
    hosts = [pages.SITE, pages.PLAIN, options.kova_host, options.party_host, search_host(options),
             "www." + options.kova_host, "www." + options.party_host]
    return World(hosts, pages.routes(options.kova_host, options.party_host, search_host(options)))


def wait_painted(display, window, timeout=20):
    """Until the window shows anything but the black of an unpainted window."""
    return wait_until(lambda: not display.screenshot(window).is_blank(),
                      "the window to be painted", timeout, interval=0.02)


def wait_stable(display, window, timeout=10):
    """Until two screenshots a moment apart are equal; returns the last one."""
    previous = display.screenshot(window)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.3)
        shot = display.screenshot(window)
        if shot.rgb == previous.rgb:
            return shot
        previous = shot
    raise Failure(f"expected the window to stop changing within {timeout} s")


class Running:
    """One started browser process and its top-level window."""

    def __init__(self, world, name, command, window_name=None, env=None, on_start=None):
        """`on_start`, when given, is called with the process id as soon as it runs."""
        self.world = world
        self.display = world.display
        self.name = name
        self.started = time.monotonic()
        self.process = world.processes.start(name, command, env=env or world.display.env,
                                             cwd=world.home)
        if on_start:
            on_start(self.process.pid)
        try:
            self.window = self.display.wait_window(name, pid=self.process.pid, name=window_name)
        except Failure as failure:
            raise Failure(f"{failure}; exit status {self.process.poll()}, output:\n"
                          + world.processes.output(name)[-3000:]) from None
        self.mapped = time.monotonic()

    def resize(self, width, height):
        self.display.xdotool("windowsize", str(self.window), str(width), str(height))
        wait_until(lambda: self.display.geometry(self.window)[2:] == (width, height),
                   f"the window to become {width}x{height}", 10)

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"expected {self.name} to end within {timeout} s; output:\n"
                          + self.world.processes.output(self.name)[-3000:]) from None


def start_lumarind(world, options, *args):
    run = Running(world, "lumarind", [options.browser, *args], window_name="^Lumarind Browser$")
    run.resize(WIDTH, HEIGHT)
    return run


def start_surf(world, address):
    run = Running(world, "surf", ["surf", address])
    run.resize(WIDTH, HEIGHT)
    return run


def write_preferences(world, text):
    os.makedirs(world.profile, exist_ok=True)
    with open(os.path.join(world.profile, "shell-v1.json"), "w") as file:
        file.write(text)


class Painted:
    """The headless painter's frame of a state, and its layout."""

    def __init__(self, image, regions, fields):
        self.image, self.regions, self.fields = image, regions, fields

    def region(self, description):
        for name, x, y, w, h in self.regions:
            if name == description:
                return x, y, w, h
        raise Failure(f"the painter made no region {description}; it made "
                      + ", ".join(r[0] for r in self.regions))

    def centre(self, description):
        x, y, w, h = self.region(description)
        return round(x + w / 2), round(y + h / 2)


def paint(world, options, width, height, *settings):
    out = os.path.join(world.folder, "painted.ppm")
    result = subprocess.run([options.tool, "frame", world.profile, out, str(width), str(height), "1",
                             *settings], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise Failure("lumarind-tool frame failed: " + result.stderr.strip())
    regions, fields = [], []
    for line in result.stdout.splitlines():
        kind, name, *numbers = line.split()
        values = tuple(float(n) for n in numbers)
        (regions if kind == "region" else fields).append((name, *values))
    return Painted(read_ppm(out), regions, fields)


def local_time_setting():
    now = time.localtime()
    weekday = (now.tm_wday + 1) % 7  # Sunday is 0
    return (f"time={now.tm_year}-{now.tm_mon}-{now.tm_mday}-{weekday}-{now.tm_hour}-"
            f"{now.tm_min}-{now.tm_sec}")
