"""The pages the test servers serve, the same for every browser under test.

Every page reports back through beacons: /beacon/load when it has loaded and
/beacon/resize when its viewport changes, both with the page's name and its
inner size, so a test learns what the web view did from the servers' log.
"""

import html
import time
import urllib.parse

from harness import Response

SITE = "site.test"
PLAIN = "plain.test"
PAYLOAD = b"LUMARIND-E2E-DOWNLOAD-PAYLOAD\n" * 512
ORDINARY_COOKIE = "e2e_ordinary"
TITLES = {
    "bookmark": "Ünïcode — Bookmark Page",
    "strip": "Strip Page",
}


def page(name, title=None, body="", script=""):
    title = title or TITLES.get(name, name.replace("-", " ").title())
    return f"""<!doctype html>
<html><head><meta charset="utf-8"><title>{html.escape(title)}</title></head>
<body style="margin:0;background:#dfe8f5;font:16px sans-serif">
<h1 style="margin:12px">{html.escape(title)}</h1>{body}
<script>
function beacon(kind, extra) {{
  fetch('/beacon/' + kind + '?page={urllib.parse.quote(name)}&w=' + innerWidth + '&h=' + innerHeight
        + (extra || ''), {{cache: 'no-store'}});
}}
addEventListener('load', () => beacon('load'));
addEventListener('resize', () => beacon('resize'));
{script}
</script></body></html>"""


BEACON_SCRIPT = """<script>
addEventListener('load', () => fetch('/beacon/load?page={name}', {{cache: 'no-store'}}));
</script>"""

# What a page without a background of its own says, in the engine's default
# colours: dark text that must land on the white canvas of the web.
BARE_TEXT = ("Plain text with no colours of its own. " * 12).strip()

# The dark colour of the page whose stylesheet arrives late, and how late.
LATE_DARK = (0x1B, 0x22, 0x30)
LATE_STYLE_DELAY = 2.5  # seconds


def bare_page(name):
    """A page that sets no colour or background at all."""
    return (f"<!doctype html><html><head><meta charset=\"utf-8\"><title>{html.escape(name)}</title>"
            f"</head><body><h1>{html.escape(name)}</h1><p>{BARE_TEXT}</p>"
            + BEACON_SCRIPT.format(name=urllib.parse.quote(name)) + "</body></html>")


def late_dark_page():
    """A dark page whose colours come in a stylesheet the engine must wait for
    before it paints: until then nothing of the page may show."""
    return ("<!doctype html><html><head><meta charset=\"utf-8\"><title>Late Dark</title>"
            "<link rel=\"stylesheet\" href=\"/late-dark.css\"></head><body><h1>Late dark</h1>"
            "<p>Light text on a dark page.</p>"
            + BEACON_SCRIPT.format(name="late-dark") + "</body></html>")


POPUP_BODY = """
<a id="download" href="/download.bin" download="payload.bin">download</a>
<a id="blank" href="/p/popped-link" target="_blank">new window</a>"""

# A script window, a link with a new-window target, a download link and a
# navigation to an attachment, then beacons from the page that should still
# be showing. They repeat: stopping the refused download may cancel a fetch
# that is under way at that moment.
POPUP_SCRIPT = """
addEventListener('load', () => {
  const opened = window.open('/p/popped-script', '_blank');
  document.getElementById('blank').click();
  document.getElementById('download').click();
  setTimeout(() => { location.href = '/attachment.bin'; }, 300);
  let left = 20;
  setTimeout(function again() {
    beacon('popup-done', '&opened=' + (opened ? 1 : 0));
    if (--left > 0) setTimeout(again, 500);
  }, 1500);
});"""


def cookie_domain(host):
    return host[4:] if host.startswith("www.") else host


def routes(kova_host, party_host, search_host):
    def route(request):
        path = request.path
        if path.startswith("/beacon/"):
            return Response(status=204, content_type="text/plain")
        if path.startswith("/p/"):
            return Response(page(path[3:]))
        if path.startswith("/bare/"):
            return Response(bare_page(path[6:]))
        if path == "/late-dark":
            return Response(late_dark_page())
        if path == "/late-dark.css":
            time.sleep(LATE_STYLE_DELAY)
            colour = "#%02x%02x%02x" % LATE_DARK
            return Response(f"html {{ background: {colour}; color: #f0f0f0; }}",
                            content_type="text/css")
        if path == "/to-plain":
            return Response(status=302, headers=[("Location", f"http://{PLAIN}/p/plain-landing")])
        if path == "/popup":
            return Response(page("popup", body=POPUP_BODY, script=POPUP_SCRIPT))
        if path in ("/download.bin", "/attachment.bin"):
            return Response(PAYLOAD, content_type="application/octet-stream",
                            headers=[("Content-Disposition", 'attachment; filename="payload.bin"')])
        if path == "/set-cookie":
            cookie = (f"{ORDINARY_COOKIE}=1; Domain={cookie_domain(request.host)}; Path=/; Secure;"
                      " SameSite=Lax; Max-Age=3600")
            return Response(page("set-cookie", body='<img src="/cookie-probe" alt="">'),
                            headers=[("Set-Cookie", cookie)])
        if path == "/" and request.host in (kova_host, party_host):
            name = "kova" if request.host == kova_host else "party"
            return Response(page(name + "-home"),
                            headers=[("Set-Cookie", f"e2e_{name}=1; Path=/; Secure; Max-Age=3600")])
        if path == "/" and request.host == search_host:
            return Response(page("search"))
        if path == "/cookie-probe":
            return Response(b"", status=204, content_type="image/gif")
        return None

    return route
