"""Desktop benchmark: lumarind beside surf on the same pages, in the same run.

    bench.py --browser PATH/lumarind [--watcher PATH/first_paint] [--rounds N]

Measures, for each browser, inside the end-to-end tests' private namespaces:
the time from exec to the first painted window (lumarind's home page, surf's
blank page) and to a loaded local page, each the median of N starts; the memory of the whole process tree
(the browser and its web processes) at home or blank and with one page; and
the processor time used over 10 s at rest at home, with a page, and with the
window minimized. Prints the figures and the ratios lumarind / surf.

The first painted window is seen by `first_paint` (first_paint.c, built with
the benchmarks), which looks at the window every 2 ms; without it the script
polls through xdotool and xwd, which adds tens of milliseconds to each start.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))

import browsers  # noqa: E402
import harness  # noqa: E402
import pages  # noqa: E402

REST = 10.0  # seconds of processor time measured at rest
SETTLE = 3.0  # seconds after loading before memory is read
PAGE = f"https://{pages.SITE}/p/bench"
TICKS = os.sysconf("SC_CLK_TCK")


def tree_memory_kib(pid):
    """(RSS, PSS) of the process and its descendants, in KiB; PSS counts a
    page shared by n processes as 1/n in each, so shared libraries count once."""
    rss = pss = 0
    for member in harness.process_tree(pid):
        try:
            with open(f"/proc/{member}/status") as file:
                rss += next((int(line.split()[1]) for line in file if line.startswith("VmRSS:")), 0)
            with open(f"/proc/{member}/smaps_rollup") as file:
                pss += next((int(line.split()[1]) for line in file if line.startswith("Pss:")), 0)
        except OSError:
            continue
    return rss, pss


def tree_cpu_seconds(pid):
    total = 0
    for member in harness.process_tree(pid):
        try:
            with open(f"/proc/{member}/stat") as file:
                fields = file.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            continue
    return total / TICKS


def cpu_over(pid, seconds=REST):
    before = tree_cpu_seconds(pid)
    time.sleep(seconds)
    return tree_cpu_seconds(pid) - before


def first_paint(world, name, command, window_name=None, watcher=None):
    """Starts a browser; returns it and the seconds from exec to a painted window."""
    if not watcher:
        started = time.monotonic()
        run = browsers.Running(world, name, command, window_name=window_name)
        browsers.wait_painted(world.display, run.window)
        return run, time.monotonic() - started
    watching = []
    started = time.monotonic()
    run = browsers.Running(world, name, command, window_name=window_name, on_start=lambda pid:
                           watching.append(subprocess.Popen([watcher, str(pid), "20"],
                                                            env=world.display.env,
                                                            stdout=subprocess.PIPE)))
    out, _ = watching[0].communicate(timeout=30)
    if watching[0].returncode != 0:
        raise harness.Failure(f"{name} showed no painted window within 20 s")
    return run, float(out) - started


def page_load(world, name, command, window_name=None):
    seen = len(world.log.matching(lambda r: True))
    started = time.monotonic()
    run = browsers.Running(world, name, command, window_name=window_name)
    request = world.log.wait_for(
        lambda r: r.path == "/beacon/load" and r.query.get("page") == ["bench"]
        and r in world.log.requests[seen:], f"{name} to load the local page", 30)
    return run, request.time - started


def minimized_cpu(world, run):
    # Without a window manager an unmap is what iconifying does; GTK reads it so.
    world.display.xdotool("windowunmap", str(run.window))
    time.sleep(1)
    return cpu_over(run.process.pid)


def stop(run):
    run.process.terminate()
    try:
        run.process.wait(10)
    except Exception:
        run.process.kill()


def median_start(start, rounds):
    """The last run and the median of `rounds` start times; the others stop."""
    times = []
    for i in range(rounds):
        run, seconds = start(i)
        times.append(seconds)
        if i + 1 < rounds:
            stop(run)
    return run, statistics.median(times)


def measure(world, name, home_command, page_command, window_name=None, rounds=3, watcher=None):
    figures = {}
    run, figures["first window s"] = median_start(
        lambda i: first_paint(world, f"{name}-{i}", home_command, window_name, watcher), rounds)
    time.sleep(SETTLE)
    figures["memory home/blank RSS KiB"], figures["memory home/blank PSS KiB"] = \
        tree_memory_kib(run.process.pid)
    figures["cpu at rest home/blank s"] = cpu_over(run.process.pid)
    figures["cpu minimized s"] = minimized_cpu(world, run)
    stop(run)
    run, figures["page loaded s"] = median_start(
        lambda i: page_load(world, f"{name}-page-{i}", page_command, window_name), rounds)
    time.sleep(SETTLE)
    figures["memory one page RSS KiB"], figures["memory one page PSS KiB"] = \
        tree_memory_kib(run.process.pid)
    figures["cpu at rest one page s"] = cpu_over(run.process.pid)
    stop(run)
    return figures


def report(ours, theirs):
    log = harness.log
    log(f"{'':28} {'lumarind':>12} {'surf':>12} {'ratio':>8}")
    for key in ours:
        a, b = ours[key], theirs[key]
        ratio = f"{a / b:8.3f}" if b else "       -"
        fmt = "{:12.3f}" if isinstance(a, float) else "{:12d}"
        log(f"{key:28} {fmt.format(a)} {fmt.format(b)} {ratio}")
    log("goals: first window <= 0.25 x surf; memory at home <= 0.25 x surf blank; "
        "memory with a page <= 1.1 x surf; minimized: no processor time beyond the tick")


def run_bench(options):
    harness.enter_namespaces()
    world = None
    try:
        world = browsers.make_world(browsers.arguments(["bench"]))
        browsers.write_preferences(world, '{"motion":true}')
        if not options.watcher:
            harness.log("no first_paint watcher: start times are polled by the script (coarse)")
        ours = measure(world, "lumarind", [options.browser], [options.browser, PAGE],
                       window_name="^Lumarind Browser$", rounds=options.rounds,
                       watcher=options.watcher)
        theirs = measure(world, "surf", ["surf", "about:blank"], ["surf", PAGE],
                         rounds=options.rounds, watcher=options.watcher)
        report(ours, theirs)
        return 0
    except (harness.Failure, harness.Skip) as problem:
        harness.log(f"benchmark stopped: {problem}")
        return 1
    finally:
        if world:
            world.close(keep=False)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", required=True)
    parser.add_argument("--watcher", help="the first_paint program, which sees the first paint")
    parser.add_argument("--rounds", type=int, default=3, help="starts per start-time figure")
    options, _ = parser.parse_known_args()  # bench.sh passes Google Benchmark flags too
    options.browser = os.path.abspath(options.browser)
    options.watcher = options.watcher and os.path.abspath(options.watcher)
    sys.exit(run_bench(options))
