#!/usr/bin/python3
"""The real quarnel binary on the screens users have: each size and scale on a virtual display of its own, with a
window manager, in a light and a dark palette.

Run by ctest under dbus-run-session; it starts one Xvfb per screen itself. For each screen: the main window opens
inside the screen with its title bar on it, its minimum size fits the screen, and at that minimum the totals, the
filter field, History and every sidebar row are on screen inside the window, named whole (read through AT-SPI).
A screenshot of each screen at the window's minimum is saved for a person to look at.
Usage: ScreenFitCheck.py QUARNEL_BINARY WINDOW_MANAGER [SCREENSHOT_DIR]. Every wait is bounded.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import AccessibilityCheck as a11y  # noqa: E402
from AccessibilityCheck import check, find, has_state, role, wait_for  # noqa: E402

import pyatspi  # noqa: E402

# (width, height, scale) of the screens users run: a projector, laptops at their usual scales, large panels.
SCREENS = [
    (1024, 768, 1),
    (1366, 768, 1.25),
    (1280, 800, 1.5),
    (1920, 1080, 2),
    (2560, 1600, 2),
    (3840, 2160, 2),
]

SIDEBAR_NAMES = ("All Projects", "Active", "Older", "Inactive", "Node", "web-projects", "home", "Add Location…")

# KDE's Breeze Dark colours, as the desktop's own palette: Qt reads them from kdeglobals under a KDE session.
KDE_DARK = """[General]
ColorScheme=BreezeDark

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=35,38,41
BackgroundAlternate=49,54,59
ForegroundNormal=239,240,241
ForegroundLink=41,128,185

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
"""


def command(arguments, display):
    return subprocess.run(arguments, env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout.decode(
                              "utf-8", "replace")


class Screen:
    """An Xvfb of one size, on a display number of its own."""

    def __init__(self, width, height):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip() if number.strip() else None

    def stop(self):
        a11y.stop_process(self.process)


def window_id(display, title):
    """The X window of quarnel's window titled `title`."""
    listing = command(["xprop", "-root", "_NET_CLIENT_LIST"], display)
    for window in re.findall(r"0x[0-9a-f]+", listing):
        name = command(["xprop", "-id", window, "_NET_WM_NAME", "WM_CLASS"], display)
        if '"%s"' % title in name and '"quarnel"' in name:
            return window
    return None


def main_window_id(display):
    return window_id(display, "Quarnel")


def client_geometry(window, display):
    info = command(["xwininfo", "-id", window], display)
    values = {}
    for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"), ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                         ("width", r"Width:\s+(\d+)"), ("height", r"Height:\s+(\d+)")):
        match = re.search(pattern, info)
        if not match:
            return None
        values[key] = int(match.group(1))
    return values


def frame_extents(window, display):
    """left, right, top, bottom of the window manager's frame; None until the manager has framed it."""
    match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", command(["xprop", "-id", window, "_NET_FRAME_EXTENTS"],
                                                                       display))
    return tuple(int(value) for value in match.groups()) if match else None


def minimum_size(window, display):
    match = re.search(r"minimum size:\s*(\d+) by (\d+)", command(["xprop", "-id", window, "WM_NORMAL_HINTS"], display))
    return (int(match.group(1)), int(match.group(2))) if match else None


def frame_of(window, display):
    client = client_geometry(window, display)
    extents = frame_extents(window, display)
    if client is None or extents is None:
        return None
    left, right, top, bottom = extents
    return (client["x"] - left, client["y"] - top, client["x"] + client["width"] + right,
            client["y"] + client["height"] + bottom)


def extents_of(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.x + box.width, box.y + box.height)


def inside(inner, outer, slack=1):
    return (inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack and inner[2] <= outer[2] + slack
            and inner[3] <= outer[3] + slack and inner[2] > inner[0] and inner[3] > inner[1])


def screenshot(display, path):
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    pnm = subprocess.run(["xwdtopnm"], input=xwd.stdout, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60)
    png = subprocess.run(["pnmtopng"], input=pnm.stdout, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60)
    with open(path, "wb") as out:
        out.write(png.stdout)


def make_home(dark):
    home = a11y.Home(projects=2)
    # A project with a long name, a location refused (the home folder itself) and one with a long folder name.
    long_root = os.path.join(home.home, "web-projects")
    os.makedirs(long_root)
    project = os.path.join(long_root, "customer-portal-frontend")
    os.makedirs(os.path.join(project, "node_modules", "react"))
    with open(os.path.join(project, "package.json"), "w") as package:
        package.write('{"name": "customer-portal-frontend"}\n')
    with open(os.path.join(project, "node_modules", "react", "index.js"), "wb") as module:
        module.write(b"x" * 9000)
    settings = os.path.join(home.data, "Quarnel", "settings.json")
    with open(settings, "w") as out:
        out.write('{"scanRoots": [{"path": "%s"}, {"path": "%s"}, {"path": "%s"}]}' % (
            home.projects, long_root, home.home))
    if dark:
        with open(os.path.join(home.home, ".config", "kdeglobals"), "w") as out:
            out.write(KDE_DARK)
    return home


def check_screen(width, height, scale, dark, shots):
    what = "%dx%d at %s, %s" % (width, height, scale, "dark" if dark else "light")
    print("== " + what, flush=True)
    screen = Screen(width, height)
    if not check(screen.display is not None, "%s: Xvfb did not start" % what):
        screen.stop()
        return
    os.environ["DISPLAY"] = screen.display
    manager = a11y.WindowManager(a11y_manager)
    home = make_home(dark)
    environment = home.environment()
    environment["DISPLAY"] = screen.display
    environment["QT_SCALE_FACTOR"] = str(scale)
    if dark:
        environment["XDG_CURRENT_DESKTOP"] = "KDE"
        environment["KDE_SESSION_VERSION"] = "5"
    output = open(home.log, "ab")
    process = subprocess.Popen([a11y.QUARNEL], env=environment, stdin=subprocess.DEVNULL, stdout=output,
                               stderr=subprocess.STDOUT)
    try:
        if not check(manager.ready, "%s: the window manager did not start" % what):
            return
        window = a11y.main_window()
        if not check(window is not None, "%s: no main window in the accessibility tree" % what):
            return
        wait_for(lambda: "projects scanned" in (find(window, lambda a: role(a) == "status bar").name or ""), 30)
        xid = wait_for(lambda: main_window_id(screen.display), 10)
        if not check(xid is not None, "%s: no X window of the main window" % what):
            return
        screen_box = (0, 0, width, height)
        frame = wait_for(lambda: frame_of(xid, screen.display), 10)
        print("  opened: frame %s" % (frame,), flush=True)
        check(frame is not None and inside(frame, screen_box, 0),
              "%s: the window opens at %s, not inside the screen" % (what, frame))
        minimum = minimum_size(xid, screen.display)
        extents = frame_extents(xid, screen.display) or (0, 0, 0, 0)
        if not check(minimum is not None, "%s: the window has no minimum size" % what):
            return
        print("  minimum: %s, frame %s" % (minimum, extents), flush=True)
        check(minimum[0] + extents[0] + extents[1] <= width and minimum[1] + extents[2] + extents[3] <= height,
              "%s: the minimum %s with its frame does not fit the screen" % (what, minimum))
        subprocess.run(["xdotool", "windowsize", xid, str(minimum[0]), str(minimum[1])],
                       env=dict(os.environ, DISPLAY=screen.display), stdin=subprocess.DEVNULL, timeout=30)
        wait_for(lambda: (lambda c: c and (c["width"], c["height"]) == minimum)(client_geometry(xid, screen.display)),
                 10)
        time.sleep(1.0)
        frame = frame_of(xid, screen.display)
        print("  at its minimum: frame %s" % (frame,), flush=True)
        check(frame is not None and inside(frame, screen_box, 0),
              "%s: at its minimum the window lies at %s, not inside the screen" % (what, frame))
        check_contents(window, what)
        name = "main-%dx%d-%s-%s.png" % (width, height, str(scale).replace(".", "_"), "dark" if dark else "light")
        screenshot(screen.display, os.path.join(shots, name))
        print("  screenshot: %s" % os.path.join(shots, name), flush=True)
        check_folded_inspector(window, screen.display, what, os.path.join(shots, name.replace(".png", "-inspector.png")))
        check_with_a_project_checked(window, screen.display, xid, what,
                                     os.path.join(shots, name.replace(".png", "-checked.png")))
        check_other_windows(screen, screen_box, what)
    finally:
        a11y.stop_process(process, 30)
        output.close()
        if FAILURES_BEFORE[0] != len(a11y.FAILURES):
            print(open(home.log, encoding="utf-8", errors="replace").read()[-4000:])
        if os.environ.get("QUARNEL_KEEP_LOG"):
            shutil.copy(home.log, os.environ["QUARNEL_KEEP_LOG"])
        FAILURES_BEFORE[0] = len(a11y.FAILURES)
        home.remove()
        manager.stop()
        screen.stop()


FAILURES_BEFORE = [0]

# The other windows, by the keys that open them, with their titles.
OTHER_WINDOWS = (("ctrl+y", "Cleanup History"), ("ctrl+comma", "Quarnel Settings"))


def check_other_windows(screen, screen_box, what):
    """History and Settings open inside the screen with their title bars on it, and their minimums fit."""
    for keys, title in OTHER_WINDOWS:
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=dict(os.environ, DISPLAY=screen.display),
                       stdin=subprocess.DEVNULL, timeout=30)
        xid = wait_for(lambda t=title: window_id(screen.display, t), 15)
        if not check(xid is not None, "%s: %s did not open" % (what, title)):
            continue
        # Placed again once framed: wait for the frame to settle.
        wait_for(lambda: frame_of(xid, screen.display) is not None, 10)
        time.sleep(1.0)
        frame = frame_of(xid, screen.display)
        minimum = minimum_size(xid, screen.display)
        extents = frame_extents(xid, screen.display) or (0, 0, 0, 0)
        print("  %s: frame %s, minimum %s" % (title, frame, minimum), flush=True)
        check(frame is not None and inside(frame, screen_box, 0),
              "%s: %s opens at %s, not inside the screen" % (what, title, frame))
        check(minimum is not None and minimum[0] + extents[0] + extents[1] <= screen_box[2]
              and minimum[1] + extents[2] + extents[3] <= screen_box[3],
              "%s: the minimum %s of %s with its frame does not fit the screen" % (what, minimum, title))
        subprocess.run(["xdotool", "windowclose", xid], env=dict(os.environ, DISPLAY=screen.display),
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        wait_for(lambda t=title: window_id(screen.display, t) is None, 10)


def check_folded_inspector(window, display, what, shot):
    """Where the inspector folded away, its button brings it up inside the window, figures whole, and hides it."""
    # A checkable tool button: a check box to assistive tools.
    button = find(window, lambda a: a.name == "Inspector" and has_state(a, pyatspi.STATE_SHOWING))
    if button is None:
        return
    window_box = extents_of(window)
    a11y.activate(button)
    figure = wait_for(lambda: find(window, lambda a: (a.name or "").startswith("across ")
                                   and has_state(a, pyatspi.STATE_SHOWING)), 10)
    if check(figure is not None, "%s: the Inspector button did not bring up the overview" % what):
        check(inside(extents_of(figure), window_box), "%s: the folded inspector lies outside the window" % what)
        time.sleep(0.5)
        screenshot(display, shot)
        print("  screenshot: %s" % shot, flush=True)
    a11y.activate(button)
    check(wait_for(lambda: find(window, lambda a: (a.name or "").startswith("across ")
                                and has_state(a, pyatspi.STATE_SHOWING)) is None, 10),
          "%s: a second press on Inspector did not hide it" % what)


def check_with_a_project_checked(window, display, xid, what, shot):
    """With a project checked, the summary holds the totals, the selection, Deselect and the cleanup button, whole."""
    table = find(window, lambda a: a.name == "Projects" and role(a) in a11y.ITEM_VIEW_ROLES)
    if not check(table is not None, "%s: no project table" % what):
        return
    # A click on the first row's check box, where the tree says its cell is drawn.
    cell = next((c for c in a11y.children(table) if role(c) == "table cell" and (c.name or "").startswith("web-")),
                None)
    if not check(cell is not None, "%s: no project row in the table" % what):
        return
    box = extents_of(cell)
    client = client_geometry(xid, display)
    window_box = extents_of(window)
    ratio = client["width"] / max(window_box[2] - window_box[0], 1)
    # The tree's coordinates are logical ones; the pointer's are the screen's pixels.
    x = int((box[0] + box[2]) / 2 * ratio)
    y = int((box[1] + box[3]) / 2 * ratio)
    print("  check box of %r at %d,%d (cell %s, ratio %.2f)" % (cell.name, x, y, box, ratio), flush=True)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=dict(os.environ, DISPLAY=display),
                   stdin=subprocess.DEVNULL, timeout=30)
    selection = wait_for(lambda: find(window, lambda a: (a.name or "").startswith("1 selected · ")
                                      and has_state(a, pyatspi.STATE_SHOWING)), 10)
    if not check(selection is not None, "%s: checking a project showed no selection summary" % what):
        screenshot(display, shot)
        return
    window_box = extents_of(window)
    totals = find(window, lambda a: "projects scanned ·" in (a.name or "") and role(a) == "label")
    shown = [("the selection", selection), ("the totals", totals)]
    for name in ("Deselect", "Move Selected Items to Trash…"):
        shown.append((name, find(window, lambda a, n=name: a.name == n and role(a) == "push button")))
    boxes = []
    for label, accessible in shown:
        if check(accessible is not None and has_state(accessible, pyatspi.STATE_SHOWING),
                 "%s: %s is not shown with a project checked" % (what, label)):
            box = extents_of(accessible)
            boxes.append((label, box))
            check(inside(box, window_box), "%s: %s lies at %s, outside the window %s" % (what, label, box, window_box))
    for index, (label, box) in enumerate(boxes):
        for other, other_box in boxes[index + 1:]:
            overlap = (min(box[2], other_box[2]) > max(box[0], other_box[0])
                       and min(box[3], other_box[3]) > max(box[1], other_box[1]))
            check(not overlap, "%s: %s and %s overlap" % (what, label, other))
    time.sleep(0.5)
    screenshot(display, shot)
    print("  screenshot: %s" % shot, flush=True)


def check_contents(window, what):
    """What has to be whole at the minimum: inside the window and showing, under its whole name."""
    window_box = extents_of(window)

    def whole(accessible, label):
        if not check(accessible is not None, "%s: %s is not in the accessibility tree" % (what, label)):
            return
        box = extents_of(accessible)
        check(has_state(accessible, pyatspi.STATE_SHOWING) and inside(box, window_box),
              "%s: %s lies at %s, outside the window %s" % (what, label, box, window_box))

    status = find(window, lambda a: role(a) == "status bar")
    whole(status, "the summary bar")
    totals = find(window, lambda a: "projects scanned ·" in (a.name or "") and role(a) == "label")
    whole(totals, "the totals")
    whole(find(window, lambda a: a.name == "Filter projects" and role(a) == "text"), "the filter field")
    whole(find(window, lambda a: a.name == "History" and role(a) == "push button"), "History")
    sidebar = find(window, lambda a: a.name == "Sidebar")
    if not check(sidebar is not None, "%s: no sidebar" % what):
        return
    for name in SIDEBAR_NAMES:
        row = find(sidebar, lambda a, n=name: (a.name or "") == n or (a.name or "").startswith(n + ","))
        whole(row, "the sidebar row %s" % name)
    refused = find(sidebar, lambda a: (a.name or "").startswith("home,"))
    if refused is not None:
        check(refused.name == "home, Not scanned", "%s: the refused location reads %r" % (what, refused.name))


def main():
    global a11y_manager
    if len(sys.argv) < 3:
        print("usage: ScreenFitCheck.py QUARNEL_BINARY WINDOW_MANAGER [SCREENSHOT_DIR]", file=sys.stderr)
        return 2
    a11y.QUARNEL = sys.argv[1]
    a11y_manager = sys.argv[2]
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run under dbus-run-session", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng", "xprop", "xwininfo"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is missing (scripts/setup installs it)" % tool)
            return 77
    shots = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="quarnel-screens-")
    os.makedirs(shots, exist_ok=True)
    only = os.environ.get("QUARNEL_SCREENS")
    for width, height, scale in SCREENS:
        if only and "%dx%d" % (width, height) not in only.split(","):
            continue
        for dark in (False, True):
            check_screen(width, height, scale, dark, shots)
    print("screenshots in %s" % shots)
    print("screen fit check: %d problem(s)" % len(a11y.FAILURES))
    return 1 if a11y.FAILURES else 0


a11y_manager = None

if __name__ == "__main__":
    sys.exit(main())
