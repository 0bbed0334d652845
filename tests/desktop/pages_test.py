"""What the real lumarind shows in a tab when a page cannot be had, and how a
page without colours of its own looks, judged from screenshots under Xvfb:

    pages_test.py CASE --browser lumarind --tool lumarind-tool [--kova-host ...]

A page is readable when enough of its pixels stand out from its background
by the 4.5:1 contrast that WCAG asks of text.
"""

import collections
import os
import signal
import ssl
import sys
import time

import browsers
import harness
import pages
from browsers import WIDTH
from harness import Failure

SITE = f"https://{pages.SITE}"
CONTENT_TOP = 93  # the chrome strip's height at scale 1
MOTION_OFF = '{"motion":false}'
NO_SUCH_HOST = "nohost.test"  # never in the run's /etc/hosts
UNTRUSTED = "untrusted.test"  # served with a certificate of a CA nobody trusts
UNTRUSTED_PORT = 8443
LATE_PORT = 8444  # refuses connections until the test starts serving on it
TEXT_CONTRAST = 4.5
TEXT_PIXELS = 150  # a few words' worth of glyph cores


def make_world(options):
    world = browsers.make_world(options)
    # The untrusted host resolves like the others (the run's /etc/hosts is
    # this file, bound over it).
    with open(os.path.join(world.folder, "hosts"), "a") as file:
        file.write(f"127.0.0.1 {UNTRUSTED}\n")
    # A CA made for this run that the system does not trust, and a server
    # certificate of it for the untrusted host.
    _, cert, key = harness.make_certificates(os.path.join(world.folder, "other-ca"), [UNTRUSTED])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    routes = pages.routes(options.kova_host, options.party_host, browsers.search_host(options))
    world.servers.append(harness.serve(world.log, "https", UNTRUSTED_PORT, routes, context))
    return world


def start(world, *args):
    browsers.write_preferences(world, MOTION_OFF)
    return browsers.start_lumarind(world, OPTIONS, *args)


def loaded(name):
    return lambda r: r.path == "/beacon/load" and r.query.get("page") == [name]


def enter_address(run, text):
    run.display.key("ctrl+l")
    run.display.type(text)
    run.display.key("Return")


# --- Reading a page from its pixels -----------------------------------------------


def luminance(rgb):
    """WCAG relative luminance of an sRGB colour."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


class Reading:
    """The page area of a screenshot: its background (the commonest colour)
    and how many pixels stand out from it as text does."""

    def __init__(self, image):
        self.image = image
        colours = collections.Counter(image.rgb[i:i + 3] for i in range(0, len(image.rgb), 3))
        self.background = tuple(colours.most_common(1)[0][0])
        self.text_pixels = sum(n for colour, n in colours.items()
                               if contrast(tuple(colour), self.background) >= TEXT_CONTRAST)
        self.strongest = max(contrast(tuple(c), self.background) for c in colours)

    def readable(self):
        return self.text_pixels >= TEXT_PIXELS

    def __str__(self):
        return (f"background {self.background}, {self.text_pixels} pixels at {TEXT_CONTRAST}:1 "
                f"or more, strongest contrast {self.strongest:.2f}:1")


def read_page(run):
    shot = run.display.screenshot(run.window)
    return Reading(shot.crop(0, CONTENT_TOP, shot.width, shot.height - CONTENT_TOP))


def wait_reading(world, run, what, accept, timeout=20):
    """The page area once it has stopped changing and `accept` takes it."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        browsers.wait_stable(run.display, run.window)
        last = read_page(run)
        if accept(last):
            return last
        time.sleep(0.3)
    path = os.path.join(world.folder, what.replace(" ", "-") + ".png")
    last.image.save_png(path)
    raise Failure(f"expected {what} within {timeout} s; the page area shows {last} ({path})")


def wait_readable(world, run, what, timeout=20):
    return wait_reading(world, run, what, Reading.readable, timeout)


def check_strip(world, run, title, address):
    """The chrome strip shows one web tab with this title (the native
    address field is masked by the comparison)."""
    run.display.move_pointer(run.window, WIDTH // 2, CONTENT_TOP + 300)
    deadline = time.monotonic() + 10
    while True:
        shot = browsers.wait_stable(run.display, run.window)
        painted = browsers.paint(world, OPTIONS, shot.width, shot.height,
                                 f"tab={title}\t{address}", f"address={address}")
        actual = shot.crop(0, 0, shot.width, CONTENT_TOP)
        expected = painted.image.crop(0, 0, shot.width, CONTENT_TOP)
        masks = [(x - 2, y - 2, w + 4, h + 4) for _, x, y, w, h in painted.fields]
        found = harness.differences(actual, expected, masks)
        if not found:
            return
        if time.monotonic() > deadline:
            base = os.path.join(world.folder, "strip")
            actual.save_png(base + "-window.png")
            expected.save_png(base + "-painter.png")
            raise Failure(f"expected the strip of a tab titled {title!r}; {len(found)} pixels "
                          f"differ, images in {base}-*.png")


def read_bookmarks(world):
    try:
        with open(os.path.join(world.profile, "bookmarks-v1.txt")) as file:
            return file.read()
    except FileNotFoundError:
        return ""


# --- Cases ------------------------------------------------------------------------


def unknown_host_is_readable(world):
    """A host that does not resolve: a readable page in the tab, which keeps
    the address (Ctrl+D bookmarks it)."""
    address = f"https://{NO_SUCH_HOST}/"
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    run.display.focus(run.window)
    enter_address(run, address)
    check_strip(world, run, NO_SUCH_HOST, address)
    wait_readable(world, run, "the failed load to show a readable page")
    run.display.key("ctrl+d")
    harness.wait_until(lambda: f"\t{address}\n" in read_bookmarks(world),
                       f"Ctrl+D to bookmark the address that failed, {address}; the bookmarks "
                       f"file holds {read_bookmarks(world)!r}", 10)


def refused_then_reload(world):
    """A port that refuses connections: a readable page; once the port
    serves, Reload asks for the page again and shows it."""
    address = f"{SITE}:{LATE_PORT}/p/late"
    run = start(world, address)
    check_strip(world, run, pages.SITE, address)
    refused = wait_readable(world, run, "the refused connection to show a readable page")
    if world.log.matching(lambda r: r.path == "/p/late"):
        raise Failure("the page was served before its port was open")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls = os.path.join(world.folder, "tls")
    context.load_cert_chain(os.path.join(tls, "server.pem"), os.path.join(tls, "server.key"))
    world.servers.append(harness.serve(world.log, "https", LATE_PORT, pages.routes(
        OPTIONS.kova_host, OPTIONS.party_host, browsers.search_host(OPTIONS)), context))
    run.display.key("F5")
    world.log.wait_for(loaded("late"), "Reload to ask for the page again and load it")
    wait_reading(world, run, "the page itself after Reload",
                 lambda reading: reading.background != refused.background)


def untrusted_certificate_is_refused(world):
    """A certificate of a CA the system does not trust: a readable page, the
    server's page is never asked for, and the page offers no way on."""
    address = f"https://{UNTRUSTED}:{UNTRUSTED_PORT}/p/secret"
    run = start(world, address)
    check_strip(world, run, UNTRUSTED, address)
    wait_readable(world, run, "the untrusted certificate to show a readable page")
    # Whatever the page could offer (a link, a button) takes the keyboard.
    run.display.click(run.window, WIDTH // 2, CONTENT_TOP + 200)
    for _ in range(4):
        run.display.key("Tab")
        run.display.key("Return")
        run.display.key("space")
    time.sleep(2)
    asked = world.log.matching(lambda r: r.host == UNTRUSTED)
    if asked:
        raise Failure("the untrusted server was asked for " + ", ".join(map(str, asked)))


def web_processes(run):
    found = []
    for pid in harness.process_tree(run.process.pid):
        try:
            with open(f"/proc/{pid}/comm") as file:
                if file.read().strip().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            continue
    return found


def killed_web_process_recovers(world):
    """The web process killed under a page: the tab says so readably, the
    chrome still opens tabs and pages, and Reload brings the page back."""
    address = f"{SITE}/p/victim"
    run = start(world, address)
    world.log.wait_for(loaded("victim"), "the page to load")
    shown = wait_reading(world, run, "the page to show", lambda r: True)
    victims = harness.wait_until(lambda: web_processes(run), "a web process to show the page")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    wait_reading(world, run, "the tab to say readably that its page stopped",
                 lambda r: r.readable() and r.background != shown.background)
    if run.process.poll() is not None:
        raise Failure("the browser ended with its web process")
    run.display.focus(run.window)
    run.display.key("ctrl+t")
    time.sleep(0.5)
    enter_address(run, f"{SITE}/p/another")
    world.log.wait_for(loaded("another"), "a new tab to open and load a page")
    run.display.key("ctrl+1")
    time.sleep(0.5)
    before = len(world.log.matching(loaded("victim")))
    run.display.key("F5")
    harness.wait_until(lambda: len(world.log.matching(loaded("victim"))) > before,
                       "Reload to load the page again", 20)
    wait_reading(world, run, "the page itself after Reload",
                 lambda r: r.background == shown.background)


def bare_page_on_white(world):
    """A page that sets no background shows its dark text on white; a page
    with a background of its own keeps it."""
    run = start(world, f"{SITE}/bare/bare")
    world.log.wait_for(loaded("bare"), "the page without a background to load")
    bare = wait_readable(world, run, "the page without a background to be readable")
    if bare.background != (255, 255, 255):
        raise Failure(f"expected the page without a background on white; it shows {bare}")
    run.display.focus(run.window)
    enter_address(run, f"{SITE}/p/own")
    world.log.wait_for(loaded("own"), "the page with its own background to load")
    wait_reading(world, run, "the page's own background, #dfe8f5",
                 lambda r: r.background == (0xDF, 0xE8, 0xF5))


def light_share(image, step=97):
    """The share of a sample of the image's pixels that are light."""
    samples = range(0, len(image.rgb), 3 * step)
    light = sum(1 for i in samples if luminance(tuple(image.rgb[i:i + 3])) > 0.5)
    return light / len(samples)


def nothing_light_before_the_page(world):
    """While a dark page waits for its stylesheet, the new tab shows nothing
    light: no white (nor the toolkit's grey) before the page paints."""
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    run.display.focus(run.window)
    enter_address(run, f"{SITE}/late-dark")
    deadline = time.monotonic() + pages.LATE_STYLE_DELAY + 4
    while time.monotonic() < deadline:
        shot = run.display.screenshot(run.window)
        area = shot.crop(0, CONTENT_TOP, shot.width, shot.height - CONTENT_TOP)
        if light_share(area) > 0.25:
            path = os.path.join(world.folder, "light.png")
            area.save_png(path)
            raise Failure(f"the page area turned light before the page painted ({path})")
    world.log.wait_for(loaded("late-dark"), "the dark page to load")
    wait_reading(world, run, "the dark page's own colour",
                 lambda r: r.background == pages.LATE_DARK)


CASES = {case.__name__: case for case in (
    unknown_host_is_readable, refused_then_reload, untrusted_certificate_is_refused,
    killed_web_process_recovers, bare_page_on_white, nothing_light_before_the_page)}

if __name__ == "__main__":
    OPTIONS = browsers.arguments(sys.argv[1:])
    harness.main(CASES, lambda: make_world(OPTIONS))
