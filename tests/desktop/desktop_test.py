"""The real lumarind under Xvfb, driven with real X input, against the run's
own HTTPS and plain-HTTP servers. One case per run:

    desktop_test.py CASE --browser lumarind --tool lumarind-tool [--kova-host ...]
"""

import math
import os
import signal
import sys
import time
import wave

import browsers
import harness
import pages
from browsers import HEIGHT, WIDTH
from harness import Failure, log

SITE = f"https://{pages.SITE}"
CONTENT_TOP = 93  # the chrome strip's height at scale 1
MOTION_OFF = '{"motion":false}'  # a still background, so frames can be compared
# The page lies inside a restored window's resize border: 5 pixels at its left
# edge, 4 at its right and bottom ones, at scale 1.
BORDER_SIDES, BORDER_BOTTOM = 9, 4


def page_size(width, height):
    return width - BORDER_SIDES, height - CONTENT_TOP - BORDER_BOTTOM


def loaded(name):
    return lambda r: r.path == "/beacon/load" and r.query.get("page") == [name]


def fetched(path, scheme="https"):
    return lambda r: r.scheme == scheme and r.path == path


def start(world, *args):
    return browsers.start_lumarind(world, OPTIONS, *args)


def focus_page(run):
    """Keyboard focus into the web view: a click on the page's body."""
    run.display.focus(run.window)
    run.display.click(run.window, WIDTH // 2, CONTENT_TOP + 300)
    time.sleep(0.3)


def enter_address(run, text):
    """Ctrl+L, the text typed, then Enter, as a person opens an address."""
    run.display.key("ctrl+l")
    run.display.type(text)
    run.display.key("Return")


def read_profile_file(world, name):
    try:
        with open(os.path.join(world.profile, name), "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def strip_settings(title, address):
    return [f"tab={title}\t{address}", f"address={address}"]


def frame_differences(world, run, settings, height):
    shot = browsers.wait_stable(run.display, run.window)
    painted = browsers.paint(world, OPTIONS, shot.width, shot.height, *settings)
    rows = min(height or painted.image.height, painted.image.height, shot.height)
    actual = shot.crop(0, 0, painted.image.width, rows)
    expected = painted.image.crop(0, 0, painted.image.width, rows)
    # Two pixels round a native field cover its frame and the caret.
    masks = [(x - 2, y - 2, w + 4, h + 4) for _, x, y, w, h in painted.fields]
    return painted, actual, expected, harness.differences(actual, expected, masks)


def check_frame(world, run, settings, what, height=None):
    """The window's frame comes to equal the headless painter's, outside the
    native fields; `height` limits the comparison to the top rows. Looking
    again for a while covers a title still on its way to the tab and a clock
    that turned its minute between screenshot and painting: the home page
    repaints its clock every 10 s, so the looking goes on a little longer."""
    deadline = time.monotonic() + 12
    while True:
        painted, actual, expected, found = frame_differences(world, run, settings(), height)
        if not found:
            return painted
        if time.monotonic() > deadline:
            break
    base = os.path.join(world.folder, what.replace(" ", "-"))
    actual.save_png(base + "-window.png")
    expected.save_png(base + "-painter.png")
    harness.difference_image(actual, expected, found).save_png(base + "-differences.png")
    raise Failure(f"{what}: {len(found)} pixels differ from the painter's frame, the first at "
                  f"{found[:6]}; window {actual.pixel(*found[0])}, painter "
                  f"{expected.pixel(*found[0])}; images in {base}-*.png")


# --- Cases ------------------------------------------------------------------------


def argument_loads(world):
    start(world, f"{SITE}/p/argument")
    request = world.log.wait_for(loaded("argument"), "the address given as the argument to load")
    expected = page_size(WIDTH, HEIGHT)
    if (request.query.get("w"), request.query.get("h")) != ([str(expected[0])], [str(expected[1])]):
        raise Failure(f"expected the page below the {CONTENT_TOP}-pixel chrome and inside the "
                      f"resize border, {expected[0]}x{expected[1]}; it reported "
                      f"{request.query.get('w')}x{request.query.get('h')}")


def typed_address_loads(world):
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    run.display.focus(run.window)
    enter_address(run, f"{pages.SITE}/p/typed")
    world.log.wait_for(loaded("typed"), "the typed address, completed to HTTPS, to load")
    # Words become a search on the build's search host, typed after Ctrl+L
    # pressed inside the page.
    enter_address(run, "lumarind end to end")
    try:
        search = world.log.wait_for(
            lambda r: r.host == browsers.search_host(OPTIONS) and r.path == "/",
            "typed words to open the web search")
    except Failure as failure:
        if len(world.log.matching(fetched("/p/typed"))) > 1:  # the r of "lumarind"
            raise Failure(f"{failure}\nthe page was reloaded while typing: the letters were read "
                          "with Ctrl still held after Ctrl+L") from None
        raise
    if search.query.get("q") != ["lumarind end to end"]:
        raise Failure(f"expected the search for 'lumarind end to end', got {search}")


def title_reaches_bookmark(world):
    browsers.write_preferences(world, MOTION_OFF)
    address = f"{SITE}/p/bookmark"
    run = start(world, address)
    world.log.wait_for(loaded("bookmark"), "the page to load")
    run.display.move_pointer(run.window, WIDTH // 2, CONTENT_TOP + 300)
    check_frame(world, run, lambda: strip_settings(pages.TITLES["bookmark"], address),
                "tab with the page's title", height=CONTENT_TOP)
    focus_page(run)
    run.display.key("ctrl+d")
    expected = f"{pages.TITLES['bookmark']}\t{SITE}/p/bookmark\n".encode()
    harness.wait_until(lambda: read_profile_file(world, "bookmarks-v1.txt") == expected,
                       f"Ctrl+D inside the page to save the bookmark {expected!r}; the file holds "
                       f"{read_profile_file(world, 'bookmarks-v1.txt')!r}", 10)


def plain_http_never_reached(world):
    # A plain-HTTP first argument is ignored; a redirect to plain HTTP stops.
    run = start(world, f"http://{pages.PLAIN}/p/argument")
    browsers.wait_painted(run.display, run.window)
    run.display.focus(run.window)
    enter_address(run, f"{SITE}/to-plain")
    world.log.wait_for(fetched("/to-plain"), "the redirecting page to be asked for")
    time.sleep(2)
    enter_address(run, f"{SITE}/p/after")
    world.log.wait_for(loaded("after"), "the next page to load after the refused redirect")
    plain = world.log.matching(lambda r: r.scheme == "http")
    if plain:
        raise Failure("the plain-HTTP server was reached: " + ", ".join(map(str, plain)))


def files_under(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(root, name)


def holds_payload(path):
    try:
        with open(path, "rb") as file:
            return pages.PAYLOAD[:64] in file.read(1 << 20)
    except OSError:
        return False


def no_window_no_download(world):
    run = start(world, f"{SITE}/popup")
    world.log.wait_for(lambda r: r.path == "/beacon/popup-done",
                       "the page to try its windows and downloads and still be showing", 25)
    time.sleep(1.5)
    windows = run.display.windows(pid=run.process.pid)
    if len(windows) != 1:
        raise Failure(f"expected only the browser's window, found {len(windows)}: {windows}")
    popped = world.log.matching(lambda r: r.path.startswith("/p/popped"))
    if popped:
        raise Failure("a new window loaded " + ", ".join(map(str, popped)))
    written = [p for p in files_under(world.folder) if holds_payload(p)]
    if written:
        raise Failure("the download was written to " + ", ".join(written))


def own_profiles(world):
    kova, party = OPTIONS.kova_host, OPTIONS.party_host
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    run.display.focus(run.window)
    cookie = pages.ORDINARY_COOKIE + "=1"
    for host in (kova, "www." + party):  # each in an ordinary tab of its own
        run.display.key("ctrl+t" if host != kova else "ctrl+l")
        run.display.type(f"https://{host}/set-cookie")
        run.display.key("Return")
        world.log.wait_for(lambda r: r.host == host and r.path == "/cookie-probe"
                           and cookie in r.cookies,
                           f"the ordinary tab on {host} to keep its cookie (the control)")
    run.display.key("alt+s")
    kova_home = world.log.wait_for(lambda r: r.host == kova and r.path == "/",
                                   "Alt+S to open the Kova tab on its base address")
    run.display.key("alt+p")
    party_home = world.log.wait_for(lambda r: r.host == party and r.path == "/",
                                    "Alt+P to open the watch party on its base address")
    for request in (kova_home, party_home):
        if pages.ORDINARY_COOKIE in request.cookies:
            raise Failure(f"an ordinary tab's cookie reached {request}")
    for folder in ("KOVA", "KOVA-Watch-Party"):
        if not os.path.isdir(os.path.join(world.profile, folder)):
            raise Failure(f"expected the web data folder {folder} inside the profile")
    # Back in the ordinary tab, the Kova tab's own cookie is not sent.
    run.display.key("ctrl+1")
    run.display.key("F5")
    again = world.log.wait_for(lambda r: r.host == kova and r.path == "/set-cookie"
                               and r.time > kova_home.time, "F5 to reload the ordinary Kova-host tab")
    if "e2e_kova" in again.cookies or cookie not in again.cookies:
        raise Failure(f"expected the ordinary tab's cookie alone, got {again}")


def write_tone(path, seconds=8, rate=22050):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = bytearray()
        for i in range(seconds * rate):
            value = int(8000 * math.sin(2 * math.pi * 440 * i / rate))
            frames += value.to_bytes(2, "little", signed=True)
        out.writeframes(bytes(frames))


def music_plays(world):
    browsers.write_preferences(world, MOTION_OFF)
    # In the home folder, so the chooser's location entry takes a short path.
    tone = os.path.join(world.home, "tone.wav")
    write_tone(tone)
    world.start_sound()
    run = start(world)
    browsers.wait_stable(run.display, run.window)
    home = browsers.paint(world, OPTIONS, WIDTH, HEIGHT)
    run.display.focus(run.window)
    run.display.click(run.window, *home.centre("OpenPanel:Music"))
    empty = check_frame(world, run, lambda: ["panel=Music", browsers.local_time_setting()],
                        "empty music panel")
    run.display.click(run.window, *empty.centre("ChooseTrack"))
    dialog = harness.wait_until(
        lambda: [w for w in run.display.windows(pid=run.process.pid) if w != run.window],
        "the file chooser to open", 15)[0]
    # The location entry opens with Ctrl+L; on a slow machine the first keys
    # may arrive before it takes them, and its completion may take an Enter.
    # So the whole path is typed again (over what is there) until the chooser
    # closes; no key is sent once it is closing, as it would reach the panel.
    def closed(seconds):
        deadline = time.monotonic() + seconds
        while dialog in run.display.windows(pid=run.process.pid):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.2)
        return True

    for _ in range(5):
        if closed(0):
            break
        run.display.focus(dialog)
        run.display.key("ctrl+l")
        time.sleep(0.5)
        run.display.key("ctrl+a")
        run.display.type("~/tone.wav")
        if closed(1):
            break
        run.display.key("Return")
        if closed(5):
            break
    harness.wait_until(lambda: run.window in run.display.windows(pid=run.process.pid)
                       and dialog not in run.display.windows(pid=run.process.pid),
                       "the file chooser to close after choosing the file", 15)
    x, y, w, h = empty.region("Inert")  # the panel's card
    card = (round(x), round(y), round(w), round(h))

    def card_unlike(before):
        now = run.display.screenshot(run.window).crop(*card)
        return now if now.rgb != before.rgb else None

    # The first open of a run may first build GStreamer's registry and load
    # its plugins: slow on a loaded machine, so the track is waited for.
    try:
        harness.wait_until(lambda: card_unlike(empty.image.crop(*card)),
                           "the music panel to show the chosen track", 40, 0.5)
    except Failure:
        raise Failure("the music panel still shows no track after choosing " + tone) from None
    time.sleep(0.5)  # past the repaint that showed the track
    first = run.display.screenshot(run.window).crop(*card)
    try:
        harness.wait_until(lambda: card_unlike(first), "the track's position to move", 10, 0.5)
    except Failure:
        first.save_png(os.path.join(world.folder, "music-first.png"))
        raise Failure("the track's position did not move in 10 s; panel in music-first.png") from None


def frame_matches_painter(world):
    """The home page, then a page's chrome strip, as the headless painter draws them."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world)
    run.display.move_pointer(run.window, 5, HEIGHT - 5)  # over nothing that lights up
    check_frame(world, run, lambda: [browsers.local_time_setting()], "home page")
    address = f"{SITE}/p/strip"
    run.display.focus(run.window)
    enter_address(run, address)
    world.log.wait_for(loaded("strip"), "the page to load")
    run.display.move_pointer(run.window, WIDTH // 2, CONTENT_TOP + 300)
    time.sleep(2.5)  # past any notice
    check_frame(world, run, lambda: strip_settings(pages.TITLES["strip"], address),
                "chrome strip", height=CONTENT_TOP)


def resize_relays(world):
    browsers.write_preferences(world, MOTION_OFF)
    address = f"{SITE}/p/strip"
    run = start(world, address)
    world.log.wait_for(loaded("strip"), "the page to load")
    run.display.move_pointer(run.window, 300, CONTENT_TOP + 200)
    for width, height in ((760, 540), (1200, 820)):
        run.resize(width, height)
        page = page_size(width, height)
        world.log.wait_for(lambda r: r.path == "/beacon/resize"
                           and (r.query.get("w"), r.query.get("h")) == ([str(page[0])],
                                                                        [str(page[1])]),
                           f"the page to fill {page[0]}x{page[1]} below the chrome, inside the "
                           "resize border")
        time.sleep(0.5)
        check_frame(world, run, lambda: strip_settings(pages.TITLES["strip"], address),
                    f"chrome strip at {width}x{height}", height=CONTENT_TOP)


def close_button_exits(world):
    browsers.write_preferences(world, MOTION_OFF)
    with open(os.path.join(world.profile, "bookmarks-v1.txt"), "w") as file:
        file.write(f"Kept\t{SITE}/p/kept\n")
    before = {name: read_profile_file(world, name) for name in ("shell-v1.json", "bookmarks-v1.txt")}
    run = start(world)
    browsers.wait_stable(run.display, run.window)
    home = browsers.paint(world, OPTIONS, WIDTH, HEIGHT)
    run.display.focus(run.window)
    run.display.click(run.window, *home.centre("CloseWindow"))
    status = run.wait_exit()
    if status != 0:
        raise Failure(f"expected exit status 0 after the close button, got {status}; output:\n"
                      + world.processes.output("lumarind")[-3000:])
    after = {name: read_profile_file(world, name) for name in before}
    if after != before:
        raise Failure(f"the profile files changed: {before} became {after}")
    left = [n for n in os.listdir(world.profile) if n.endswith(".tmp")]
    if left:
        raise Failure("temporary files left in the profile: " + ", ".join(left))


def vpn_settings_open_the_desktops(world):
    """The appearance panel's VPN row names no other system; it opens the
    desktop's network settings, or says it could not."""
    browsers.write_preferences(world, MOTION_OFF)
    programs = os.path.join(world.folder, "programs")
    os.makedirs(programs)
    env = dict(world.display.env, PATH=programs + os.pathsep + world.display.env["PATH"])
    run = browsers.Running(world, "lumarind", [OPTIONS.browser], env=env,
                           window_name="^Lumarind Browser$")
    run.resize(WIDTH, HEIGHT)
    browsers.wait_stable(run.display, run.window)
    run.display.focus(run.window)
    run.display.move_pointer(run.window, 5, HEIGHT - 5)
    run.display.key("ctrl+comma")
    panel = check_frame(world, run, lambda: ["panel=Appearance", browsers.local_time_setting()],
                        "appearance panel")
    run.display.click(run.window, *panel.centre("OpenVpnSettings"))  # none installed
    run.display.move_pointer(run.window, 5, HEIGHT - 5)  # over nothing that lights up
    check_frame(world, run, lambda: ["panel=Appearance", browsers.local_time_setting(),
                                     "notice=Could not open the VPN settings."],
                "the notice that nothing could be opened")
    called = os.path.join(world.folder, "network-settings-called")
    program = os.path.join(programs, "gnome-control-center")
    with open(program, "w") as file:
        # Written whole, then named: the case reads it as soon as it is there.
        file.write(f"#!/bin/sh\necho \"$@\" > '{called}.part' && "
                   f"/bin/mv '{called}.part' '{called}'\n")
    os.chmod(program, 0o755)
    time.sleep(2.5)  # past the notice
    run.display.click(run.window, *panel.centre("OpenVpnSettings"))
    harness.wait_until(lambda: os.path.exists(called), "the desktop's network settings to open", 10)
    with open(called) as file:
        if file.read() != "network\n":
            raise Failure("expected GNOME's settings to open on their network page")


def refused_address_notice_readable(world):
    """The notice for a refused typed address shows whole while the address
    field, a native control over the painted strip, has the focus."""
    browsers.write_preferences(world, MOTION_OFF)
    address = f"{SITE}/p/strip"
    run = start(world, address)
    world.log.wait_for(loaded("strip"), "the page to load")
    run.display.move_pointer(run.window, WIDTH // 2, CONTENT_TOP + 300)
    focus_page(run)
    typed = "javascript:alert(1)"
    enter_address(run, typed)
    time.sleep(0.5)  # the notice is painted; it shows for 2.25 s
    shot = run.display.screenshot(run.window)
    notice = "Enter a search or a valid HTTPS address."
    tab = f"tab={pages.TITLES['strip']}\t{address}"
    field = f"address={typed}", "focused=0"
    with_notice = browsers.paint(world, OPTIONS, WIDTH, HEIGHT, tab, *field, f"notice={notice}")
    without = browsers.paint(world, OPTIONS, WIDTH, HEIGHT, tab, *field)
    rows = CONTENT_TOP
    pill = harness.differences(with_notice.image.crop(0, 0, WIDTH, rows),
                               without.image.crop(0, 0, WIDTH, rows), [])
    fields = [(x - 2, y - 2, w + 4, h + 4) for _, x, y, w, h in with_notice.fields]
    hidden = [(x, y) for x, y in pill
              if any(fx <= x < fx + fw and fy <= y < fy + fh for fx, fy, fw, fh in fields)]
    if not pill or hidden:
        raise Failure(f"the notice is drawn where the address field covers it: {len(hidden)} of "
                      f"its {len(pill)} pixels lie under the field")
    actual = shot.crop(0, 0, WIDTH, rows)
    expected = with_notice.image.crop(0, 0, WIDTH, rows)
    found = harness.differences(actual, expected, fields)
    if found:
        base = os.path.join(world.folder, "notice")
        actual.save_png(base + "-window.png")
        expected.save_png(base + "-painter.png")
        raise Failure(f"the window's strip is not the painter's with the notice: {len(found)} "
                      f"pixels differ, the first at {found[:6]}; images in {base}-*.png")


# --- Faults --------------------------------------------------------------------------


def temporaries(world):
    try:
        return [n for n in os.listdir(world.profile) if n.endswith(".tmp")]
    except FileNotFoundError:
        return []


def killed_saves_leave_whole_files(world):
    """kill -9 while the browser saves its bookmarks and preferences over and
    over, at random moments and just as a temporary file appears: every time
    both files read back whole, the old content or the new, and the next start
    leaves no temporary file behind."""
    import json
    import random
    import threading

    browsers.write_preferences(world, MOTION_OFF)
    address = f"{SITE}/p/alpha"
    bookmark = f"{pages.TITLES.get('alpha', 'Alpha')}\t{address}\n".encode()
    rng = random.Random(20270101)
    row = None
    caught = 0  # rounds killed with a temporary file in the folder
    for round_number in range(10):
        just_as_a_save_begins = round_number % 2 == 1
        run = start(world, address)
        world.log.wait_for(lambda r, n=len(world.log.matching(loaded("alpha"))): len(
            world.log.matching(loaded("alpha"))) > n or None, "the page to load", 30)
        left = temporaries(world)
        if left:
            raise Failure(f"round {round_number}: the start left temporary files {left}")
        browsers.wait_painted(run.display, run.window)
        run.display.focus(run.window)
        run.display.key("ctrl+comma")
        if row is None:
            panel = browsers.paint(world, OPTIONS, WIDTH, HEIGHT, f"tab=Alpha\t{address}",
                                   "panel=Appearance")
            row = panel.centre("ToggleMotion")
        stop = threading.Event()

        def save_over_and_over():  # a bookmark toggled, then the motion setting
            while not stop.is_set():
                run.display.xdotool("key", "ctrl+d", "mousemove", "--window", str(run.window),
                                    str(row[0]), str(row[1]), "click", "1", check=False)

        saver = threading.Thread(target=save_over_and_over, daemon=True)
        saver.start()
        deadline = time.monotonic() + (10 if just_as_a_save_begins else rng.uniform(0.3, 2.5))
        while time.monotonic() < deadline:
            if just_as_a_save_begins and temporaries(world):
                break
            time.sleep(0.0005 if just_as_a_save_begins else 0.01)
        run.process.kill()
        caught += bool(temporaries(world))
        stop.set()
        run.process.wait(10)
        saver.join(10)
        marks = read_profile_file(world, "bookmarks-v1.txt")
        if marks not in (None, b"", bookmark):
            raise Failure(f"round {round_number}: the bookmarks file is neither old nor new: "
                          f"{marks!r}")
        text = read_profile_file(world, "shell-v1.json")
        try:
            preferences = json.loads(text)
        except (TypeError, ValueError):
            raise Failure(f"round {round_number}: the preferences file is not whole: {text!r}")
        if not isinstance(preferences.get("motion"), bool):
            raise Failure(f"round {round_number}: the preferences lost their motion: {text!r}")
        browsers.write_preferences(world, MOTION_OFF)  # the next frame compares with a still one
    # Where a file system makes a temporary file last only microseconds (a
    # tmpfs), no kill may land while one is there: one such kill is played,
    # a save's file of a process that is gone, beside one of a process that
    # runs (this test's), which may be a save under way and stays.
    log(f"{caught} of the rounds were killed with a temporary file there")
    gone = os.path.join(world.profile, "bookmarks-2147483000.tmp")
    running = os.path.join(world.profile, f"shell-{os.getpid()}.tmp")
    for path in (gone, running):
        with open(path, "w") as file:
            file.write('{"motion":')
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    left = temporaries(world)
    if left != [os.path.basename(running)]:
        raise Failure("expected the last start to leave only the running process's temporary "
                      f"file, it left {left}")


def make_profile_unwritable(world, how):
    """The profile a folder the browser cannot write ("read-only"), or one it
    cannot make, in a folder that refuses it ("uncreatable"); the profile's
    path as the browser is given it."""
    import subprocess
    folder = world.profile if how == "read-only" else os.path.join(world.folder, "refusing")
    os.makedirs(folder, exist_ok=True)
    for options in ("bind", "remount,bind,ro"):
        subprocess.run(["mount", "-o", options, folder, folder], check=True, timeout=30)
    return folder if how == "read-only" else os.path.join(folder, "profile")


def start_on(world, profile, *args):
    env = dict(world.display.env, LUMARIND_NATIVE_PROFILE=profile)
    run = browsers.Running(world, "lumarind", [OPTIONS.browser, *args], env=env,
                           window_name="^Lumarind Browser$")
    run.resize(WIDTH, HEIGHT)
    return run


def wait_message_box(run):
    """The browser's message box, once it shows; its window."""
    return harness.wait_until(
        lambda: [w for w in run.display.windows(pid=run.process.pid) if w != run.window],
        "a message box to show", 20)[0]


def shows_text(image):
    """Whether a box's picture holds text: many pixels far from its most
    common colour, in more than a few rows."""
    from collections import Counter
    pixels = [image.pixel(x, y) for y in range(image.height) for x in range(image.width)]
    background = Counter(pixels).most_common(1)[0][0]
    far = [i for i, p in enumerate(pixels)
           if sum(abs(a - b) for a, b in zip(p, background)) > 200]
    rows = {i // image.width for i in far}
    return len(far) > 200 and len(rows) > 10


def unwritable_profile_keeps_working(world):
    """On a profile folder that cannot be written or made, the page cannot
    open: a message box says so, readable; the home page and the tools keep
    working, and a save fails with its notice."""
    for how in ("read-only", "uncreatable"):
        profile = make_profile_unwritable(world, how)
        run = start_on(world, profile, f"{SITE}/p/unwritable")
        box = wait_message_box(run)
        time.sleep(1)  # drawn
        picture = run.display.screenshot(box)
        picture.save_png(os.path.join(world.folder, f"box-{how}.png"))
        if not shows_text(picture):
            raise Failure(f"{how}: the message box shows no text (box-{how}.png)")
        run.display.focus(box)
        run.display.key("Return")
        harness.wait_until(lambda: box not in run.display.windows(pid=run.process.pid),
                           "Enter to close the message box", 10)
        run.display.focus(run.window)
        run.display.move_pointer(run.window, 5, HEIGHT - 5)
        run.display.key("ctrl+comma")
        panel = browsers.paint(world, OPTIONS, WIDTH, HEIGHT, "panel=Appearance",
                               browsers.local_time_setting())
        run.display.click(run.window, *panel.centre("ToggleMotion"))
        run.display.move_pointer(run.window, 5, HEIGHT - 5)
        time.sleep(0.5)
        shot = run.display.screenshot(run.window)
        # The toggle was refused: motion stays as it was (on), with the notice.
        # The background moves, so only the panel's card and the notice's
        # pill are compared.
        expected = browsers.paint(world, OPTIONS, WIDTH, HEIGHT, "panel=Appearance",
                                  browsers.local_time_setting(),
                                  "notice=Could not save your changes.")
        x, y, w, h = (round(v) for v in panel.region("Inert"))
        pill = harness.differences(expected.image, panel.image, [(x, y, w, h)])
        inset = 24  # within the card's rounded corners, which blend with the background
        card = (x + inset, y + inset, w - 2 * inset, h - 2 * inset)
        found = harness.differences(shot.crop(*card), expected.image.crop(*card), [])
        # The pill's rounded edge blends with the moving background.
        unlike = [p for p in pill if shot.pixel(*p) != expected.image.pixel(*p)]
        if not pill or found or len(unlike) > len(pill) // 10:
            base = os.path.join(world.folder, f"save-{how}")
            shot.save_png(base + "-window.png")
            expected.image.save_png(base + "-painter.png")
            raise Failure(f"{how}: expected the appearance panel with the notice that the change "
                          f"could not be saved; {len(found)} pixels of the card and {len(unlike)} "
                          f"of the notice's {len(pill)} differ ({base}-*.png)")
        os.kill(run.process.pid, signal.SIGTERM)
        if run.wait_exit() != 0:
            raise Failure(f"{how}: the browser did not end with 0")


def close_request_ends_a_message_box(world):
    """A request to close the browser while a message box is up (the signals
    a desktop sends when it logs out or shuts down) ends the box, then the
    browser, the way the close button does."""
    profile = make_profile_unwritable(world, "read-only")
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        run = start_on(world, profile, f"{SITE}/p/boxed")
        wait_message_box(run)
        os.kill(run.process.pid, signal_number)
        try:
            status = run.process.wait(10)
        except Exception:
            raise Failure(f"{signal.Signals(signal_number).name} with a message box up: the "
                          "browser still runs 10 s later") from None
        if status != 0:
            raise Failure(f"{signal.Signals(signal_number).name}: exit status {status}, not 0")


# --- One browser per profile ------------------------------------------------------


def later_start(world, *args, env=None, name="lumarind-later", timeout=20, on_window=None):
    """Another start of the browser, as a launcher makes it; its exit status.
    `on_window`, when given, is called with each window it shows meanwhile."""
    process = world.processes.start(name, [OPTIONS.browser, *args], env=env or world.display.env,
                                    cwd=world.home)
    deadline = time.monotonic() + timeout
    while process.poll() is None:
        if time.monotonic() > deadline:
            raise Failure(f"expected the later start to end within {timeout} s; output:\n"
                          + world.processes.output(name)[-3000:])
        if on_window:
            for window in world.display.windows(pid=process.pid):
                on_window(window)
        time.sleep(0.1)
    return process.returncode


def bookmark_page(run, name):
    focus_page(run)
    run.display.key("ctrl+d")


def bookmarks_hold(world, *names):
    text = (read_profile_file(world, "bookmarks-v1.txt") or b"").decode()
    return all(f"{pages.TITLES.get(n, n.title())}\t{SITE}/p/{n}\n" in text for n in names)


def second_start_hands_over(world):
    """A second start on the profile opens its address in the first one's
    window, in a tab of its own, and ends; each page is asked for once."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world, f"{SITE}/p/alpha")
    world.log.wait_for(loaded("alpha"), "the first start's page to load")
    def no_window(window):
        raise Failure(f"the later start showed a window of its own ({window})")

    status = later_start(world, f"{SITE}/p/bravo", on_window=no_window)
    if status != 0:
        raise Failure(f"expected the later start to end with 0, got {status}; output:\n"
                      + world.processes.output("lumarind-later")[-3000:])
    world.log.wait_for(loaded("bravo"), "the handed-over address to load in the running browser")
    if run.process.poll() is not None:
        raise Failure("the first browser ended")
    time.sleep(1)
    for name in ("alpha", "bravo"):
        asked = world.log.matching(fetched(f"/p/{name}"))
        if len(asked) != 1:
            raise Failure(f"expected /p/{name} to be asked for once, it was {len(asked)} times")
    run.display.move_pointer(run.window, WIDTH // 2, CONTENT_TOP + 300)
    bravo = f"{SITE}/p/bravo"
    check_frame(world, run, lambda: [f"tab=Alpha\t{SITE}/p/alpha", f"tab=Bravo\t{bravo}",
                                     "active=1", f"address={bravo}"],
                "two tabs, the handed-over one active", height=CONTENT_TOP)


def both_starts_bookmarks_kept(world):
    """Ctrl+D in the first start's page and in a later start's page: both
    bookmarks are in the file after the browser closes."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world, f"{SITE}/p/alpha")
    world.log.wait_for(loaded("alpha"), "the first page to load")
    bookmark_page(run, "alpha")
    harness.wait_until(lambda: bookmarks_hold(world, "alpha"), "the first bookmark to be saved", 10)
    if later_start(world, f"{SITE}/p/bravo") != 0:
        raise Failure("the later start did not end with 0")
    world.log.wait_for(loaded("bravo"), "the later start's page to load")
    bookmark_page(run, "bravo")
    harness.wait_until(lambda: bookmarks_hold(world, "alpha", "bravo"),
                       "both bookmarks to be saved", 10)
    os.kill(run.process.pid, signal.SIGTERM)
    if run.wait_exit() != 0:
        raise Failure("the browser did not end with 0")
    if not bookmarks_hold(world, "alpha", "bravo"):
        raise Failure("a bookmark was lost: the file holds "
                      + repr(read_profile_file(world, "bookmarks-v1.txt")))


def second_start_brings_the_window_forward(world):
    """A later start with an address that is not allowed opens nothing, but
    the window comes forward: it takes the focus from another program's."""
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    clock = browsers.Running(world, "xclock", ["xclock"])
    run.display.focus(clock.window)
    harness.wait_until(lambda: run.display.focused() == clock.window,
                       "the other program's window to have the focus", 10)
    if later_start(world, f"http://{pages.PLAIN}/p/refused") != 0:
        raise Failure("the later start did not end with 0")
    harness.wait_until(lambda: run.display.focused() == run.window,
                       "the browser's window to come forward and take the focus", 10)
    time.sleep(1)
    if world.log.matching(lambda r: True):
        raise Failure("something was asked for: " + world.log.summary(10))


def second_start_restores_a_minimized_window(world):
    """On a window manager, a later start un-minimizes the running browser's
    window and gives it the focus."""
    world.start_window_manager()
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    run.display.xdotool("windowminimize", "--sync", str(run.window))
    harness.wait_until(lambda: run.window not in run.display.windows(pid=run.process.pid),
                       "the window to be minimized", 10)
    if later_start(world, f"http://{pages.PLAIN}/p/refused") != 0:
        raise Failure("the later start did not end with 0")
    harness.wait_until(lambda: run.window in run.display.windows(pid=run.process.pid)
                       and run.display.focused() == run.window,
                       "the window to come back and take the focus", 10)


def another_profile_another_browser(world):
    """A start on another profile folder is another browser, with its window."""
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    env = dict(world.display.env, LUMARIND_NATIVE_PROFILE=os.path.join(world.folder, "other"))
    other = browsers.Running(world, "lumarind-other", [OPTIONS.browser], env=env,
                             window_name="^Lumarind Browser$")
    browsers.wait_painted(run.display, other.window)
    if run.process.poll() is not None or other.process.poll() is not None:
        raise Failure("expected both browsers to keep running")


def killed_browser_leaves_no_lock(world):
    """The lock of a browser that was killed goes with it: the next start on
    the profile is a browser of its own and opens its address, even while the
    killed one's web processes may still be ending."""
    run = start(world, f"{SITE}/p/killed")
    world.log.wait_for(loaded("killed"), "the first page to load")
    os.kill(run.process.pid, signal.SIGKILL)
    run.process.wait(10)
    again = browsers.Running(world, "lumarind-again", [OPTIONS.browser, f"{SITE}/p/again"],
                             window_name="^Lumarind Browser$")
    world.log.wait_for(loaded("again"), "the next start's own address to load")
    if again.process.poll() is not None:
        raise Failure("the next start ended instead of becoming the browser")


def locked_profile_without_a_bus(world):
    """With no session bus to reach the browser on the profile, a later start
    says why in a message box and on stderr, ends with 1 and leaves the
    profile's files as they were."""
    browsers.write_preferences(world, MOTION_OFF)
    with open(os.path.join(world.profile, "bookmarks-v1.txt"), "w") as file:
        file.write(f"Kept\t{SITE}/p/kept\n")
    run = start(world)
    browsers.wait_painted(run.display, run.window)
    before = {n: read_profile_file(world, n) for n in ("shell-v1.json", "bookmarks-v1.txt")}
    env = {k: v for k, v in world.display.env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    answered = set()

    def answer(window):  # the message box: Enter presses its button
        if window not in answered:
            answered.add(window)
            run.display.focus(window)
            run.display.key("Return")

    status = later_start(world, f"{SITE}/p/refused", env=env, on_window=answer, timeout=40)
    output = world.processes.output("lumarind-later")
    if status != 1 or not answered:
        raise Failure(f"expected a message box and exit status 1, got {status} with "
                      f"{len(answered)} windows; output:\n{output[-3000:]}")
    if world.profile not in output or "could not be reached" not in output:
        raise Failure("expected stderr to name the profile folder and why; it said:\n" + output)
    after = {n: read_profile_file(world, n) for n in before}
    if after != before or run.process.poll() is not None:
        raise Failure(f"the first browser's files changed or it ended: {before} became {after}")
    if world.log.matching(fetched("/p/refused")):
        raise Failure("the refused start's address was loaded")


CASES = {case.__name__: case for case in (
    argument_loads, typed_address_loads, title_reaches_bookmark, plain_http_never_reached,
    no_window_no_download, own_profiles, music_plays, frame_matches_painter, resize_relays,
    close_button_exits, vpn_settings_open_the_desktops, refused_address_notice_readable,
    killed_saves_leave_whole_files, unwritable_profile_keeps_working,
    close_request_ends_a_message_box,
    second_start_hands_over, both_starts_bookmarks_kept,
    second_start_brings_the_window_forward, second_start_restores_a_minimized_window,
    another_profile_another_browser,
    killed_browser_leaves_no_lock, locked_profile_without_a_bus)}

if __name__ == "__main__":
    OPTIONS = browsers.arguments(sys.argv[1:])
    harness.main(CASES, lambda: browsers.make_world(OPTIONS))
