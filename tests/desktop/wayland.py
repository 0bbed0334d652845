"""A Wayland compositor of the run's own (weston), seen as the run's display.

weston runs on its headless backend, which has outputs but no input devices,
or nested in the run's Xvfb display (its x11 backend), whose seat is the X
server's pointer and keyboard, so X input through xdotool reaches the Wayland
clients as real Wayland input. Either way the browser is a Wayland client
only: its environment names the compositor's socket and no X display.

weston's debug protocol lets a client read the scene graph (every window's
client, title, application id and place on the output) and take screenshots
of the output; this module reads windows through the first and pixels
through the second, and offers the part of harness.Display's interface that
the browsers' helpers use, so they work on Wayland unchanged.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

from harness import Failure, Skip, read_ppm, wait_until

SOCKET = "wayland-e2e"  # in the run's own XDG_RUNTIME_DIR
NEEDED_TOOLS = ["weston", "weston-debug", "weston-screenshooter", "convert"]

# Each view of the scene graph, as weston's desktop shell labels them:
#   View 0 (role xdg_toplevel, PID 42, surface ID 7, top-level window 'Title' of app.id, 0x55…):
#       position: (17, 83) -> (1187, 883)
VIEW = re.compile(r"^\s*View \d+ \(role (?P<role>[^,]*), PID (?P<pid>\d+), "
                  r"surface ID (?P<surface>\d+), (?P<label>.*), 0x[0-9a-f]+\):$")
POSITION = re.compile(r"^\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)$")
TOPLEVEL = re.compile(r"^top-level window(?: '(?P<title>.*)')?(?: of (?P<app_id>.*))?$")


class View:
    """A surface on the output, as the scene graph showed it; a top-level's
    title and application id come from its label."""

    def __init__(self, role, pid, surface, label):
        self.role, self.pid, self.surface, self.label = role, pid, surface, label
        toplevel = TOPLEVEL.match(label) if role == "xdg_toplevel" else None
        self.title = toplevel["title"] if toplevel else None
        self.app_id = toplevel["app_id"] if toplevel else None
        self.x = self.y = self.width = self.height = 0

    def __repr__(self):
        return f"<{self.label} (pid {self.pid}) at {self.x},{self.y} {self.width}x{self.height}>"


def parse_scene_graph(text):
    """Every view of a scene graph dump, top-most first."""
    views, current = [], None
    for line in text.splitlines():
        view = VIEW.match(line)
        if view:
            current = View(view["role"], int(view["pid"]), int(view["surface"]), view["label"])
            views.append(current)
            continue
        position = POSITION.match(line)
        if position and current is not None:
            x0, y0, x1, y1 = (int(v) for v in position.groups())
            current.x, current.y, current.width, current.height = x0, y0, x1 - x0, y1 - y0
            current = None
    return views


def check_tools():
    missing = [tool for tool in NEEDED_TOOLS if shutil.which(tool) is None]
    if missing:
        raise Skip("missing " + ", ".join(missing) + " for a Wayland compositor")


class Compositor:
    """weston with a `width`x`height` output, and the run's display on Wayland:
    windows are top-level surfaces (their surface ids), found by client pid
    and title as harness.Display finds X windows."""

    def __init__(self, world, width, height, nested=False):
        self.world = world
        self.nested = nested
        self.x_display = world.display if nested else None
        backend = "x11" if nested else "headless"
        command = ["weston", f"--backend={backend}-backend.so", f"--socket={SOCKET}",
                   "--idle-time=0", "--no-config", "--use-pixman", f"--width={width}",
                   f"--height={height}",
                   # The debug protocol: the scene graph and screenshots for any client.
                   "--debug"]
        # The headless backend draws nothing without a renderer; the x11 one
        # opens its output as a window on the X display.
        parent = self.x_display.env if nested else world.env
        self.process = world.processes.start("weston", command, env=parent, cwd=world.home)
        # What the browser and the debug clients run with: the compositor, no X display.
        self.env = {k: v for k, v in world.env.items() if k != "DISPLAY"}
        self.env.update(WAYLAND_DISPLAY=SOCKET, GDK_BACKEND="wayland")
        socket = os.path.join(world.env["XDG_RUNTIME_DIR"], SOCKET)
        wait_until(lambda: os.path.exists(socket) or self.ended(), "weston to listen", 15)
        if self.ended():
            raise Skip("weston did not start: " + world.processes.output("weston")[-1500:])
        # Windows are placed below the shell's panel once it is there.
        wait_until(self.panel, "weston's shell to show its panel", 15)
        if nested:
            # Its output window has a class but no WM_NAME, which xdotool's --name reads.
            found = wait_until(lambda: self.x_display.xdotool(
                "search", "--onlyvisible", "--class", "^Weston Compositor$", check=False).split(),
                "weston's output window on the X display", 15)
            self.output_window = int(found[0])
            self.x_display.focus(self.output_window)
            # weston takes the pointer's place as it enters the output's window
            # and follows its moves from there: so the pointer enters it once,
            # from the X display's free part beside it.
            ox, oy, ow, oh = self.x_display.geometry(self.output_window)
            for x, y in ((ox + ow + 5, oy + oh + 5), (ox + ow - 1, oy + oh - 1)):
                self.pointer_to(x, y)

    def ended(self):
        return self.process.poll() is not None

    def tool(self, *args, cwd=None):
        try:
            result = subprocess.run(list(args), env=self.env, cwd=cwd, capture_output=True,
                                    timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(" ".join(args) + " did not end within 20 s") from None
        if result.returncode != 0:
            raise Failure(" ".join(args) + " failed: "
                          + (result.stderr or result.stdout).decode(errors="replace").strip())
        return result.stdout

    def scene_graph(self):
        return self.tool("weston-debug", "scene-graph").decode(errors="replace")

    def toplevels(self):
        return [v for v in parse_scene_graph(self.scene_graph()) if v.role == "xdg_toplevel"]

    def panel(self):
        """The desktop shell's panel, along the output's top."""
        for view in parse_scene_graph(self.scene_graph()):
            if view.label.startswith("panel for output"):
                return view
        return None

    def toplevel(self, window):
        for toplevel in self.toplevels():
            if toplevel.surface == window:
                return toplevel
        raise Failure(f"the window (surface {window}) is no longer on the output")

    # --- What harness.Display offers -------------------------------------------------

    def matching(self, pid=None, name=None):
        """The top-levels of a client (`pid`) whose title matches `name`."""
        return [t for t in self.toplevels()
                if (pid is None or t.pid == pid) and re.search(name or ".", t.title or "")]

    def windows(self, pid=None, name=None):
        return [t.surface for t in self.matching(pid, name)]

    def wait_window(self, what, timeout=20, **filters):
        def found():
            sized = self.matching(**filters)
            return max(sized, key=lambda t: t.width * t.height) if sized else None

        try:
            return wait_until(found, f"{what} to show a window", timeout, 0.05).surface
        except Failure:
            raise Failure(f"expected {what} to show a window within {timeout} s; the output "
                          f"shows {self.toplevels()}") from None

    def geometry(self, window):
        toplevel = self.toplevel(window)
        return toplevel.x, toplevel.y, toplevel.width, toplevel.height

    def area(self, window):
        toplevel = self.toplevel(window)
        return toplevel.width * toplevel.height

    def screenshot(self, window=None):
        """The output, or the part of it a window covers (within the output)."""
        with tempfile.TemporaryDirectory(dir=self.world.folder) as folder:
            self.tool("weston-screenshooter", cwd=folder)
            shots = [n for n in os.listdir(folder) if n.endswith(".png")]
            if len(shots) != 1:
                raise Failure(f"weston-screenshooter wrote {shots}, not one picture")
            ppm = os.path.join(folder, "output.ppm")
            self.tool("convert", os.path.join(folder, shots[0]), "-depth", "8", ppm)
            output = read_ppm(ppm)
        if window is None:
            return output
        x, y, width, height = self.geometry(window)
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, output.width), min(y + height, output.height)
        return output.crop(left, top, right - left, bottom - top)

    # --- Input, on the nested compositor only ---------------------------------------------

    def seat(self):
        if not self.nested:
            raise Failure("input needs the nested compositor: the headless one has no seat")
        return self.x_display

    def to_x(self, window, x, y):
        """A window point as a point of the X display (the output's window at its place)."""
        wx, wy, _, _ = self.geometry(window)
        ox, oy, _, _ = self.seat().geometry(self.output_window)
        return ox + wx + x, oy + wy + y

    def focus(self, _window):
        """The keyboard goes to the output's X window; inside, weston gives it
        to the window it activated (the last one mapped or clicked)."""
        self.seat().focus(self.output_window)

    def key(self, *keys):
        self.seat().key(*keys)

    def type(self, text):
        self.seat().type(text)

    def move_pointer(self, window, x, y):
        self.pointer_to(*self.to_x(window, x, y))

    def pointer_to(self, x, y):
        """The X pointer to (x, y) of the X display, once it is there. (xdotool's
        --sync waits for a move that never comes when it is there already.)"""
        if self.seat().pointer() != (x, y):
            self.seat().xdotool("mousemove", "--sync", str(x), str(y))

    def click(self, window, x, y, count=1):
        self.move_pointer(window, x, y)
        time.sleep(0.1)
        self.seat().xdotool("click", "--repeat", str(count), "--delay", "80", "1")

    def drag(self, window, start, end, steps=10):
        """Button 1 pressed at `start`, moved to `end` in steps, released there."""
        self.move_pointer(window, *start)
        px, py = self.to_x(window, *start)
        self.seat().xdotool("mousedown", "1")
        (sx, sy), (ex, ey) = start, end
        for step in range(1, steps + 1):
            self.pointer_to(px + (ex - sx) * step // steps, py + (ey - sy) * step // steps)
            time.sleep(0.03)
        self.seat().xdotool("mouseup", "1")
