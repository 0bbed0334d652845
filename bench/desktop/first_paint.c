/* first_paint PID [TIMEOUT_S]: waits until a top-level window of process PID
 * is mapped and shows any pixel that is not black, and prints that moment on
 * CLOCK_MONOTONIC (the clock of Python's time.monotonic) in seconds. It
 * looks every 2 ms.
 *
 * The desktop benchmark times a browser's start with it: polling the window
 * from a script through xdotool and xwd costs tens of milliseconds a look,
 * which would be most of what is measured. Exits 1 on timeout. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The process that says it owns the window (_NET_WM_PID), or 0. */
static unsigned long owner_of(Display *display, Window window, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = NULL;
  unsigned long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != NULL && format == 32 && count == 1) {
    pid = *(unsigned long *)data;
  }
  if (data != NULL) XFree(data);
  return pid;
}

/* The largest viewable top-level window of `pid`, or None. */
static Window window_of(Display *display, unsigned long pid, Atom pid_atom, int *width,
                        int *height) {
  Window root_return, parent, *children = NULL, found = None;
  unsigned int count = 0;
  long best = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
    return None;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    const long area = (long)attributes.width * attributes.height;
    if (area <= best || owner_of(display, children[i], pid_atom) != pid) continue;
    best = area;
    found = children[i];
    *width = attributes.width;
    *height = attributes.height;
  }
  if (children != NULL) XFree(children);
  return found;
}

/* Whether any of a 5 x 5 grid of 8 x 8 blocks across the window has a pixel
 * that is not black. Both browsers paint their whole window in the first
 * frame, so the grid sees it; fetching the whole window at each look would
 * hold the display server up long enough to delay what is measured. */
enum { grid = 5, block = 8 };

static int shows_anything(Display *display, Window window, int width, int height) {
  for (int gy = 0; gy < grid; ++gy) {
    for (int gx = 0; gx < grid; ++gx) {
      const int w = width < block ? width : block, h = height < block ? height : block;
      const int x0 = (width - w) * gx / (grid - 1), y0 = (height - h) * gy / (grid - 1);
      XImage *image = XGetImage(display, window, x0, y0, (unsigned)w, (unsigned)h, AllPlanes,
                                ZPixmap);
      if (image == NULL) continue;
      int painted = 0;
      for (int y = 0; y < h && !painted; ++y) {
        for (int x = 0; x < w && !painted; ++x) painted = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
      }
      XDestroyImage(image);
      if (painted) return 1;
    }
  }
  return 0;
}

/* A window may vanish between two requests: that is not an error here. */
static int ignore_errors(Display *display, XErrorEvent *event) {
  (void)display;
  (void)event;
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: first_paint PID [TIMEOUT_S]\n");
    return 2;
  }
  const unsigned long pid = strtoul(argv[1], NULL, 10);
  const double deadline = now() + (argc > 2 ? atof(argv[2]) : 20.0);
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "first_paint: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const struct timespec pause = {0, 2000000};
  while (now() < deadline) {
    int width = 0, height = 0;
    const Window window = window_of(display, pid, pid_atom, &width, &height);
    if (window != None && shows_anything(display, window, width, height)) {
      printf("%.6f\n", now());
      XCloseDisplay(display);
      return 0;
    }
    nanosleep(&pause, NULL);
  }
  XCloseDisplay(display);
  return 1;
}
