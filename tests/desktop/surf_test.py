"""Proves the harness with surf, a browser without our address policy: its TLS
check passes through the run's CA, a redirect to plain HTTP does reach the
plain server (so the browser tests' "never reached" checks can fail), and
screenshots and window resizing work."""

import shutil
import sys

import browsers
import harness
import pages
from harness import Failure, Skip


def harness_with_surf(world):
    if shutil.which("surf") is None:
        raise Skip("surf is not installed")
    surf = browsers.start_surf(world, f"https://{pages.SITE}/p/surf-probe")
    world.log.wait_for(lambda r: r.path == "/beacon/load" and r.query.get("page") == ["surf-probe"],
                       "the HTTPS page to load through the test CA")
    if world.display.screenshot(surf.window).is_blank():
        raise Failure("the screenshot of surf's window is blank")

    surf.resize(800, 500)
    world.log.wait_for(lambda r: r.path == "/beacon/resize" and r.query.get("w") == ["800"],
                       "the page to report an 800-pixel-wide viewport after the resize")

    world.display.focus(surf.window)
    world.display.key("ctrl+r")  # surf's reload
    world.log.wait_for(lambda r: len(world.log.matching(lambda q: q.path == "/p/surf-probe")) >= 2,
                       "Ctrl+R typed through XTEST to reload the page")

    browsers.Running(world, "surf-plain", ["surf", f"https://{pages.SITE}/to-plain"])
    world.log.wait_for(lambda r: r.scheme == "http" and r.path == "/p/plain-landing",
                       "surf to follow the redirect to the plain-HTTP server")


if __name__ == "__main__":
    options = browsers.arguments(sys.argv[1:])
    harness.main({"harness_with_surf": harness_with_surf}, lambda: browsers.make_world(options))
