#!/usr/bin/python3
"""The real quarnel binary as a screen reader and a keyboard user meet it.

Run by ctest under xvfb-run and dbus-run-session (a private session bus); QT_LINUX_ACCESSIBILITY_ALWAYS_ON makes
Qt publish its accessibility tree on the AT-SPI bus, which this script reads with pyatspi while it types into the
application with synthesized keys. Usage: AccessibilityCheck.py QUARNEL_BINARY. Every wait is bounded.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi
from gi.repository import Atspi

QUARNEL = None
FAILURES = []

KEY_TAB = 0xFF09
KEY_RETURN = 0xFF0D
KEY_ESCAPE = 0xFF1B
# Modifier masks.
KEY_SHIFT = 1 << 0
KEY_CONTROL = 1 << 2
KEY_SPACE = 0x0020
KEY_PERIOD = 0x002E


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED: " + message, flush=True)
    return condition


def wait_for(predicate, timeout, interval=0.1):
    """The predicate's first true value within `timeout` seconds; None after it."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the tree changes under the walk: try again
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


# --- keys -------------------------------------------------------------------------------------------------------

def press(keysym, modifiers=()):
    """Presses and releases the key of `keysym` with the modifier masks in `modifiers` held (locked meanwhile)."""
    mask = 0
    for modifier in modifiers:
        mask |= modifier
    if mask:
        Atspi.generate_keyboard_event(mask, None, Atspi.KeySynthType.LOCKMODIFIERS)
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
    if mask:
        Atspi.generate_keyboard_event(mask, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
    time.sleep(0.05)


# --- the tree ---------------------------------------------------------------------------------------------------

def role(accessible):
    return accessible.getRoleName()


def states(accessible):
    return accessible.getState()


def has_state(accessible, state):
    return states(accessible).contains(state)


def children(accessible):
    result = []
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            result.append(child)
    return result


# Item views publish every cell: their subtrees are not walked.
ITEM_VIEW_ROLES = {"table", "tree table", "tree", "list"}


def walk(accessible, depth=0):
    yield accessible
    if depth > 40 or role(accessible) in ITEM_VIEW_ROLES:
        return
    for child in children(accessible):
        yield from walk(child, depth + 1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name and app.name.lower() == "quarnel":
            return app
    return None


def windows():
    app = application()
    return children(app) if app else []


def window_named(name):
    for window in windows():
        if window.name == name and has_state(window, pyatspi.STATE_SHOWING):
            return window
    return None


def find(root, predicate):
    for accessible in walk(root):
        try:
            if predicate(accessible):
                return accessible
        except Exception:
            continue
    return None


def find_all(root, predicate):
    found = []
    for accessible in walk(root):
        try:
            if predicate(accessible):
                found.append(accessible)
        except Exception:
            continue
    return found


def focused_in(window):
    """The focused object of `window`: the outermost one, since a scroll area's viewport shares its focus."""
    for accessible in walk(window):
        if accessible is not window and has_state(accessible, pyatspi.STATE_FOCUSED):
            return accessible
    return None


def describe(accessible):
    return "%s %r" % (role(accessible), accessible.name)


def key_of(accessible):
    """What tells one focus stop from another: role, name and place on screen."""
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        place = (extents.x, extents.y, extents.width, extents.height)
    except Exception:
        place = None
    return (role(accessible), accessible.name, place)


def tab_chain(window, limit=120, backwards=False):
    """The focus stops met by pressing Tab (Shift+Tab) from the current focus until it comes back."""
    start = wait_for(lambda: focused_in(window), 10)
    if not check(start is not None, "%s: nothing has the keyboard focus" % window.name):
        return []
    chain = [start]
    seen = {key_of(start)}
    for _ in range(limit):
        previous = key_of(chain[-1])
        press(KEY_TAB, (KEY_SHIFT,) if backwards else ())
        moved = wait_for(lambda: (lambda f: f if f is not None and key_of(f) != previous else None)(focused_in(window)),
                         5)
        if moved is None:
            check(len(chain) == 1, "%s: Tab did not move the focus from %s" % (window.name, describe(chain[-1])))
            break
        if key_of(moved) in seen:
            break
        seen.add(key_of(moved))
        chain.append(moved)
    else:
        check(False, "%s: the Tab chain did not come back within %d stops" % (window.name, limit))
    return chain


def check_stops_named(window_name, chain):
    for stop in chain:
        check(bool(stop.name and stop.name.strip()), "%s: unnamed focus stop %s" % (window_name, describe(stop)))


def index_of(chain, predicate, after=-1):
    for index in range(after + 1, len(chain)):
        try:
            if predicate(chain[index]):
                return index
        except Exception:
            continue
    return None


def focus_on(window, predicate, limit=120):
    """Presses Tab until the focused object answers `predicate`; the object, or None."""
    for _ in range(limit):
        focused = focused_in(window)
        if focused is not None and predicate(focused):
            return focused
        press(KEY_TAB)
        time.sleep(0.05)
    return None


# --- the fixture ------------------------------------------------------------------------------------------------

class Home:
    def __init__(self, projects=3):
        self.root = tempfile.mkdtemp(prefix="quarnel-a11y-")
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.projects = os.path.join(self.home, "dev", "projects")
        for folder in ("run", "tmp", ".config", ".cache"):
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        os.chmod(os.path.join(self.home, "run"), 0o700)
        os.makedirs(self.projects)
        for index in range(projects):
            self.node_project("web-%04d" % index, 4000 + index)
        store = os.path.join(self.data, "Quarnel")
        os.makedirs(store)
        with open(os.path.join(store, "settings.json"), "w") as settings:
            json.dump({"scanRoots": [{"path": self.projects}]}, settings)
        self.last_scan = os.path.join(store, "last-scan.json")
        self.log = os.path.join(self.root, "quarnel.log")

    def node_project(self, name, size):
        project = os.path.join(self.projects, name)
        os.makedirs(os.path.join(project, "node_modules", "left-pad"))
        os.makedirs(os.path.join(project, "node_modules", ".bin"))
        with open(os.path.join(project, "package.json"), "w") as package:
            package.write('{"name": "%s"}\n' % name)
        with open(os.path.join(project, "node_modules", "left-pad", "index.js"), "wb") as module:
            module.write(b"x" * size)

    def environment(self):
        env = {
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "TMPDIR": os.path.join(self.home, "tmp"),
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        for name in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Quarnel:
    def __init__(self, home):
        self.home = home
        self.output = open(home.log, "ab")
        self.process = subprocess.Popen([QUARNEL], env=home.environment(), stdout=self.output,
                                        stderr=subprocess.STDOUT)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.output.close()
        return self.process.returncode

    def log(self):
        with open(self.home.log, "rb") as log:
            return log.read().decode("utf-8", "replace")


def bring_to_front(app):
    """Starts quarnel again, which hands over to the running one and brings its main window to the front: the
    virtual display has no window manager to give the focus back to the main window when a sheet closes."""
    second = subprocess.run([QUARNEL], env=app.home.environment(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=30)
    check(second.returncode == 0, "a second start did not hand over to the running quarnel")
    time.sleep(0.5)


def main_window():
    return wait_for(lambda: window_named("Quarnel") if find(window_named("Quarnel"), lambda a: a.name == "Projects")
                    else None, 60)


def menu_item(window, menu, item):
    bar = find(window, lambda a: role(a) == "menu bar")
    if bar is None:
        return None
    top = next((child for child in children(bar) if child.name == menu), None)
    if top is None:
        return None
    return find(top, lambda a: role(a) == "menu item" and a.name == item)


def enabled(accessible):
    return has_state(accessible, pyatspi.STATE_ENABLED)


def activate(accessible):
    action = accessible.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("press", "click", "activate", "Press", "SetFocus") or index == 0:
            action.doAction(index)
            return True
    return False


# --- the checks -------------------------------------------------------------------------------------------------

def check_main_window(app):
    window = main_window()
    if not check(window is not None, "no main window with the project table in the accessibility tree"):
        print(app.log())
        return
    check(role(window) == "frame", "the main window is a %s, not a frame" % role(window))
    # The scan at start ends; the table lists the projects.
    wait_for(lambda: enabled(menu_item(window, "File", "Scan")), 60)

    scan = find(window, lambda a: role(a) == "push button" and a.name == "Scan")
    if check(scan is not None, "no Scan button"):
        description = scan.description
        check(description == "Scan all locations (Ctrl+R)", "the Scan button's description is %r" % description)

    # Radio-like Show rows, one checked.
    sidebar = find(window, lambda a: a.name == "Sidebar")
    if not check(sidebar is not None, "no sidebar in the main window"):
        return
    shows = [find(sidebar, lambda a, n=n: a.name.startswith(n + ",") or a.name == n)
             for n in ("All Projects", "Active", "Older", "Inactive")]
    for show in shows:
        if check(show is not None, "a Show row is missing from the sidebar"):
            check(role(show) == "radio button", "the Show row %r is a %s" % (show.name, role(show)))
    checked = [show for show in shows if show is not None and has_state(show, pyatspi.STATE_CHECKED)]
    check(len(checked) == 1 and checked[0].name.startswith("All Projects"),
          "checked Show rows: %s" % [s.name for s in checked])

    # The Tab chain, from the Scan button round to it again.
    wait_for(lambda: focused_in(window), 10)
    focus_on(window, lambda a: role(a) == "push button" and a.name == "Scan")
    chain = tab_chain(window)
    print("main window Tab chain: " + ", ".join(describe(stop) for stop in chain), flush=True)
    check_stops_named("main window", chain)

    def at(predicate, after=-1, what=""):
        found = index_of(chain, predicate, after)
        check(found is not None, "main window: %s is not in the Tab chain after stop %d" % (what, after))
        return found if found is not None else after

    step = at(lambda a: a.name == "Scan", what="Scan")
    step = at(lambda a: a.name == "Filter projects", step, "the filter field")
    step = at(lambda a: a.name == "History", step, "History")
    for show in ("All Projects", "Active", "Older", "Inactive"):
        step = at(lambda a, s=show: role(a) == "radio button" and a.name.startswith(s), step, "the Show row " + show)
    step = at(lambda a: a.name.startswith("Node,"), step, "the Node ecosystem row")
    step = at(lambda a: a.name.startswith("projects"), step, "the location row")
    step = at(lambda a: a.name == "Add Location…", step, "Add Location…")
    step = at(lambda a: a.name == "Show already-clean projects", step, "the sidebar's switch")
    step = at(lambda a: a.name == "Projects", step, "the project table")
    check(sum(1 for stop in chain if stop.name == "Projects") == 1, "the table is in the chain more than once")
    check(step < len(chain) - 1, "main window: nothing after the table (summary bar, inspector)")

    # Shift+Tab walks the same stops backwards.
    focus_on(window, lambda a: a.name == "Add Location…")
    press(KEY_TAB, (KEY_SHIFT,))
    back = wait_for(lambda: (lambda f: f if f is not None and f.name != "Add Location…" else None)(focused_in(window)),
                    5)
    check(back is not None and back.name.startswith("projects"),
          "Shift+Tab from Add Location… went to %s" % (describe(back) if back else "nothing"))

    # An empty table's state is in the tree: a filter that matches nothing.
    field = find(window, lambda a: a.name == "Filter projects")
    if check(field is not None, "no filter field"):
        field.queryEditableText().setTextContents("no-such-project")
        empty = wait_for(lambda: find(window, lambda a: a.name == "Nothing to Clean"
                                      and has_state(a, pyatspi.STATE_SHOWING)), 10)
        check(empty is not None, "the table's empty state \"Nothing to Clean\" is not in the accessibility tree")
        check(wait_for(lambda: find(window, lambda a: a.name == "No projects match the current filters."), 5)
              is not None, "the empty state's description is not in the accessibility tree")
        field.queryEditableText().setTextContents("")

    check_cleanup_sheet(app, window)
    check_other_windows(app, window)


def check_cleanup_sheet(app, window):
    # Check the first project (Space on its row), then the summary bar's cleanup button opens the sheet.
    table = focus_on(window, lambda a: a.name == "Projects")
    if not check(table is not None, "Tab never reached the project table"):
        return
    press(0xFF50)  # Home: the first row
    press(KEY_SPACE)
    cleanup = wait_for(lambda: find(window, lambda a: role(a) == "push button"
                                    and a.name == "Move Selected Items to Trash…" and enabled(a)), 10)
    if not check(cleanup is not None, "no enabled cleanup button after checking a project"):
        return
    activate(cleanup)
    sheet = wait_for(lambda: next((w for w in windows() if role(w) == "dialog"
                                   and has_state(w, pyatspi.STATE_SHOWING)), None), 10)
    if not check(sheet is not None, "no confirmation sheet seen as a dialog"):
        return
    chain = tab_chain(sheet, limit=30)
    print("confirmation sheet Tab chain: " + ", ".join(describe(stop) for stop in chain), flush=True)
    check_stops_named("confirmation sheet", chain)
    names = [stop.name for stop in chain]
    check("Cancel" in names, "Cancel is not in the sheet's Tab chain: %s" % names)
    check("Move to Trash" in names or "Simulate" in names, "no confirm button in the sheet's Tab chain: %s" % names)
    # Return on a focused Cancel closes the sheet and moves nothing.
    if focus_on(sheet, lambda a: a.name == "Cancel", limit=10):
        press(KEY_RETURN)
        check(wait_for(lambda: not has_state(sheet, pyatspi.STATE_SHOWING) or sheet not in windows(), 10),
              "Return on Cancel did not close the sheet")
        trash = os.path.join(app.home.data, "Trash")
        check(not os.path.exists(trash) or not os.listdir(os.path.join(trash, "files")),
              "Return on Cancel moved something to the Trash")

    # Two projects checked and confirmed with Return on the focused confirm button: a cleanup of two items, which
    # History shows as a group.
    bring_to_front(app)
    table = focus_on(window, lambda a: a.name == "Projects")
    if not check(table is not None, "Tab never reached the project table after the sheet"):
        return
    press(0xFF54)  # Down: the second row
    press(KEY_SPACE)
    cleanup = wait_for(lambda: find(window, lambda a: role(a) == "push button"
                                    and a.name == "Move Selected Items to Trash…" and enabled(a)), 10)
    if not check(cleanup is not None, "no enabled cleanup button after checking two projects"):
        return
    activate(cleanup)
    sheet = wait_for(lambda: next((w for w in windows() if role(w) == "dialog"
                                   and has_state(w, pyatspi.STATE_SHOWING)), None), 10)
    if not check(sheet is not None, "no confirmation sheet for two projects"):
        return
    confirm = wait_for(lambda: (lambda f: f if f is not None and f.name == "Move to Trash" else None)(
        focused_in(sheet)), 5)
    if not check(confirm is not None, "the sheet does not open with the focus on Move to Trash"):
        return
    press(KEY_RETURN)
    result = wait_for(lambda: find(sheet if has_state(sheet, pyatspi.STATE_SHOWING) else windows()[0],
                                   lambda a: a.name == "Done" and role(a) == "push button")
                      or next((find(w, lambda a: a.name == "Done") for w in windows()
                               if role(w) == "dialog" and find(w, lambda a: a.name == "Done")), None), 30)
    if check(result is not None, "no result sheet after Return on Move to Trash"):
        activate(result)
    bring_to_front(app)
    trash_files = os.path.join(app.home.data, "Trash", "files")
    check(wait_for(lambda: os.path.isdir(trash_files) and len(os.listdir(trash_files)) == 2, 10),
          "Return on Move to Trash did not move the two node_modules folders to the Trash")


def check_other_windows(app, window):
    # Cleanup History, from the File menu.
    entry = wait_for(lambda: menu_item(window, "File", "Cleanup History"), 5)
    if check(entry is not None, "no File > Cleanup History"):
        entry.queryAction().doAction(0)
    history = wait_for(lambda: window_named("Cleanup History"), 15)
    if check(history is not None, "File > Cleanup History opened no window"):
        check(role(history) == "frame", "Cleanup History is a %s, not a frame" % role(history))
        chain = tab_chain(history, limit=40)
        print("History Tab chain: " + ", ".join(describe(stop) for stop in chain), flush=True)
        check_stops_named("Cleanup History", chain)
        # The group of the cleanup of two items: its own Put Back, then its Show in Trash, come right after the
        # table, as they are drawn.
        tree = focus_on(history, lambda a: role(a) in ("tree table", "tree", "table"), limit=10)
        if check(tree is not None, "Tab never reached the History table"):
            press(0xFF50)  # Home: the newest cleanup's group
            for name in ("Put Back", "Show in Trash"):
                press(KEY_TAB)
                button = wait_for(lambda: (lambda f: f if f is not None and f.name == name else None)(
                    focused_in(history)), 5)
                check(button is not None and role(button) == "push button",
                      "Tab from the group row reached %s, not its %s" % (
                          describe(focused_in(history)) if focused_in(history) else "nothing", name))
                if button is not None:
                    check("2 items" in (button.description or ""),
                          "the group's %s is described as %r" % (name, button.description))
        # Its empty state: a search that finds nothing.
        field = find(history, lambda a: a.name == "Search")
        if check(field is not None, "no search field in History"):
            field.queryEditableText().setTextContents("no-such-item")
            check(wait_for(lambda: find(history, lambda a: a.name.startswith("No Results for")
                                        and has_state(a, pyatspi.STATE_SHOWING)), 10) is not None,
                  "History's empty state is not in the accessibility tree")
        press(KEY_ESCAPE)
        press(KEY_ESCAPE)
        wait_for(lambda: window_named("Cleanup History") is None, 10)

    main = main_window()
    for menu, item, title in (("File", "Settings…", "Quarnel Settings"),
                              ("Help", "Report a Problem…", "Report a Problem"),
                              ("Help", "About Quarnel", "About Quarnel")):
        entry = wait_for(lambda: menu_item(main, menu, item), 5) if main else None
        if not check(entry is not None, "no menu item %s > %s" % (menu, item)):
            continue
        entry.queryAction().doAction(0)
        opened = wait_for(lambda: window_named(title), 15)
        if not check(opened is not None, "%s > %s opened no window %r" % (menu, item, title)):
            continue
        check(role(opened) == "frame", "%s is a %s, not a frame" % (title, role(opened)))
        chain = tab_chain(opened, limit=60)
        print("%s Tab chain: %s" % (title, ", ".join(describe(stop) for stop in chain)), flush=True)
        check_stops_named(title, chain)
        check(len(chain) >= 1, "%s has no focus stop" % title)
        press(KEY_ESCAPE)
        if wait_for(lambda: window_named(title) is None, 5) is None:
            press(0x0077, (KEY_CONTROL,))  # Ctrl+W
            wait_for(lambda: window_named(title) is None, 5)


def check_stop_scan(binary_home):
    """Ctrl+. during a scan ends it: the File menu's Stop Scan is enabled while the scan runs."""
    app = Quarnel(binary_home)
    try:
        window = wait_for(lambda: window_named("Quarnel"), 60)
        if not check(window is not None, "no main window for the scan check"):
            print(app.log())
            return
        stop = wait_for(lambda: menu_item(window, "File", "Stop Scan"), 20)
        scan = menu_item(window, "File", "Scan")
        if not check(stop is not None and scan is not None, "no File > Scan and Stop Scan"):
            return
        started = time.monotonic()
        running = wait_for(lambda: enabled(stop) and not enabled(scan), 30, interval=0.02)
        print("Stop Scan enabled after %.2f s" % (time.monotonic() - started), flush=True)
        if not check(running, "Stop Scan was never enabled during the scan at start"):
            return
        check(not os.path.exists(binary_home.last_scan), "the scan had finished before Ctrl+. was pressed")
        press(KEY_PERIOD, (KEY_CONTROL,))
        ended = wait_for(lambda: enabled(scan) and not enabled(stop), 15, interval=0.02)
        print("scan ended %.2f s after the window showed; last-scan.json: %s" % (
            time.monotonic() - started, os.path.exists(binary_home.last_scan)), flush=True)
        check(ended, "Ctrl+. did not end the scan")
        time.sleep(1)
        check(not os.path.exists(binary_home.last_scan), "the scan went on to the end after Ctrl+.")
    finally:
        check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")


# --- the desktop's keys ------------------------------------------------------------------------------------------

KEY_F5 = 0xFFC2
KEY_DELETE = 0xFFFF
KEY_HOME = 0xFF50
KEY_F = 0x0066
KEY_W = 0x0077
KEY_X = 0x0078


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def focused_named(window, name, timeout=5):
    return wait_for(lambda: (lambda f: f if f is not None and f.name == name else None)(focused_in(window)), timeout)


def open_from_menu(main, menu, item, title):
    entry = wait_for(lambda: menu_item(main, menu, item), 5)
    if not check(entry is not None, "no menu item %s > %s" % (menu, item)):
        return None
    entry.queryAction().doAction(0)
    opened = wait_for(lambda: window_named(title), 15)
    check(opened is not None, "%s > %s opened no window %r" % (menu, item, title))
    return opened


def check_main_window_keys(app):
    """Ctrl+F, Escape in the filter, F5 and Delete in the main window, each after a real key event."""
    window = main_window()
    if not check(window is not None, "no main window for the keys check"):
        print(app.log())
        return
    check(wait_for(lambda: enabled(menu_item(window, "File", "Scan")) and os.path.exists(app.home.last_scan), 60),
          "the scan at start did not end")

    # Ctrl+F from the table puts the focus in the filter field; Escape there clears what was typed.
    if not check(focus_on(window, lambda a: a.name == "Projects") is not None, "Tab never reached the table"):
        return
    press(KEY_F, (KEY_CONTROL,))
    field = focused_named(window, "Filter projects")
    if check(field is not None, "Ctrl+F put the focus on %s, not the filter field" % (
            describe(focused_in(window)) if focused_in(window) else "nothing")):
        check("Ctrl+F" in (field.description or ""), "the filter field's tooltip %r names no Ctrl+F" % field.description)
        press(KEY_X)
        check(wait_for(lambda: text_of(field) == "x", 5), "typing into the filter field gave %r" % text_of(field))
        press(KEY_ESCAPE)
        check(wait_for(lambda: text_of(field) == "", 5), "Escape left %r in the filter field" % text_of(field))
        check(focused_named(window, "Filter projects") is not None, "Escape took the focus out of the filter field")

    # F5 scans as Ctrl+R does: the last scan is written again.
    before = os.stat(app.home.last_scan).st_mtime_ns
    press(KEY_F5)
    check(wait_for(lambda: os.stat(app.home.last_scan).st_mtime_ns != before
                   and enabled(menu_item(window, "File", "Scan")), 30),
          "F5 started no scan (last-scan.json was not written again)")

    # Delete on a checked project opens the confirmation sheet, which still asks; Escape there moves nothing.
    if not check(focus_on(window, lambda a: a.name == "Projects") is not None, "Tab never reached the table again"):
        return
    press(KEY_HOME)
    press(KEY_SPACE)
    check(wait_for(lambda: find(window, lambda a: a.name == "Move Selected Items to Trash…" and enabled(a)), 10),
          "Space checked no project")
    press(KEY_DELETE)
    sheet = wait_for(lambda: next((w for w in windows() if role(w) == "dialog"
                                   and has_state(w, pyatspi.STATE_SHOWING)), None), 10)
    if check(sheet is not None, "Delete on a checked project opened no confirmation sheet"):
        press(KEY_ESCAPE)
        check(wait_for(lambda: not has_state(sheet, pyatspi.STATE_SHOWING) or sheet not in windows(), 10),
              "Escape did not close the confirmation sheet that Delete opened")
    trash = os.path.join(app.home.data, "Trash", "files")
    check(not os.path.isdir(trash) or not os.listdir(trash), "Delete moved something to the Trash without asking")


def check_other_window_keys(app):
    """Ctrl+W closes History, Settings, About and Report a Problem; Escape closes Settings; Ctrl+F reaches the
    search fields of History and of the Cleanup Rules pane."""
    bring_to_front(app)
    main = main_window()
    if not check(main is not None, "no main window for the other windows' keys"):
        return
    for menu, item, title, search in (("File", "Cleanup History", "Cleanup History", "Search"),
                                      ("File", "Settings…", "Quarnel Settings", "Ecosystem, rule or folder"),
                                      ("Help", "About Quarnel", "About Quarnel", None),
                                      ("Help", "Report a Problem…", "Report a Problem", None)):
        opened = open_from_menu(main, menu, item, title)
        if opened is None:
            continue
        if search:
            wait_for(lambda: focused_in(opened), 10)
            press(KEY_F, (KEY_CONTROL,))
            check(focused_named(opened, search) is not None, "%s: Ctrl+F put the focus on %s, not %r" % (
                title, describe(focused_in(opened)) if focused_in(opened) else "nothing", search))
        press(KEY_W, (KEY_CONTROL,))
        check(wait_for(lambda: window_named(title) is None, 10), "Ctrl+W did not close %s" % title)
        check(main_window() is not None, "Ctrl+W in %s closed the main window too" % title)

    settings = open_from_menu(main, "File", "Settings…", "Quarnel Settings")
    if settings is not None:
        wait_for(lambda: focused_in(settings), 10)
        press(KEY_ESCAPE)
        check(wait_for(lambda: window_named("Quarnel Settings") is None, 10), "Escape did not close Settings")


def check_settings_names(app):
    """What Settings' controls say: a rule group's header is a button whose expanded state Space changes, and the
    General pane's pickers are named by their labels, with the choice as their value."""
    main = main_window()
    settings = open_from_menu(main, "File", "Settings…", "Quarnel Settings") if main else None
    if settings is None:
        return
    header = wait_for(lambda: find(settings, lambda a: a.name == "Node" and role(a) == "push button"), 10)
    if check(header is not None, "no Node group header seen as a push button in the Cleanup Rules pane"):
        check(has_state(header, pyatspi.STATE_EXPANDABLE) and not has_state(header, pyatspi.STATE_EXPANDED),
              "the closed Node header's states: %s" % states(header).getStates())
        if check(focus_on(settings, lambda a: a.name == "Node" and role(a) == "push button", limit=60) is not None,
                 "Tab never reached the Node group header"):
            press(KEY_SPACE)
            check(wait_for(lambda: has_state(header, pyatspi.STATE_EXPANDED), 5),
                  "Space on the Node header did not make it expanded")
    # The General pane: Home in the pane list.
    if check(focus_on(settings, lambda a: role(a) == "list" and a.name == "Settings", limit=60) is not None,
             "Tab never reached the list of panes"):
        press(KEY_HOME)
        for label in ("Judge activity by", "Fold minor ecosystems"):
            check(wait_for(lambda: find(settings, lambda a, n=label: role(a) == "combo box" and a.name == n), 10)
                  is not None, "no combo box named %r in the General pane: %s" % (
                      label, [a.name for a in find_all(settings, lambda a: role(a) == "combo box")]))
        history = find(settings, lambda a: role(a) == "push button" and a.name == "Cleanup History…")
        check(history is not None and "Removed items go to the Trash" in (history.description or ""),
              "Cleanup History… is %s" % (describe(history) if history else "missing"))
        # Back to Cleanup Rules (the last pane), which the window opens on next time.
        if focus_on(settings, lambda a: role(a) == "list" and a.name == "Settings", limit=60) is not None:
            press(0xFF57)  # End
    press(KEY_ESCAPE)
    wait_for(lambda: window_named("Quarnel Settings") is None, 10)


def check_desktop_keys():
    home = Home(projects=3)
    # Settings open on the Cleanup Rules pane, whose search Ctrl+F goes to.
    os.makedirs(os.path.join(home.home, ".config", "Quarnel"), exist_ok=True)
    with open(os.path.join(home.home, ".config", "Quarnel", "Quarnel.conf"), "w") as stored:
        stored.write("[General]\nsettingsPane=rules\n")
    app = Quarnel(home)
    try:
        check_main_window_keys(app)
        check_settings_names(app)
        check_other_window_keys(app)
    finally:
        check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")
        home.remove()


def check_first_run_return():
    """In the first run Return on a focused Add Other Folder… opens the folder chooser; from a folder's check box
    it scans."""
    home = Home(projects=0)
    with open(os.path.join(home.data, "Quarnel", "settings.json"), "w") as settings:
        json.dump({}, settings)
    os.makedirs(os.path.join(home.home, "Projects"))
    app = Quarnel(home)
    try:
        window = wait_for(lambda: window_named("Quarnel") if find(window_named("Quarnel"),
                                                                  lambda a: a.name == "Add Other Folder…") else None, 60)
        if not check(window is not None, "no first-run window with Add Other Folder…"):
            print(app.log())
            return
        if not check(focus_on(window, lambda a: a.name == "Add Other Folder…", limit=20) is not None,
                     "Tab never reached Add Other Folder…"):
            return
        press(KEY_RETURN)
        chooser = wait_for(lambda: next((w for w in windows() if w.name != "Quarnel"
                                         and has_state(w, pyatspi.STATE_SHOWING)), None), 15)
        check(chooser is not None, "Return on Add Other Folder… opened no folder chooser")
        with open(os.path.join(home.data, "Quarnel", "settings.json")) as stored:
            check(not json.load(stored).get("scanRoots"), "Return on Add Other Folder… started the scan")
        if chooser is not None:
            press(KEY_ESCAPE)
            check(wait_for(lambda: not has_state(chooser, pyatspi.STATE_SHOWING) or chooser not in windows(), 10),
                  "Escape did not close the folder chooser")
        # From the folder's check box Return is the window's: it scans the checked folder. (Without a window
        # manager nothing gives the window the focus back when the chooser closes.)
        bring_to_front(app)
        if check(focus_on(window, lambda a: role(a) == "check box", limit=20) is not None,
                 "Tab never reached the folder's check box (the focus is on %s)" % (
                     describe(focused_in(window)) if focused_in(window) else "nothing")):
            press(KEY_RETURN)
            check(main_window() is not None, "Return on the folder's check box did not scan into the main view")
    finally:
        check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")
        home.remove()


def run(name, function, *arguments):
    print("== " + name, flush=True)
    try:
        function(*arguments)
    except Exception:
        check(False, "%s raised:\n%s" % (name, traceback.format_exc()))


def main():
    global QUARNEL
    if len(sys.argv) < 2:
        print("usage: AccessibilityCheck.py QUARNEL_BINARY", file=sys.stderr)
        return 2
    QUARNEL = sys.argv[1]
    if "DISPLAY" not in os.environ or "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run under xvfb-run and dbus-run-session", file=sys.stderr)
        return 2

    home = Home(projects=3)
    app = Quarnel(home)
    try:
        run("main window and its sheets and windows", check_main_window, app)
    finally:
        check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")
        home.remove()

    run("the desktop's keys in every window", check_desktop_keys)
    run("Return in the first run", check_first_run_return)

    # Enough projects that the scan at start is still running when the key arrives.
    big = Home(projects=4000)
    try:
        run("Stop Scan during a scan", check_stop_scan, big)
    finally:
        big.remove()

    print("accessibility check: %d problem(s)" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
