"""Runs a desktop browser for real, on this machine, without changing it.

Everything happens inside private namespaces: a mount namespace whose
/etc/hosts maps the test hosts to 127.0.0.1 and whose system CA bundle is a CA
made for this run (so the web engine's own TLS verification is used), a
network namespace whose loopback carries the test servers on ports 443 and 80,
and a process namespace, so every process started here (servers, Xvfb, the
browser and its web processes) ends when the run ends, even after a failure.
The browser is driven with real X input (XTEST through xdotool) on an Xvfb
display of its own.
"""

import faulthandler
import http.server
import os
import select
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse
import zlib

SKIP = 77  # the exit status CTest reads as "skipped"
INSIDE = "LUMARIND_E2E_INSIDE"
CASE_TIMEOUT = 150  # seconds
# The file GnuTLS (and so glib-networking and WebKitGTK) trusts on Debian.
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
NEEDED_TOOLS = ["unshare", "ip", "mount", "openssl", "Xvfb", "xdotool", "xwd", "dbus-daemon"]


class Failure(Exception):
    """A check that did not hold; the message says what was expected and seen."""


class Skip(Exception):
    """The machine cannot run these tests."""


def log(text):
    print(text, flush=True)


# --- Entering the namespaces ----------------------------------------------------


def unshare_command():
    command = ["unshare", "--mount", "--net", "--pid", "--fork", "--mount-proc", "--kill-child"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    return command


def enter_namespaces():
    """Re-runs this program inside the namespaces; returns once inside."""
    if os.environ.get(INSIDE) == "1":
        return
    missing = [tool for tool in NEEDED_TOOLS if shutil.which(tool) is None]
    if missing:
        log("SKIP: missing " + ", ".join(missing))
        sys.exit(SKIP)
    probe = subprocess.run(unshare_command() + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        log("SKIP: cannot make private namespaces: " + probe.stderr.strip())
        sys.exit(SKIP)
    env = dict(os.environ, **{INSIDE: "1"})
    child = subprocess.Popen(unshare_command() + [sys.executable] + sys.argv, env=env)

    def stop(signum, _frame):
        # unshare's death takes everything inside with it (--kill-child).
        child.kill()
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sys.exit(child.wait())


def run_quiet(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Skip(" ".join(command) + ": " + result.stderr.strip())


def bring_up_network():
    run_quiet(["ip", "link", "set", "lo", "up"])
    # getaddrinfo with AI_ADDRCONFIG (GLib's resolver) answers nothing when the
    # only addresses are loopback ones; one private address makes IPv4 usable.
    run_quiet(["ip", "addr", "add", "10.213.0.1/32", "dev", "lo"])


def bind_over(source, target):
    run_quiet(["mount", "--bind", source, target])


# --- Certificates ---------------------------------------------------------------


def openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise Failure("openssl " + " ".join(args) + " failed: " + result.stderr.strip())


def make_certificates(folder, hosts):
    """A CA and a server certificate for every host; returns (ca, cert, key)."""
    os.makedirs(folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=Lumarind end-to-end test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=" + hosts[0], cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=" + ",".join("DNS:" + h for h in hosts) + "\n")
        ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext",
            cwd=folder)
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


# --- Servers --------------------------------------------------------------------


class Request:
    def __init__(self, scheme, handler):
        self.scheme = scheme
        self.host = (handler.headers.get("Host") or "").split(":")[0]
        parts = urllib.parse.urlsplit(handler.path)
        self.path = parts.path
        self.query = urllib.parse.parse_qs(parts.query)
        self.headers = dict(handler.headers.items())
        self.cookies = handler.headers.get("Cookie") or ""
        self.time = time.monotonic()

    def __str__(self):
        text = f"{self.scheme}://{self.host}{self.path}"
        if self.query:
            text += "?" + urllib.parse.urlencode(self.query, doseq=True)
        return text + (f" [Cookie: {self.cookies}]" if self.cookies else "")


class RequestLog:
    """Every request either server received, in order, also written to a file."""

    def __init__(self, path):
        self.path = path
        self.requests = []
        self.lock = threading.RLock()

    def add(self, request):
        with self.lock:
            self.requests.append(request)
            with open(self.path, "a") as file:
                file.write(f"{request.time:.3f} {request}\n")

    def matching(self, predicate):
        with self.lock:
            return [r for r in self.requests if predicate(r)]

    def summary(self, limit=25):
        with self.lock:
            lines = [str(r) for r in self.requests[-limit:]]
        return "\n    ".join(lines) if lines else "(no requests)"

    def wait_for(self, predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.matching(predicate)
            if found:
                return found[0]
            time.sleep(0.05)
        raise Failure(f"expected {what} within {timeout} s; the servers saw:\n    {self.summary()}")


class Response:
    def __init__(self, body=b"", status=200, content_type="text/html; charset=utf-8", headers=()):
        self.body = body.encode() if isinstance(body, str) else body
        self.status = status
        self.headers = [("Content-Type", content_type), *headers]


def serve(log_, scheme, port, routes, context=None):
    """Starts a threaded server on 127.0.0.1:port; routes(request) gives a Response."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def handle_any(self, send_body):
            request = Request(scheme, self)
            log_.add(request)
            response = routes(request) or Response("not found", status=404, content_type="text/plain")
            self.send_response(response.status)
            for name, value in response.headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(response.body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if send_body:
                self.wfile.write(response.body)

        def do_GET(self):
            self.handle_any(True)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            self.handle_any(True)

        def do_HEAD(self):
            self.handle_any(False)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def finish_request(self, request, client_address):
            # The TLS handshake runs in the connection's own thread, so a
            # client that never finishes it cannot stall the accept loop.
            request.settimeout(30)
            if context:
                try:
                    request = context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
            super().finish_request(request, client_address)

    server = Server(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- Processes ------------------------------------------------------------------


class Processes:
    """Everything started here; each in its own process group, all stopped at the end."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []

    def start(self, name, command, env=None, **kwargs):
        out = open(os.path.join(self.folder, name + ".log"), "ab")
        process = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.started.append((name, process))
        return process

    def output(self, name):
        path = os.path.join(self.folder, name + ".log")
        with open(path, "rb") as file:
            return file.read().decode(errors="replace")

    def stop_all(self):
        for _, process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 3
        for _, process in self.started:
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


def process_tree(root):
    """The pid and every descendant of it, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as file:
                    fields = file.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


# --- Images ---------------------------------------------------------------------


class Image:
    """RGB pixels, three bytes each, rows top to bottom."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + width)]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def is_blank(self, colour=(0, 0, 0)):
        return self.rgb == bytes(colour) * (self.width * self.height)

    def save_png(self, path):
        raw = b"".join(b"\0" + self.rgb[3 * y * self.width:3 * (y + 1) * self.width]
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n"
                       + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                       + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    magic, width, height, maxval, rest = data.split(maxsplit=4)
    if magic != b"P6" or maxval != b"255":
        raise Failure(f"{path} is not an 8-bit binary PPM")
    return Image(int(width), int(height), rest[:int(width) * int(height) * 3])


def parse_xwd(data):
    """A ZPixmap xwd dump of 24 or 32 bits per pixel to an Image."""
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    if header[2] != 2 or bits_per_pixel not in (24, 32):
        raise Failure(f"unexpected xwd format {header[2]} with {bits_per_pixel} bits per pixel")
    offset = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * step]
        if byte_order == 0:  # LSBFirst: B G R (X)
            rgb[3 * y * width:3 * (y + 1) * width:3] = row[2::step]
            rgb[3 * y * width + 1:3 * (y + 1) * width:3] = row[1::step]
            rgb[3 * y * width + 2:3 * (y + 1) * width:3] = row[0::step]
        else:  # MSBFirst: (X) R G B
            lead = step - 3
            rgb[3 * y * width:3 * (y + 1) * width:3] = row[lead::step]
            rgb[3 * y * width + 1:3 * (y + 1) * width:3] = row[lead + 1::step]
            rgb[3 * y * width + 2:3 * (y + 1) * width:3] = row[lead + 2::step]
    return Image(width, height, rgb)


def differences(actual, expected, masks=()):
    """Pixels that differ, outside the masked rectangles (x, y, w, h)."""
    if (actual.width, actual.height) != (expected.width, expected.height):
        raise Failure(f"image sizes differ: {actual.width}x{actual.height} against "
                      f"{expected.width}x{expected.height}")
    masked = [(x, y, x + w, y + h) for x, y, w, h in masks]
    found = []
    width = actual.width
    for y in range(actual.height):
        row = slice(3 * y * width, 3 * (y + 1) * width)
        if actual.rgb[row] == expected.rgb[row]:
            continue
        for x in range(width):
            if actual.pixel(x, y) != expected.pixel(x, y) and not any(
                    x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in masked):
                found.append((x, y))
    return found


def difference_image(actual, expected, points):
    """The actual image with every differing pixel painted magenta."""
    rgb = bytearray(actual.rgb)
    for x, y in points:
        i = 3 * (y * actual.width + x)
        rgb[i:i + 3] = b"\xff\x00\xff"
    return Image(actual.width, actual.height, rgb)


# --- The display and input ------------------------------------------------------


X11_SOCKETS = "/tmp/.X11-unix"


def start_announcing(processes, name, command, env, timeout=15):
    """Starts a server that writes where it listens to a descriptor it is
    given (Xvfb's display number, dbus-daemon's address); returns that line."""
    read_end, write_end = os.pipe()
    processes.start(name, command(write_end), env=env, pass_fds=(write_end,))
    os.close(write_end)
    line = b""
    deadline = time.monotonic() + timeout
    try:
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 256) if ready else b""
            if not chunk:
                raise Skip(f"{name} did not start: " + processes.output(name).strip()[-500:])
            line += chunk
    finally:
        os.close(read_end)
    return line.decode().strip()


def start_session_bus(processes, env, folder):
    """A D-Bus session bus of this run only, on a socket in its folder; the
    toolkit's accessibility bridge finds the accessibility bus through it."""
    socket = os.path.join(folder, "session-bus")
    return start_announcing(processes, "session-bus", lambda fd: [
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket,
        f"--print-address={fd}"], env)


class Display:
    """An Xvfb server of this run and XTEST input through xdotool."""

    def __init__(self, processes, env, width=1280, height=900):
        # Sockets of a folder of our own: a run in another network namespace
        # may own the same display number, and a process without the network
        # namespace (a sandboxed web process) finds the server by this path.
        os.makedirs(X11_SOCKETS, mode=0o1777, exist_ok=True)
        run_quiet(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X11_SOCKETS])
        number = start_announcing(processes, "xvfb", lambda fd: [
            "Xvfb", "-displayfd", str(fd), "-screen", "0", f"{width}x{height}x24",
            "-nolisten", "tcp", "-br", "-noreset"], env)
        self.name = ":" + number
        self.env = dict(env, DISPLAY=self.name)

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise Failure(" ".join(args) + " failed: " + (result.stderr or result.stdout).strip())
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def windows(self, pid=None, name=None):
        # --all: a window must match every filter given, not any one of them.
        args = ["search", "--all", "--onlyvisible"]
        if pid is not None:
            args += ["--pid", str(pid)]
        args += ["--name", name or "."]  # a titled window, not a helper one
        output = self.xdotool(*args, check=False)
        return [int(w) for w in output.split()]

    def wait_window(self, what, timeout=20, **filters):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(**filters)
            if found:  # the largest, when a program maps helper windows too
                return max(found, key=lambda w: self.area(w))
            time.sleep(0.05)
        raise Failure(f"expected {what} to show a window within {timeout} s")

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", str(window)).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def area(self, window):
        try:
            _, _, width, height = self.geometry(window)
        except Failure:
            return 0
        return width * height

    def screenshot(self, window=None):
        args = ["xwd", "-silent"] + (["-id", str(window)] if window else ["-root"])
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=20)
        if result.returncode != 0:
            raise Failure("xwd failed: " + result.stderr.decode(errors="replace"))
        return parse_xwd(result.stdout)

    def focused(self):
        """The window that has the keyboard focus."""
        output = self.xdotool("getwindowfocus", check=False).strip()
        return int(output) if output.isdigit() else None

    def focus(self, window):
        self.xdotool("windowfocus", str(window))
        time.sleep(0.2)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "30", text)

    def click(self, window, x, y):
        """A left click at (x, y) inside the window."""
        self.move_pointer(window, x, y)
        time.sleep(0.1)
        self.xdotool("click", "1")

    def pointer(self):
        """Where the pointer is on the screen."""
        values = dict(line.partition("=")[::2] for line in
                      self.xdotool("getmouselocation", "--shell").splitlines())
        return int(values["X"]), int(values["Y"])

    def move_pointer(self, window, x, y):
        wx, wy, _, _ = self.geometry(window)
        # --sync waits for the pointer to move, which it never does when it is
        # already there.
        if self.pointer() != (wx + x, wy + y):
            self.xdotool("mousemove", "--sync", str(wx + x), str(wy + y))


# --- One run --------------------------------------------------------------------


def wait_until(condition, what, timeout=15, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"expected {what} within {timeout} s")


class World:
    """One run's folder, CA, servers and display, inside the namespaces."""

    def __init__(self, hosts, routes, width=1280, height=900):
        self.folder = tempfile.mkdtemp(prefix="lumarind-e2e-")
        self.processes = Processes(self.folder)
        self.log = RequestLog(os.path.join(self.folder, "requests.log"))
        bring_up_network()
        ca, cert, key = make_certificates(os.path.join(self.folder, "tls"), hosts)
        with open(os.path.join(self.folder, "hosts"), "w") as file:
            file.write("127.0.0.1 localhost " + " ".join(hosts) + "\n::1 localhost\n")
        bind_over(os.path.join(self.folder, "hosts"), "/etc/hosts")
        if not os.path.exists(CA_BUNDLE):
            raise Skip(CA_BUNDLE + " does not exist")
        bind_over(ca, CA_BUNDLE)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.servers = [serve(self.log, "https", 443, routes, context),
                        serve(self.log, "http", 80, routes)]
        self.home = os.path.join(self.folder, "home")
        self.profile = os.path.join(self.folder, "profile")
        self.env = self.clean_env()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(self.processes, self.env,
                                                                 self.folder)
        self.display = Display(self.processes, self.env, width, height)

    def clean_env(self):
        """A desktop session of this run only: no proxies, no outside bus (the
        run starts its own), every user folder under the run's folder."""
        keep = ("PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ",
                "GST_DEBUG")
        env = {k: v for k, v in os.environ.items() if k in keep}
        runtime = os.path.join(self.folder, "runtime")
        for path in (self.home, runtime):
            os.makedirs(path, mode=0o700)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   MESA_SHADER_CACHE_DIR=os.path.join(self.home, ".cache", "mesa"),
                   LUMARIND_NATIVE_PROFILE=self.profile, GDK_BACKEND="x11",
                   GIO_USE_VFS="local", GSETTINGS_BACKEND="memory")
        env.setdefault("LANG", "C.UTF-8")
        return env

    def start_window_manager(self):
        """openbox managing the run's display, as a desktop's window manager."""
        if shutil.which("openbox") is None:
            raise Skip("no openbox to manage the display")
        self.processes.start("openbox", ["openbox", "--sm-disable"], env=self.display.env,
                             cwd=self.home)
        wait_until(lambda: "window id" in self.display.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
            "openbox to manage the screen", 10)

    def start_sound(self):
        """A PulseAudio server with one null sink, a sound card of this run
        that plays in real time and makes no noise."""
        if shutil.which("pulseaudio") is None:
            raise Skip("no pulseaudio to give the run a sound card")
        self.processes.start("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--load=module-null-sink sink_name=e2e",
            "--load=module-native-protocol-unix auth-anonymous=1"], env=self.env)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "pulse", "native")
        wait_until(lambda: os.path.exists(socket), "the sound server to listen", 10)

    def close(self, keep):
        self.processes.stop_all()
        for server in self.servers:
            server.shutdown()
        if keep:
            log(f"logs, screenshots and profile kept in {self.folder}")
        else:
            shutil.rmtree(self.folder, ignore_errors=True)


def main(cases, make_world, describe=""):
    """Runs the case named by the first argument in a fresh World; prints the
    verdict and exits 0, 1 or SKIP."""
    enter_namespaces()
    name = sys.argv[1] if len(sys.argv) > 1 else ""
    if name not in cases:
        log(f"usage: {sys.argv[0]} CASE ...   cases: {', '.join(cases)}")
        sys.exit(2)
    # A last bound on the whole case: a hang anywhere prints where it hung.
    faulthandler.dump_traceback_later(CASE_TIMEOUT, exit=True)
    world = None
    status = 1
    try:
        world = make_world()
        cases[name](world)
        status = 0
        log(f"PASS {name}{describe}")
    except Skip as skip:
        status = SKIP
        log(f"SKIP {name}: {skip}")
    except Failure as failure:
        log(f"FAIL {name}: {failure}")
    except Exception:  # a harness fault still fails the case, with its trace
        log(f"FAIL {name}:\n" + traceback.format_exc())
    finally:
        if world:
            if status == 1:
                log("requests:\n    " + world.log.summary(60))
                try:
                    world.display.screenshot().save_png(os.path.join(world.folder, "screen.png"))
                except Failure:
                    pass
            world.close(keep=status == 1)
    sys.exit(status)
