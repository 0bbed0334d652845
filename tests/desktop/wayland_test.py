"""The real lumarind on Wayland: a Wayland client only (GDK_BACKEND=wayland,
no X display), on a weston of the run's own, against the run's servers. One
case per run:

    wayland_test.py CASE --browser lumarind --tool lumarind-tool [--kova-host ...]

weston's headless backend has no input devices, so the cases that send input
run weston nested in the run's Xvfb display, whose pointer and keyboard are
weston's seat; the others run it headless.
"""

import os
import signal
import sys
import time

import browsers
import desktop_test
import harness
import pages
import wayland
from desktop_test import CONTENT_TOP, MOTION_OFF, SITE, check_frame, loaded, read_profile_file
from harness import Failure

APP_ID = "org.lumarind.browser"  # the desktop entry's name, which the window names
# The browser's first size leaves 40 and 80 pixels of the screen free: on this
# output it is browsers.WIDTH x browsers.HEIGHT, as the X cases resize to.
OUTPUT = (browsers.WIDTH + 40, browsers.HEIGHT + 80)
PROFILE_FILES = ("shell-v1.json", "bookmarks-v1.txt")
PAGE_BACKGROUND = (0xDF, 0xE8, 0xF5)  # pages.page's body


def make_world(nested):
    wayland.check_tools()
    world = browsers.make_world(OPTIONS)
    try:
        # From here on the run's display is the compositor; the X display
        # stays only as the nested compositor's parent.
        world.display = wayland.Compositor(world, *OUTPUT, nested=nested)
    except BaseException:
        world.close(keep=True)
        raise
    return world


def start(world, *args):
    """The browser as a Wayland client only, once its window shows on the
    output, wholly, below the shell's panel."""
    run = browsers.Running(world, "lumarind", [OPTIONS.browser, *args],
                           window_name="^Lumarind Browser$")
    with open(f"/proc/{run.process.pid}/environ", "rb") as file:
        names = {entry.split(b"=", 1)[0] for entry in file.read().split(b"\0")}
    if b"DISPLAY" in names or b"WAYLAND_DISPLAY" not in names:
        raise Failure("the browser was not started as a Wayland client only")
    x, y, width, height = run.display.geometry(run.window)
    top = run.display.panel().height
    if x < 0 or y < top or x + width > OUTPUT[0] or y + height > OUTPUT[1]:
        raise Failure(f"the window at {x},{y} {width}x{height} is not wholly on the "
                      f"{OUTPUT[0]}x{OUTPUT[1]} output below the shell's {top}-pixel panel")
    return run


def with_profile(world):
    """Preferences with a still background and a bookmark; their bytes."""
    browsers.write_preferences(world, MOTION_OFF)
    with open(os.path.join(world.profile, "bookmarks-v1.txt"), "w") as file:
        file.write(f"Kept\t{SITE}/p/kept\n")
    return {name: read_profile_file(world, name) for name in PROFILE_FILES}


def check_closed(world, status, how, before):
    """`how` ended the browser with 0, its profile as it was."""
    if status != 0:
        raise Failure(f"expected exit status 0 after {how}, got {status}; output:\n"
                      + world.processes.output("lumarind")[-3000:])
    after = {name: read_profile_file(world, name) for name in PROFILE_FILES}
    if after != before:
        raise Failure(f"the profile files changed after {how}: {before} became {after}")
    left = [n for n in os.listdir(world.profile) if n.endswith(".tmp")]
    if left:
        raise Failure("temporary files left in the profile: " + ", ".join(left))


def reports_page(request, size):
    """Whether a beacon reported a page of `size` (width, height)."""
    return (request.query.get("w"), request.query.get("h")) == ([str(size[0])], [str(size[1])])


def wait_placed(run, expected, what):
    """Until the window's geometry (x, y, width, height) is `expected`, where
    None stands for any value."""
    def placed():
        return all(e in (None, g) for e, g in zip(expected, run.display.geometry(run.window)))

    try:
        harness.wait_until(placed, what, 10)
    except Failure:
        raise Failure(f"expected {what}, the window at {expected}; it is at "
                      f"{run.display.geometry(run.window)}") from None


def page_shows(world, run):
    """Until the page's own background fills the window below the chrome."""
    _, _, width, height = run.display.geometry(run.window)
    points = [(width // 2, height // 2), (20, height - 20), (width - 20, height - 20),
              (width - 20, CONTENT_TOP + 60)]

    def painted():
        shot = run.display.screenshot(run.window)
        return all(shot.pixel(x, y) == PAGE_BACKGROUND for x, y in points) or None

    try:
        harness.wait_until(painted, "the page to show", 15, 0.3)
    except Failure:
        path = os.path.join(world.folder, "page-window.png")
        run.display.screenshot(run.window).save_png(path)
        raise Failure(f"the page's background {PAGE_BACKGROUND} does not fill the window below the "
                      f"chrome at {points}; the window is in {path}") from None


# --- On the headless compositor ---------------------------------------------------------


def home_frame_on_wayland(world):
    """The window opens under the shell's panel, named by the application id,
    and its surface shows the home frame as the headless painter draws it."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world)
    toplevel = run.display.toplevel(run.window)
    if toplevel.app_id != APP_ID:
        raise Failure(f"expected the window's application id {APP_ID}, it is {toplevel.app_id}")
    check_frame(world, run, lambda: [browsers.local_time_setting()], "home page")


def argument_loads_on_wayland(world):
    """The first argument loads in a web view that fills the window below the
    chrome, and shows there; the strip shows its tab and address."""
    browsers.write_preferences(world, MOTION_OFF)
    address = f"{SITE}/p/strip"
    run = start(world, address)
    request = world.log.wait_for(loaded("strip"), "the address given as the argument to load")
    _, _, width, height = run.display.geometry(run.window)
    page = desktop_test.page_size(width, height)
    if not reports_page(request, page):
        raise Failure(f"expected the page {page[0]}x{page[1]}, below the chrome and inside the "
                      f"resize border of the {width}x{height} window; it reported {request}")
    page_shows(world, run)
    check_frame(world, run, lambda: desktop_test.strip_settings(pages.TITLES["strip"], address),
                "chrome strip", height=CONTENT_TOP)


def sigterm_closes_on_wayland(world):
    """SIGTERM ends the browser as its close button does, with a page showing."""
    before = with_profile(world)
    run = start(world, f"{SITE}/p/strip")
    world.log.wait_for(loaded("strip"), "the page to load")
    page_shows(world, run)
    os.kill(run.process.pid, signal.SIGTERM)
    check_closed(world, run.wait_exit(), "SIGTERM", before)


def second_start_hands_over_on_wayland(world):
    """A later start on the profile shows no window of its own: it hands its
    address to the running browser, which opens it in a tab, and ends with 0."""
    browsers.write_preferences(world, MOTION_OFF)
    alpha, bravo = f"{SITE}/p/alpha", f"{SITE}/p/bravo"
    run = start(world, alpha)
    world.log.wait_for(loaded("alpha"), "the first start's page to load")

    def no_window(window):
        raise Failure(f"the later start showed a window of its own (surface {window})")

    status = desktop_test.later_start(world, bravo, on_window=no_window)
    if status != 0:
        raise Failure(f"expected the later start to end with 0, got {status}; output:\n"
                      + world.processes.output("lumarind-later")[-3000:])
    world.log.wait_for(loaded("bravo"), "the handed-over address to load in the running browser")
    check_frame(world, run, lambda: [f"tab=Alpha\t{alpha}", f"tab=Bravo\t{bravo}", "active=1",
                                     f"address={bravo}"],
                "two tabs, the handed-over one active", height=CONTENT_TOP)


# --- On the nested compositor, with a seat ----------------------------------------------------


def typed_address_on_wayland(world):
    """Wayland keyboard input reaches the chrome (Ctrl+L, an address, Enter)
    and, after a click into the page, the web view (Ctrl+D bookmarks it)."""
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    run.display.focus(run.window)
    desktop_test.enter_address(run, f"{pages.SITE}/p/typed")
    world.log.wait_for(loaded("typed"), "the typed address, completed to HTTPS, to load")
    page_shows(world, run)
    width = run.display.geometry(run.window)[2]
    run.display.click(run.window, width // 2, CONTENT_TOP + 300)
    time.sleep(0.3)
    run.display.key("ctrl+d")
    expected = f"Typed\t{SITE}/p/typed\n".encode()
    harness.wait_until(lambda: read_profile_file(world, "bookmarks-v1.txt") == expected,
                       f"Ctrl+D inside the page to save the bookmark {expected!r}; the file holds "
                       f"{read_profile_file(world, 'bookmarks-v1.txt')!r}", 10)


def caption_moves_and_maximizes_on_wayland(world):
    """A drag on the caption moves the window on the output by as much; a
    double click there maximizes it to the output below the panel, the page
    filling it below the chrome, and another restores it, the page back inside
    the resize border."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world, f"{SITE}/p/strip")
    world.log.wait_for(loaded("strip"), "the page to load")
    x, y, width, height = run.display.geometry(run.window)
    strip = browsers.paint(world, OPTIONS, width, height, *desktop_test.strip_settings(
        pages.TITLES["strip"], f"{SITE}/p/strip"))
    tab_x, tab_y, tab_width, tab_height = strip.region("NewTab")
    caption = (round(tab_x + tab_width + 100), round(tab_y + tab_height / 2))
    # 20 pixels right or left, down or up: the window stays on the output.
    shift = (20 if x + width + 20 <= OUTPUT[0] else -20,
             20 if y + height + 20 <= OUTPUT[1] else -20)
    run.display.drag(run.window, caption, (caption[0] + shift[0], caption[1] + shift[1]))
    wait_placed(run, (x + shift[0], y + shift[1], width, height),
                f"the drag on the caption to move the window from {x},{y}")
    panel = run.display.panel().height
    full = (OUTPUT[0], OUTPUT[1] - panel)
    for what, placed, page in (
            ("maximize", (0, panel, *full), (full[0], full[1] - CONTENT_TOP)),
            ("restore", (None, None, width, height), desktop_test.page_size(width, height))):
        time.sleep(1)  # past the double-click time since the last press
        since = time.monotonic()
        run.display.click(run.window, *caption, count=2)
        world.log.wait_for(lambda r: r.path == "/beacon/resize" and r.time > since
                           and reports_page(r, page),
                           f"a double click on the caption to {what} the window, the page "
                           f"{page[0]}x{page[1]}")
        wait_placed(run, placed, f"the double click to {what} the window")


def edges_resize_over_a_page_on_wayland(world):
    """A drag from the window's edges and a corner, over the page, resizes
    the window (the compositor's resize, which the browser asks for) and the
    page follows inside the resize border."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world, f"{SITE}/p/strip")
    world.log.wait_for(loaded("strip"), "the page to load")
    middle = CONTENT_TOP + 300
    # Where the press is (from the window's size), the drag, and what it makes
    # of the window's geometry (x, y, width, height).
    for edge, press, drag, change in (
            ("right edge", lambda w, h: (w - 2, middle), (-30, 0), (0, 0, -30, 0)),
            ("bottom edge", lambda w, h: (w // 2, h - 2), (0, -30), (0, 0, 0, -30)),
            ("left edge", lambda w, h: (1, middle), (30, 0), (30, 0, -30, 0)),
            ("bottom-right corner", lambda w, h: (w - 2, h - 2), (-30, -30), (0, 0, -30, -30))):
        before = run.display.geometry(run.window)
        expected = tuple(b + c for b, c in zip(before, change))
        page = desktop_test.page_size(*expected[2:])
        x, y = press(*before[2:])
        time.sleep(1)  # past the double-click time since the last press
        since = time.monotonic()
        run.display.drag(run.window, (x, y), (x + drag[0], y + drag[1]))
        world.log.wait_for(lambda r: r.path == "/beacon/resize" and r.time > since
                           and reports_page(r, page),
                           f"a drag on the {edge} to leave the page {page[0]}x{page[1]}")
        wait_placed(run, expected, f"the drag on the {edge} to resize the window")


def close_button_on_wayland(world):
    """A click on the close button ends the browser with 0, the profile intact."""
    before = with_profile(world)
    run = start(world)
    browsers.wait_stable(run.display, run.window)
    home = browsers.paint(world, OPTIONS, *run.display.geometry(run.window)[2:])
    run.display.focus(run.window)
    run.display.click(run.window, *home.centre("CloseWindow"))
    check_closed(world, run.wait_exit(), "the close button", before)


HEADLESS = (home_frame_on_wayland, argument_loads_on_wayland, sigterm_closes_on_wayland,
            second_start_hands_over_on_wayland)
NESTED = (typed_address_on_wayland, caption_moves_and_maximizes_on_wayland,
          edges_resize_over_a_page_on_wayland, close_button_on_wayland)
CASES = {case.__name__: case for case in HEADLESS + NESTED}

if __name__ == "__main__":
    OPTIONS = browsers.arguments(sys.argv[1:])
    desktop_test.OPTIONS = OPTIONS  # its frame checks paint with the run's tool
    harness.main(CASES, lambda: make_world(nested=CASES[OPTIONS.case] in NESTED),
                 " (Wayland)")
