"""The real lumarind on a profile folder that goes wrong: a full disk, damaged
and linked files, many tabs opened and closed. The browser keeps running,
loses nothing it had, writes nowhere but its profile and says what failed.
One case per run:

    faults_test.py CASE --browser lumarind --tool lumarind-tool [--kova-host ...]
"""

import errno
import os
import signal
import stat
import subprocess
import sys
import time

import browsers
import desktop_test
import harness
import pages
from browsers import HEIGHT, WIDTH
from desktop_test import (CONTENT_TOP, MOTION_OFF, SITE, check_frame, enter_address, focus_page,
                          loaded, read_profile_file, temporaries)
from harness import Failure, Response, log

PREFERENCES = "shell-v1.json"
BOOKMARKS = "bookmarks-v1.txt"
KEPT = f"Kept\t{SITE}/p/kept\n".encode()  # a bookmark the profile starts with
STILL = {PREFERENCES: MOTION_OFF.encode()}  # the painter's background stands still
SAVE_FAILED = "Could not save your changes."
BOOKMARKS_SAVE_FAILED = "Could not save bookmarks."

# A page that fills the web engine's storage in the profile: a cookie, local
# storage and an IndexedDB record, then a beacon with what it managed.
STORAGE_SCRIPT = """
addEventListener('load', () => {
  let stored = 'none';
  try { localStorage.setItem('filler', 'x'.repeat(1 << 20)); stored = 'local'; } catch (e) {}
  const request = indexedDB.open('faults', 1);
  request.onupgradeneeded = () => request.result.createObjectStore('blobs');
  const done = outcome => beacon('stored', '&local=' + stored + '&indexed=' + outcome);
  request.onerror = () => done('refused');
  request.onsuccess = () => {
    const put = request.result.transaction('blobs', 'readwrite').objectStore('blobs')
        .put('y'.repeat(1 << 20), 'one');
    put.onsuccess = () => done('stored');
    put.onerror = () => done('refused');
  };
});"""


def routes(options):
    shared = pages.routes(options.kova_host, options.party_host, browsers.search_host(options))

    def route(request):
        if request.path == "/storage":
            cookie = "faults_cookie=1; Path=/; Secure; Max-Age=3600"
            return Response(pages.page("storage", script=STORAGE_SCRIPT),
                            headers=[("Set-Cookie", cookie)])
        return shared(request)

    return route


def make_world():
    hosts = [pages.SITE, pages.PLAIN, OPTIONS.kova_host, OPTIONS.party_host,
             browsers.search_host(OPTIONS)]
    return harness.World(hosts, routes(OPTIONS))


def start(world, *args):
    return browsers.start_lumarind(world, OPTIONS, *args)


def stop(run):
    os.kill(run.process.pid, signal.SIGTERM)
    status = run.wait_exit()
    if status != 0:
        raise Failure(f"expected the browser to end with 0 on SIGTERM, got {status}; output:\n"
                      + run.world.processes.output(run.name)[-3000:])


def still_running(run, what):
    if run.process.poll() is not None:
        raise Failure(f"the browser ended ({run.process.returncode}) {what}; output:\n"
                      + run.world.processes.output(run.name)[-3000:])


class Reference:
    """The run as the painter sees it, with a profile folder of its own: what
    the browser should show once it has loaded these files."""

    def __init__(self, world, name, files):
        """`files`: name to bytes."""
        self.folder = world.folder
        self.profile = os.path.join(world.folder, "reference-" + name)
        os.makedirs(self.profile)
        for file_name, content in files.items():
            with open(os.path.join(self.profile, file_name), "wb") as file:
                file.write(content)


def compare_now(world, run, settings, what, rows=None):
    """A screenshot at once, then the painter's frame: for what shows only a
    moment, a notice (2.25 s). Native fields are masked."""
    shot = run.display.screenshot(run.window)
    painted = browsers.paint(world, OPTIONS, shot.width, shot.height, *settings)
    rows = rows or shot.height
    actual = shot.crop(0, 0, shot.width, rows)
    expected = painted.image.crop(0, 0, shot.width, rows)
    fields = [(x - 2, y - 2, w + 4, h + 4) for _, x, y, w, h in painted.fields]
    found = harness.differences(actual, expected, fields)
    if found:
        base = os.path.join(world.folder, what.replace(" ", "-"))
        actual.save_png(base + "-window.png")
        expected.save_png(base + "-painter.png")
        harness.difference_image(actual, expected, found).save_png(base + "-differences.png")
        raise Failure(f"{what}: {len(found)} pixels differ from the painter's frame, the first at "
                      f"{found[:6]}; images in {base}-*.png")


def toggle_motion(run, settings):
    """Ctrl+, and a click on the appearance panel's "Animated background" row;
    the pointer then rests where nothing lights up."""
    run.display.focus(run.window)
    run.display.key("ctrl+comma")
    panel = browsers.paint(run.world, OPTIONS, WIDTH, HEIGHT, *settings, "panel=Appearance")
    time.sleep(0.5)
    run.display.click(run.window, *panel.centre("ToggleMotion"))
    run.display.move_pointer(run.window, 5, HEIGHT - 5)


def animations_off(world):
    """The desktop's animations off, as a user may set them: the background
    stands still whatever the preferences say, so frames can be compared."""
    folder = os.path.join(world.home, ".config", "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as file:
        file.write("[Settings]\ngtk-enable-animations=false\n")


def write_profile(world, files):
    """The profile's preferences and bookmarks: exactly `files` (name to bytes)."""
    os.makedirs(world.profile, exist_ok=True)
    for name in (PREFERENCES, BOOKMARKS):
        path = os.path.join(world.profile, name)
        if os.path.lexists(path):
            os.remove(path)
    for name, content in files.items():
        with open(os.path.join(world.profile, name), "wb") as file:
            file.write(content)


def saved_defaults(world, *changes):
    """The preferences file a save writes for the defaults after `changes`
    (each an old text and the new one that replaces it)."""
    empty = os.path.join(world.folder, "empty")
    os.makedirs(empty, exist_ok=True)
    result = subprocess.run([OPTIONS.tool, "prefs", empty], capture_output=True, timeout=30,
                            check=True)
    text = result.stdout.rstrip(b"\n")
    for old, new in changes:
        if old not in text:
            raise Failure(f"the defaults {text!r} hold no {old!r}")
        text = text.replace(old, new)
    return text


def unchanged_at_start(world, files, what):
    """A damaged file is not rewritten until the next change."""
    for name, content in files.items():
        if read_profile_file(world, name) != content:
            raise Failure(f"{what}: the start rewrote {name}")
    if temporaries(world):
        raise Failure(f"{what}: temporary files after the start: {temporaries(world)}")


def home_settings():
    return [browsers.local_time_setting()]


def clear_of_a_minute_turn():
    """Waits while the minute is about to turn or has just turned: the home
    page's clock shows a new minute up to 10 s late, the painter's at once."""
    second = time.localtime().tm_sec
    if second < 11 or second > 44:
        time.sleep((71 - second) % 60)


def shows_what_loaded(reference, run, what):
    """The home page, then the bookmarks panel over it, as the painter draws
    them from the reference's files; the panel is closed again."""
    run.display.focus(run.window)
    run.display.move_pointer(run.window, 5, HEIGHT - 5)  # over nothing that lights up
    clear_of_a_minute_turn()
    check_frame(reference, run, home_settings, f"home page on {what}")
    run.display.key("ctrl+shift+o")
    clear_of_a_minute_turn()
    check_frame(reference, run, lambda: [*home_settings(), "panel=Bookmarks", "focused=2"],
                f"bookmarks panel on {what}")
    run.display.key("Escape")


def open_page(world, run, address, name):
    """The address typed into the address bar; until its page has loaded once
    more than before."""
    seen = len(world.log.matching(loaded(name)))
    run.display.focus(run.window)
    enter_address(run, address)
    world.log.wait_for(lambda r: len(world.log.matching(loaded(name))) > seen or None,
                       f"{address} to load")


def wait_saved(world, expected, what):
    """Until the profile's files hold `expected` (name to bytes)."""
    harness.wait_until(lambda: all(read_profile_file(world, n) == c for n, c in expected.items()),
                       f"{what}: the save to leave {expected!r}; the files hold "
                       f"{ {n: read_profile_file(world, n) for n in expected}!r}", 10)
    if temporaries(world):
        raise Failure(f"{what}: temporary files left: {temporaries(world)}")


# --- A full disk ------------------------------------------------------------------------


def mount_small_disk(folder, size):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", folder],
                   check=True, timeout=30)


def fill_disk(folder):
    """A file that takes every free block of the folder's file system."""
    path = os.path.join(folder, "filler")
    with open(path, "wb", buffering=0) as file:
        for chunk in (4096, 512, 1):
            try:
                while True:
                    file.write(b"\0" * chunk)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
    return path


def full_disk_saves_fail_with_notices(world):
    """On a profile whose disk is full, a page that fills the web engine's
    storage still shows; a bookmark and a preference change each fail with
    their notice, the files stay as they were and no temporary file is left.
    Once there is room again the same saves go through."""
    mount_small_disk(world.profile, "64k")
    browsers.write_preferences(world, MOTION_OFF)
    with open(os.path.join(world.profile, BOOKMARKS), "wb") as file:
        file.write(KEPT)
    filler = fill_disk(world.profile)
    before = {n: read_profile_file(world, n) for n in (PREFERENCES, BOOKMARKS)}
    address = f"{SITE}/storage"
    run = start(world, address)
    stored = world.log.wait_for(lambda r: r.path == "/beacon/stored",
                                "the page to try its storage on the full disk", 30)
    log(f"the page's storage on the full disk: {stored}")
    still_running(run, "after a page wrote into its full profile")
    title = "Storage"
    tab = f"tab={title}\t{address}"
    run.display.move_pointer(run.window, WIDTH // 2, CONTENT_TOP + 300)
    check_frame(world, run, lambda: [tab, f"address={address}"], "the page's chrome strip",
                height=CONTENT_TOP)

    focus_page(run)
    run.display.key("ctrl+d")
    time.sleep(0.5)  # the notice is painted; it shows for 2.25 s
    compare_now(world, run, [tab, f"address={address}", f"notice={BOOKMARKS_SAVE_FAILED}"],
                "the notice that the bookmark could not be saved", rows=CONTENT_TOP)

    time.sleep(2.5)  # past the notice
    toggle_motion(run, [tab, f"address={address}"])
    time.sleep(0.5)
    compare_now(world, run, [tab, f"address={address}", "panel=Appearance",
                             f"notice={SAVE_FAILED}"],
                "the notice that the change could not be saved")

    after = {n: read_profile_file(world, n) for n in before}
    if after != before:
        raise Failure(f"the failed saves changed the files: {before} became {after}")
    if temporaries(world):
        raise Failure("the failed saves left temporary files: " + ", ".join(temporaries(world)))
    still_running(run, "after the failed saves")

    # Room again: the same two saves go through.
    os.remove(filler)
    run.display.key("Escape")
    focus_page(run)
    run.display.key("ctrl+d")
    toggle_motion(run, [tab, f"address={address}"])
    wait_saved(world, {BOOKMARKS: KEPT + f"{title}\t{address}\n".encode(),
                       PREFERENCES: saved_defaults(world)}, "once there is room")
    enter_address(run, f"{SITE}/p/after")
    world.log.wait_for(loaded("after"), "another page to load after the full disk")
    stop(run)


# --- Damaged files ------------------------------------------------------------------------


def damaged_preferences_load_defaults(world):
    """A preferences file cut off in the middle, or of binary bytes: the
    browser starts on the defaults, leaves the file alone, and the next
    change saves the defaults with that change."""
    animations_off(world)
    reference = Reference(world, "defaults", {**STILL, BOOKMARKS: KEPT})
    expected = saved_defaults(world, (b'"motion":true', b'"motion":false'))
    damaged = {
        "cut-off preferences":
            b'{"links":[["Mine","https://site.test/"]],"motion":false,"theme":3,"not',
        "binary preferences": bytes(range(256)) * 64,
    }
    for what, content in damaged.items():
        files = {PREFERENCES: content, BOOKMARKS: KEPT}
        write_profile(world, files)
        run = start(world)
        shows_what_loaded(reference, run, what)
        unchanged_at_start(world, files, what)
        toggle_motion(run, home_settings())
        wait_saved(world, {PREFERENCES: expected, BOOKMARKS: KEPT}, what)
        stop(run)


SECOND = f"Second\t{SITE}/p/second\n".encode()
LATE = f"Late\t{SITE}/p/late\n".encode()  # past the part of a file that is read
JUNK_LINE = "a line without a tab, ünïcode to be read whole ".encode() * 4 + b"\n"
MARKED = f"{SITE}/p/marked"  # the page a case bookmarks
MARK = f"Marked\t{MARKED}\n".encode()


def fifty_megabytes():
    junk = JUNK_LINE * ((50 << 20) // len(JUNK_LINE))
    return KEPT + SECOND + junk + LATE


def damaged_bookmarks_load_what_is_whole(world):
    """A bookmarks file of binary bytes loads no bookmarks; one of 50 MB loads
    the bookmarks in its first 900,000 bytes. The file is left alone, and a
    new bookmark is saved after those that loaded."""
    animations_off(world)
    damaged = {  # what the file holds, what loads from it
        "binary bookmarks": (bytes(range(256)) * 64, b""),
        "50 MB of bookmarks": (fifty_megabytes(), KEPT + SECOND),
    }
    for what, (content, loads) in damaged.items():
        files = {PREFERENCES: MOTION_OFF.encode(), BOOKMARKS: content}
        write_profile(world, files)
        reference = Reference(world, what.replace(" ", "-"), {**STILL, BOOKMARKS: loads})
        run = start(world)
        shows_what_loaded(reference, run, what)
        unchanged_at_start(world, files, what)
        open_page(world, run, MARKED, "marked")
        focus_page(run)
        run.display.key("ctrl+d")
        wait_saved(world, {BOOKMARKS: loads + MARK, PREFERENCES: MOTION_OFF.encode()}, what)
        stop(run)


# --- Links out of the profile ----------------------------------------------------------


def snapshot(folder):
    """Every entry under a folder: its kind, identity, times and content."""
    entries = {}
    for root, folders, names in os.walk(folder):
        for name in folders + names:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                content = os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as file:
                    content = file.read()
            else:
                content = None
            entries[os.path.relpath(path, folder)] = (
                stat.S_IFMT(info.st_mode), info.st_mode, info.st_ino, info.st_mtime_ns, content)
    return entries


def own_file(world, name):
    """Whether the profile's file is a file of its own, not a link."""
    path = os.path.join(world.profile, name)
    return not os.path.islink(path) and os.path.isfile(path)


def linked_files_never_written_through(world):
    """Preferences and bookmarks files that are links to files outside the
    profile are read through; a save puts a file of the profile's own in the
    link's place, and the files outside are never written or replaced. Links
    planted at the names of the next start's temporary files are not written
    through either."""
    animations_off(world)
    outside = os.path.join(world.folder, "outside")
    os.makedirs(outside)
    jade = b'{"motion":true,"theme":2}'
    marks = f"Outside\t{SITE}/p/outside\n".encode()
    for name, content in (("prefs.json", jade), ("marks.txt", marks),
                          ("decoy-shell", b"decoy\n"), ("decoy-bookmarks", b"decoy\n")):
        with open(os.path.join(outside, name), "wb") as file:
            file.write(content)
    os.makedirs(world.profile)
    os.symlink(os.path.join(outside, "prefs.json"), os.path.join(world.profile, PREFERENCES))
    os.symlink(os.path.join(outside, "marks.txt"), os.path.join(world.profile, BOOKMARKS))
    before = snapshot(outside)
    reference = Reference(world, "linked", {PREFERENCES: b'{"motion":false,"theme":2}',
                                            BOOKMARKS: marks})
    still = saved_defaults(world, (b'"motion":true', b'"motion":false'),
                           (b'"theme":0', b'"theme":2'))
    moving = saved_defaults(world, (b'"theme":0', b'"theme":2'))

    def plant_temporaries(pid):
        for prefix, decoy in (("shell-", "decoy-shell"), ("bookmarks-", "decoy-bookmarks")):
            os.symlink(os.path.join(outside, decoy),
                       os.path.join(world.profile, f"{prefix}{pid}.tmp"))

    # The second start toggles both back.
    for what, on_start, saved in (("linked files", None, (still, marks + MARK)),
                                  ("links at the temporary names", plant_temporaries,
                                   (moving, marks))):
        run = browsers.Running(world, "lumarind", [OPTIONS.browser], on_start=on_start,
                               window_name="^Lumarind Browser$")
        run.resize(WIDTH, HEIGHT)
        if on_start is None:  # what shows is the files outside
            shows_what_loaded(reference, run, what)
        toggle_motion(run, home_settings())
        run.display.key("Escape")
        open_page(world, run, MARKED, "marked")
        focus_page(run)
        run.display.key("ctrl+d")
        wait_saved(world, dict(zip((PREFERENCES, BOOKMARKS), saved)), what)
        after = snapshot(outside)
        if after != before:
            changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
            raise Failure(f"{what}: the saves changed files outside the profile: {changed}")
        if not (own_file(world, PREFERENCES) and own_file(world, BOOKMARKS)):
            raise Failure(f"{what}: the saved files are not files of the profile's own")
        stop(run)


# --- Many tabs ---------------------------------------------------------------------------


def rollup_kib(pid):
    """The sums of /proc/PID/smaps_rollup in KiB; empty once it has gone."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as file:
            for line in file:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
    except (OSError, ValueError):
        return {}
    return fields


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as file:
            return file.read().strip()
    except OSError:
        return ""


class Memory:
    """The browser's memory and its descendants', in MiB: all of it (PSS) and
    the private part (anonymous and shared-memory pages). The share of the
    library pages in PSS moves with how many other programs on the machine
    map the same libraries, and with what is in the page cache, so the checks
    read the private part."""

    def __init__(self, run):
        self.total = self.private = self.browser = 0.0
        self.web_processes = 0
        self.kinds = {}
        for pid in harness.process_tree(run.process.pid):
            fields = rollup_kib(pid)
            private = (fields.get("Pss_Anon", 0) + fields.get("Pss_Shmem", 0)) / 1024
            kind = command_name(pid)
            self.total += fields.get("Pss", 0) / 1024
            self.private += private
            if pid == run.process.pid:
                self.browser = private
            self.web_processes += kind.startswith("WebKitWebProces")
            self.kinds[kind] = self.kinds.get(kind, 0) + private

    @property
    def engine(self):
        """The private memory of the web engine's processes."""
        return self.private - self.browser

    def describe(self, what):
        kinds = ", ".join(f"{kind} {mib:.0f}" for kind, mib in sorted(self.kinds.items())
                          if mib >= 1)
        log(f"{what}: PSS {self.total:.0f} MiB, private {self.private:.0f} MiB ({kinds}); "
            f"{self.web_processes} web processes")


def settled_memory(run, what):
    """The memory once it has settled: the reading with the least private
    memory of a few, half a second apart."""
    readings = []
    for _ in range(6):
        time.sleep(0.5)
        readings.append(Memory(run))
    reading = min(readings, key=lambda m: m.private)
    reading.describe(what)
    return reading


def has_address_sanitizer(program):
    with open(program, "rb") as file:
        return b"__asan_init" in file.read()


TABS = 30
BOUND = 1.2  # closed again, the memory is within 20 % of one tab's


def many_tabs_opened_and_closed(world):
    """30 tabs opened with Ctrl+T and a typed address, then closed with Ctrl+W:
    the browser keeps running, every web process started for them ends and
    the memory comes back to within 20 % of what one tab took."""
    browsers.write_preferences(world, MOTION_OFF)
    run = start(world, f"{SITE}/p/t0")
    world.log.wait_for(loaded("t0"), "the first tab's page to load", 30)
    one = settled_memory(run, "one tab")
    run.display.focus(run.window)
    for i in range(1, TABS + 1):
        run.display.key("ctrl+t")
        run.display.type(f"{pages.SITE}/p/t{i}")
        run.display.key("Return")
        world.log.wait_for(loaded(f"t{i}"), f"tab {i}'s page to load", 30)
    peak = Memory(run)
    peak.describe(f"{TABS + 1} tabs")
    still_running(run, f"with {TABS + 1} tabs")
    for _ in range(TABS):
        run.display.key("ctrl+w")
    harness.wait_until(lambda: Memory(run).web_processes <= one.web_processes,
                       f"the web processes of the closed tabs to end, {one.web_processes} left",
                       30)
    after = settled_memory(run, "closed again")
    still_running(run, "after the tabs closed")
    figures = (f"one tab {one.private:.0f} MiB, {TABS + 1} tabs {peak.private:.0f} MiB, closed "
               f"again {after.private:.0f} MiB")
    if has_address_sanitizer(OPTIONS.browser):
        # The sanitizer's allocator keeps what the browser freed, for reuse
        # and in its quarantine: the browser's own part may stay near its
        # peak, but no higher; the web engine's comes back.
        if after.engine > one.engine * BOUND or after.browser > peak.browser * 1.1:
            raise Failure(f"the memory did not come back: {figures}; the web engine's "
                          f"{one.engine:.0f}, {peak.engine:.0f}, {after.engine:.0f} MiB, the "
                          f"browser's {one.browser:.0f}, {peak.browser:.0f}, "
                          f"{after.browser:.0f} MiB")
    elif after.private > one.private * BOUND:
        raise Failure(f"the memory did not come back: {figures}")
    stop(run)


CASES = {case.__name__: case for case in (
    full_disk_saves_fail_with_notices, damaged_preferences_load_defaults,
    damaged_bookmarks_load_what_is_whole, linked_files_never_written_through,
    many_tabs_opened_and_closed)}

if __name__ == "__main__":
    OPTIONS = browsers.arguments(sys.argv[1:])
    desktop_test.OPTIONS = OPTIONS  # its frame checks paint with it
    harness.main(CASES, make_world)
