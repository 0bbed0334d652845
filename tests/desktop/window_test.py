"""The real lumarind's main window on a real window manager (openbox) with live
desktop settings (xsettingsd), under Xvfb, driven with real X input. One case
per run:

    window_test.py CASE --browser lumarind --tool lumarind-tool [--kova-host ...]
"""

import math
import os
import shutil
import signal
import subprocess
import sys
import time

import browsers
import harness
import pages
from harness import Failure, Response, Skip, World

SITE = f"https://{pages.SITE}"
PAGE = f"{SITE}/window"
TITLE = "Window"
CHROME = 93  # the chrome strip's height in layout units
BORDER = 5  # the resize border in layout units
MOTION_OFF = '{"motion":false}'  # a still background, so frames can be compared
NEEDED = ["openbox", "xsettingsd", "xprop"]
SCREEN = (2000, 1500)  # room for the window at scale 2

# Every press the page sees, with where it saw it, and what it shows: its
# size in CSS pixels and its device pixel ratio, on every change of either.
WINDOW_SCRIPT = """
for (const kind of ['mousedown', 'pointerdown', 'scroll']) {
  addEventListener(kind, e => beacon('press', `&event=${kind}&x=${e.clientX}&y=${e.clientY}`), true);
}
function view() { beacon('view', '&dpr=' + devicePixelRatio); }
function watch_ratio() {
  matchMedia('(resolution: ' + devicePixelRatio + 'dppx)')
      .addEventListener('change', () => { view(); watch_ratio(); }, {once: true});
}
addEventListener('load', () => { view(); watch_ratio(); });
addEventListener('resize', view);
"""


def routes(request):
    if request.path.startswith("/beacon/"):
        return Response(status=204, content_type="text/plain")
    if request.path == "/window":
        return Response(pages.page("window", title=TITLE, script=WINDOW_SCRIPT))
    return None


def make_world():
    for tool in NEEDED:
        if shutil.which(tool) is None:
            raise Skip(f"{tool} is not installed")
    return World([pages.SITE], routes, width=SCREEN[0], height=SCREEN[1])


# --- The desktop around the browser ------------------------------------------------------


class DesktopSettings:
    """An XSETTINGS manager serving a window scale and a font DPI, which it
    changes live, as a desktop's settings daemon does."""

    def __init__(self, world, scale=1, dpi=96):
        self.world = world
        self.path = os.path.join(world.folder, "xsettingsd.conf")
        self.write(scale, dpi)
        self.process = world.processes.start("xsettingsd", ["xsettingsd", "-c", self.path],
                                             env=world.display.env)
        harness.wait_until(lambda: "Gdk/WindowScalingFactor" in self.served(),
                           "xsettingsd to serve the settings", 10)

    def write(self, scale, dpi):
        # As GNOME's daemon: Xft/DPI is scaled with the window, the unscaled
        # value beside it.
        with open(self.path, "w") as file:
            file.write(f"Gdk/WindowScalingFactor {scale}\n"
                       f"Gdk/UnscaledDPI {dpi * 1024}\n"
                       f"Xft/DPI {dpi * scale * 1024}\n")

    def served(self):
        return self.world.display.run("dump_xsettings", check=False)

    def change(self, scale, dpi=96):
        self.write(scale, dpi)
        self.process.send_signal(signal.SIGHUP)
        harness.wait_until(lambda: f"Gdk/WindowScalingFactor {scale}" in self.served(),
                           f"xsettingsd to serve scale {scale}", 10)


def start(world, options):
    browsers.write_preferences(world, MOTION_OFF)
    run = browsers.Running(world, "lumarind", [options.browser, PAGE],
                           window_name="^Lumarind Browser$")
    world.log.wait_for(loaded(), "the page to load")
    return run


def loaded():
    return lambda r: r.path == "/beacon/load" and r.query.get("page") == ["window"]


def place(run, x, y, width, height):
    run.display.xdotool("windowmove", str(run.window), str(x), str(y))
    run.resize(width, height)
    harness.wait_until(lambda: run.display.geometry(run.window) == (x, y, width, height),
                       f"the window at {x},{y} and {width}x{height}", 10)


# --- Where the page lies ---------------------------------------------------------------


def border_pixels(scale):
    """The resize border at the left/top and at the right/bottom edges: the
    pixels less than 5 × scale from the first, or more than the size less
    5 × scale from the second."""
    near = math.ceil(BORDER * scale)
    return near, near - 1


def page_pixels(width, height, scale, factor=1):
    """The page's rectangle in a restored window of width × height pixels,
    as GTK lays it: on whole GTK pixels of `factor` device pixels each."""
    near, far = border_pixels(scale)
    top = math.floor(CHROME * scale + 0.5)
    left, right, bottom = near, width - far, height - far
    x0, y0 = left // factor * factor, top // factor * factor
    x1, y1 = -(-right // factor) * factor, -(-bottom // factor) * factor
    return x0, y0, x1 - x0, y1 - y0


def css_size(width, height, scale, factor, dpi=96):
    """The page's size in CSS pixels: its GTK pixels, which the web engine
    zooms by the font DPI."""
    _, _, w, h = page_pixels(width, height, scale, factor)
    return int(w // factor * 96 / dpi), int(h // factor * 96 / dpi)


def last_view(world):
    views = world.log.matching(lambda r: r.path == "/beacon/view")
    if not views:
        return None
    q = views[-1].query
    return int(q["w"][0]), int(q["h"][0]), float(q["dpr"][0])


def wait_view(world, width, height, dpr, what, since=None):
    """Until the page last reported this CSS size and pixel ratio (after
    `since`, when given)."""
    def shown():
        if since is not None and not world.log.matching(
                lambda r: r.path == "/beacon/view" and r.time >= since):
            return False
        return last_view(world) == (width, height, dpr)
    try:
        harness.wait_until(shown, "", 10)
    except Failure:
        raise Failure(f"expected the page to fill {width}x{height} CSS pixels at {dpr} device "
                      f"pixels each{' ' + what if what else ''}; it last reported "
                      f"{last_view(world)}") from None


def presses_since(world, since):
    return world.log.matching(lambda r: r.path == "/beacon/press" and r.time >= since)


# --- The frame -----------------------------------------------------------------------


def paint(world, options, width, height, scale):
    out = os.path.join(world.folder, "painted.ppm")
    result = subprocess.run([options.tool, "frame", world.profile, out, str(width), str(height),
                             f"{scale:g}", f"tab={TITLE}\t{PAGE}", f"address={PAGE}"],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise Failure("lumarind-tool frame failed: " + result.stderr.strip())
    fields = []
    for line in result.stdout.splitlines():
        kind, _, *numbers = line.split()
        if kind == "field":
            fields.append(tuple(float(n) * scale for n in numbers))
    return harness.read_ppm(out), fields


def with_page_of(image, source, rect):
    """`image` with the pixels of `rect` taken from `source`."""
    x, y, w, h = rect
    rgb = bytearray(image.rgb)
    for row in range(y, min(y + h, image.height)):
        start = 3 * (row * image.width + x)
        rgb[start:start + 3 * w] = source.rgb[start:start + 3 * w]
    return harness.Image(image.width, image.height, rgb)


def check_frame(world, options, run, scale, factor, what):
    """The whole window, the border around the page included, comes to equal
    the headless painter's frame at `scale`, outside the page and the fields."""
    deadline = time.monotonic() + 10
    while True:
        shot = browsers.wait_stable(run.display, run.window)
        painted, fields = paint(world, options, shot.width, shot.height, scale)
        found = []
        if painted.width == shot.width and painted.height <= shot.height:
            # The painter draws only the chrome strip of a maximized window.
            actual = shot.crop(0, 0, shot.width, painted.height)
            page = page_pixels(shot.width, shot.height, scale, factor)
            expected = with_page_of(painted, actual, page)
            masks = [(math.floor(x) - 2, math.floor(y) - 2, math.ceil(w) + 4, math.ceil(h) + 4)
                     for x, y, w, h in fields]
            found = harness.differences(actual, expected, masks)
            if not found:
                return
        if time.monotonic() > deadline:
            break
    base = os.path.join(world.folder, what.replace(" ", "-"))
    shot.save_png(base + "-window.png")
    painted.save_png(base + "-painter.png")
    if painted.width != shot.width or painted.height > shot.height:
        raise Failure(f"{what}: the window is {shot.width}x{shot.height}, the painter's frame "
                      f"{painted.width}x{painted.height}; images in {base}-*.png")
    harness.difference_image(actual, expected, found).save_png(base + "-differences.png")
    raise Failure(f"{what}: {len(found)} pixels differ from the painter's frame, the first at "
                  f"{found[:6]}; window {actual.pixel(*found[0])}, painter "
                  f"{expected.pixel(*found[0])}; images in {base}-*.png")


# --- Cases -----------------------------------------------------------------------------


def drag(display, x, y, dx, dy):
    """Presses at the screen point, moves the pointer by (dx, dy) in steps and
    releases."""
    display.xdotool("mousemove", "--sync", str(x), str(y))
    time.sleep(0.2)
    display.xdotool("mousedown", "1")
    time.sleep(0.4)
    for step in (1, 2, 3):
        display.xdotool("mousemove", "--sync", str(x + dx * step // 3), str(y + dy * step // 3))
        time.sleep(0.15)
    time.sleep(0.3)
    display.xdotool("mouseup", "1")


def edges_resize_over_a_page(world):
    """Every edge and corner of a restored window showing a page resizes it
    from the outer 5 pixels; the page never sees those presses, and gets every
    pixel inside them."""
    world.start_window_manager()
    run = start(world, OPTIONS)
    x0, y0, width, height = 200, 200, 1000, 700
    near, far = border_pixels(1)
    css_w, css_h = css_size(width, height, 1, 1)
    failures = []

    def expect(check):
        try:
            check()
        except Failure as failure:
            failures.append(str(failure))

    misplaced = []  # the page once failed to fill the window as it should

    def placed():
        place(run, x0, y0, width, height)
        if misplaced:
            time.sleep(1)  # said once; the page only needs to settle now
            return
        try:
            wait_view(world, css_w, css_h, 1, f"in a {width}x{height} window")
        except Failure as failure:
            misplaced.append(True)
            failures.append(str(failure))

    # Each drag starts on the border pixel next to the page (or the chrome).
    inner_left, inner_top, inner_right, inner_bottom = near - 1, near - 1, width - far, height - far
    cases = (
        ("left", (inner_left, height // 2), (-30, 0), (-30, 0, 30, 0)),
        ("right", (inner_right, height // 2), (30, 0), (0, 0, 30, 0)),
        ("bottom", (width // 2, inner_bottom), (0, 30), (0, 0, 0, 30)),
        ("bottom-left corner", (inner_left, inner_bottom), (-30, 30), (-30, 0, 30, 30)),
        ("bottom-right corner", (inner_right, inner_bottom), (30, 30), (0, 0, 30, 30)),
        ("top", (width // 2, inner_top), (0, -30), (0, -30, 0, 30)),
        ("top-left corner", (inner_left, inner_top), (-30, -30), (-30, -30, 30, 30)),
        ("top-right corner", (inner_right, inner_top), (30, -30), (0, -30, 30, 30)),
    )
    for name, (x, y), (dx, dy), change in cases:
        placed()
        since = time.monotonic()
        drag(run.display, x0 + x, y0 + y, dx, dy)
        expected = tuple(a + b for a, b in zip((x0, y0, width, height), change))
        try:
            harness.wait_until(lambda: run.display.geometry(run.window) == expected, "", 5)
        except Failure:
            failures.append(f"a drag from the {name} left the window at "
                            f"{run.display.geometry(run.window)}, expected {expected}")
        else:
            # The page follows the new size, inside the border.
            expect(lambda: wait_view(world, *css_size(expected[2], expected[3], 1, 1), 1,
                                     f"after the drag from the {name}"))
        time.sleep(0.5)  # a press the page saw has reached the server by now
        pressed = presses_since(world, since)
        if pressed:
            failures.append(f"the drag from the {name} reached the page: "
                            + ", ".join(str(r) for r in pressed))

    # The page's own outermost pixels are its: a click there reaches it.
    placed()
    for name, (x, y), (ex, ey) in (
            ("left", (near, height // 2), (0, None)),
            ("right", (width - far - 1, height // 2), (css_w - 1, None)),
            ("bottom", (width // 2, height - far - 1), (None, css_h - 1))):
        since = time.monotonic()
        run.display.click(run.window, x, y)
        try:
            press = world.log.wait_for(
                lambda r: r.path == "/beacon/press" and r.time >= since
                and r.query.get("event") == ["mousedown"],
                f"a click on the page's {name} edge at the window's {x},{y} to reach the page", 5)
        except Failure as failure:
            failures.append(str(failure).split(";")[0])
            continue
        got = (int(press.query["x"][0]), int(press.query["y"][0]))
        if (ex is not None and got[0] != ex) or (ey is not None and got[1] != ey):
            failures.append(f"a click at the window's {x},{y} reached the page at {got}, expected "
                            f"{'x' if ex is not None else 'y'} = {ex if ex is not None else ey}")
    if failures:
        raise Failure("\n  " + "\n  ".join(failures))


def maximize_and_restore_relay_the_page(world):
    """The window's maximize button fills the screen with the page, which then
    has no border around it, up to the screen's edge; restoring brings the
    border back."""
    world.start_window_manager()
    run = start(world, OPTIONS)
    width, height = 1000, 700
    place(run, 200, 200, width, height)
    wait_view(world, *css_size(width, height, 1, 1), 1, f"in a {width}x{height} window")
    screen = SCREEN

    def toggle(window_width):
        # The window buttons' middle one, 42 x 33 units at W - 88 on the tabs' row.
        run.display.click(run.window, window_width - 88 + 21, 5 + 16)
        run.display.move_pointer(run.window, window_width // 2, window_width // 4)

    failures = []
    toggle(width)
    try:
        harness.wait_until(lambda: run.display.geometry(run.window)[2:] == screen, "", 10)
    except Failure:
        raise Failure(f"expected the maximize button to fill the {screen} screen; the window is "
                      f"{run.display.geometry(run.window)}") from None
    try:
        wait_view(world, screen[0], screen[1] - CHROME, 1, "in the maximized window")
    except Failure as failure:
        failures.append(str(failure))
    since = time.monotonic()
    run.display.click(run.window, 0, screen[1] // 2)  # no border: the page's
    try:
        press = world.log.wait_for(lambda r: r.path == "/beacon/press" and r.time >= since
                                   and r.query.get("event") == ["mousedown"],
                                   "a click at the maximized window's edge to reach the page", 5)
        if press.query["x"] != ["0"]:
            failures.append(f"a click at the maximized window's left edge reached the page at "
                            f"x = {press.query['x'][0]}, expected 0")
    except Failure as failure:
        failures.append(str(failure).split(";")[0])

    toggle(screen[0])
    try:
        harness.wait_until(lambda: run.display.geometry(run.window)[2:] == (width, height), "", 10)
        wait_view(world, *css_size(width, height, 1, 1), 1, "in the restored window")
    except Failure as failure:
        failures.append(str(failure) or f"expected the window restored to {width}x{height}; it "
                        f"is {run.display.geometry(run.window)}")
    if failures:
        raise Failure("\n  " + "\n  ".join(failures))


def scale_changes_relay_everything(world):
    """A change of the desktop's scale or font DPI while a page shows lays the
    whole frame, the page and its border out again at once at the new scale."""
    world.start_window_manager()
    settings = DesktopSettings(world)
    run = start(world, OPTIONS)
    width, height = 800, 600
    place(run, 0, 0, width, height)
    run.display.move_pointer(run.window, width // 2, height // 2)  # over the page

    failures = []
    steps = (("scale 1 at the start", 1, 96, 1), ("scale 2", 2, 96, 2),
             ("back to scale 1", 1, 96, 1), ("font DPI 144", 1.5, 144, 1),
             ("font DPI 96 again", 1, 96, 1))
    for step, (name, scale, dpi, factor) in enumerate(steps):
        since = None
        if step > 0:
            since = time.monotonic()
            settings.change(factor, dpi)
        size = (round(width * scale), round(height * scale))

        def expect(check):
            try:
                check()
            except Failure as failure:
                failures.append(f"{name}: {failure}")

        def keeps_its_size():
            try:
                harness.wait_until(lambda: run.display.geometry(run.window)[2:] == size, "", 10)
            except Failure:
                raise Failure(f"the window is {run.display.geometry(run.window)[2:]} pixels, "
                              f"expected {size}: the same size in layout units") from None

        expect(keeps_its_size)
        expect(lambda: wait_view(world, *css_size(size[0], size[1], scale, factor, dpi), factor,
                                 "", since=since))
        expect(lambda: check_frame(world, OPTIONS, run, scale, factor, f"the frame at {name}"))
    if failures:
        raise Failure("\n  " + "\n  ".join(failures))


CASES = {case.__name__: case for case in (edges_resize_over_a_page,
                                          maximize_and_restore_relay_the_page,
                                          scale_changes_relay_everything)}

if __name__ == "__main__":
    OPTIONS = browsers.arguments(sys.argv[1:])
    harness.main(CASES, make_world)
