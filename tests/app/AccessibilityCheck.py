#!/usr/bin/python3
"""The real quarnel binary as a screen reader and a keyboard user meet it.

Run by ctest under xvfb-run and dbus-run-session (a private session bus), with a window manager on the display as a
desktop has one; QT_LINUX_ACCESSIBILITY_ALWAYS_ON makes Qt publish its accessibility tree on the AT-SPI bus, which
this script reads with pyatspi while it types into the application with synthesized keys, and whose events it
records as a screen reader hears them. Usage: AccessibilityCheck.py QUARNEL_BINARY WINDOW_MANAGER. Every wait is
bounded.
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
from gi.repository import Atspi, GLib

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
KEY_HOME = 0xFF50
KEY_END = 0xFF57
KEY_DOWN = 0xFF54
KEY_F10 = 0xFFC7


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED: " + message, flush=True)
    return condition


def pump_events():
    """Hands the AT-SPI events that arrived to the listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(predicate, timeout, interval=0.1):
    """The predicate's first true value within `timeout` seconds; None after it."""
    deadline = time.monotonic() + timeout
    while True:
        pump_events()
        try:
            value = predicate()
        except Exception:  # the tree changes under the walk: try again
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


# --- what a screen reader hears ---------------------------------------------------------------------------------

HEARD_KINDS = ("object:state-changed:focused", "object:state-changed:checked", "object:property-change:accessible-name")


class Heard:
    """The focus and check events of the application, as a screen reader receives them: (kind, detail, role, name)
    in order. A focus event is "focused" (an object gained the focus); a check event "checked" with detail 1 or 0; a
    change of name "accessible-name"."""

    def __init__(self):
        self.events = []
        self.listener = Atspi.EventListener.new(self._record)
        for kind in HEARD_KINDS:
            self.listener.register(kind)

    def _record(self, event):
        try:
            source = event.source
            self.events.append((event.type.split(":")[-1], event.detail1, source.get_role_name(), source.get_name()))
        except Exception:
            pass

    def clear(self):
        pump_events()
        self.events = []

    def focused_names(self):
        pump_events()
        return [name for kind, detail, _, name in self.events if kind == "focused" and detail == 1]

    def checks(self):
        pump_events()
        return [(detail, name) for kind, detail, _, name in self.events if kind == "checked"]

    def renamed(self):
        pump_events()
        return [name for kind, _, _, name in self.events if kind == "accessible-name"]

    def close(self):
        for kind in HEARD_KINDS:
            self.listener.deregister(kind)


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
    """The focused object of `window`: the outermost one, since a scroll area's viewport shares its focus. Only a
    focusable one: while a window comes to the front, a pane may say it is focused for a moment."""
    for accessible in walk(window):
        if accessible is not window and has_state(accessible, pyatspi.STATE_FOCUSED) and has_state(
                accessible, pyatspi.STATE_FOCUSABLE):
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


def record_of(accessible):
    """What a screen reader has of a focus stop: role, name, description and states."""
    try:
        names = sorted(Atspi.StateType(state).value_nick for state in states(accessible).getStates())
    except Exception:
        names = []
    return {"role": role(accessible), "name": accessible.name, "description": accessible.description,
            "states": names}


def check_stops_named(window_name, chain):
    for stop in chain:
        print("  stop: %s" % json.dumps(record_of(stop), ensure_ascii=False), flush=True)
        check(bool(stop.name and stop.name.strip()), "%s: unnamed focus stop %s" % (window_name, describe(stop)))


def check_toggle(window, predicate, what):
    """A control that is on or off says which: Space turns it over and its checked state follows, a second Space
    turns it back. (Qt's bridge publishes no checkable state, only checked.)"""
    control = focus_on(window, predicate)
    if not check(control is not None, "Tab never reached %s" % what):
        return
    was = has_state(control, pyatspi.STATE_CHECKED)
    press(KEY_SPACE)
    check(wait_for(lambda: has_state(control, pyatspi.STATE_CHECKED) != was, 5),
          "Space on %s left its checked state %s: %s" % (what, was, record_of(control)))
    press(KEY_SPACE)
    check(wait_for(lambda: has_state(control, pyatspi.STATE_CHECKED) == was, 5),
          "a second Space did not turn %s back: %s" % (what, record_of(control)))


def check_no_inner_windows(window, what):
    """Only the window itself is a window: its panes are panels or fillers."""
    inner = [describe(a) for a in walk(window) if a is not window and role(a) in ("frame", "window")]
    check(not inner, "%s: panes with the window role: %s" % (what, inner))


def focused_cell(view):
    """The cell of an item view that has the keyboard focus, or None."""
    for cell in children(view):
        if has_state(cell, pyatspi.STATE_FOCUSED) and role(cell) not in ("column header", "row header"):
            return cell
    return None


def check_rows_heard(view_owner, view, heard, rows, what, from_end=False):
    """Home, then Down to the last row: each key is heard as a focus on a cell that names its row, never two rows
    alike. Returns the names heard. `from_end`: End first, so that Home moves (a view that says nothing for a Home
    that stays)."""
    if from_end:
        press(KEY_END)
        time.sleep(0.3)
    heard.clear()
    press(KEY_HOME)
    names = []
    for index in range(rows):
        if index:
            heard.clear()
            press(KEY_DOWN)
        name = wait_for(lambda: (heard.focused_names() or [None])[-1], 5)
        if not check(bool(name and name.strip()), "%s: row %d is announced with no name" % (what, index + 1)):
            names.append(None)
            continue
        names.append(name)
        cell = focused_cell(view)
        check(cell is not None and cell.name == name,
              "%s: row %d: the focused cell is %s, the focus heard %r" % (
                  what, index + 1, describe(cell) if cell else "none", name))
    print("%s rows heard: %s" % (what, names), flush=True)
    heard_names = [name for name in names if name]
    check(len(set(heard_names)) == len(heard_names), "%s: two rows are announced alike: %s" % (what, names))
    return names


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
    # The focus is on a control after it, not on nothing nor taken to the filter field.
    after_scan = wait_for(lambda: focused_in(window), 10)
    check(after_scan is not None and after_scan.name == "Scan",
          "after the first scan the focus is on %s, not Scan" % (describe(after_scan) if after_scan else "nothing"))
    check_no_inner_windows(window, "main window")
    status = find(window, lambda a: role(a) == "status bar")
    if check(status is not None, "the summary is no status bar"):
        check("3 projects scanned" in (status.name or ""), "the status bar is named %r" % status.name)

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

    check_main_toggles(window)
    check_project_table(window)
    check_cleanup_sheet(app, window)
    check_other_windows(app, window)


def check_lists_heard(window, chain, what):
    """Every list in a window's Tab chain, row by row as a screen reader hears it."""
    # Read first: moving through a list may replace what the other stops show (the pages of Settings).
    lists = []
    for stop in chain:
        try:
            if role(stop) == "list":
                lists.append((stop.name, len([item for item in children(stop) if role(item) == "list item"])))
        except Exception:
            continue
    for name, rows in lists:
        if rows < 2:
            continue
        heard = Heard()
        try:
            listed = focus_on(window, lambda a, n=name: role(a) == "list" and a.name == n, limit=60)
            if check(listed is not None, "%s: Tab never reached the list %r" % (what, name)):
                check_rows_heard(window, listed, heard, rows, "%s's list %r" % (what, name), from_end=True)
                press(KEY_HOME)
        finally:
            heard.close()


def check_main_toggles(window):
    """The ecosystem filter row is a toggle, off until Space turns its filter on; the sidebar's switch the same."""
    node = find(window, lambda a: a.name.startswith("Node,") and role(a) == "check box")
    if check(node is not None, "the Node ecosystem row is no check box"):
        check(not has_state(node, pyatspi.STATE_CHECKED), "the Node filter is on before Space: %s" % record_of(node))
    check_toggle(window, lambda a: a.name.startswith("Node,") and role(a) == "check box", "the Node ecosystem row")
    check_toggle(window, lambda a: a.name == "Show already-clean projects", "the sidebar's switch")


def check_project_table(window):
    """The rows as a screen reader hears them: the cell the keyboard lands on names its project, its reclaimable size
    and status, and is a check box whose state Space changes; Shift+F10 opens the row's menu with the sort."""
    heard = Heard()
    try:
        table = focus_on(window, lambda a: a.name == "Projects")
        if not check(table is not None, "Tab never reached the project table"):
            return
        # The table, then its current row, which is what is heard last.
        entered = wait_for(lambda: (lambda names: names[-1] if names and "reclaimable" in (names[-1] or "") else None)(
            heard.focused_names()), 5)
        check(entered is not None and entered.startswith("web-"),
              "entering the table was heard as %s, not its current row" % heard.focused_names()[-3:])
        names = check_rows_heard(window, table, heard, 3, "project table")
        for name in names:
            if name:
                check(name.startswith("web-") and " reclaimable, " in name,
                      "a project row is announced as %r, not by its project first" % name)
        press(KEY_HOME)
        wait_for(lambda: (lambda c: c if c is not None and c.name == names[0] else None)(focused_cell(table)), 5)
        cell = focused_cell(table)
        if check(cell is not None, "no focused cell in the project table after Home"):
            check(role(cell) == "table cell" and not has_state(cell, pyatspi.STATE_CHECKED),
                  "the first row's check cell: %s" % record_of(cell))
            heard.clear()
            press(KEY_SPACE)
            check(wait_for(lambda: has_state(cell, pyatspi.STATE_CHECKED), 5), "Space did not check the first row")
            check(wait_for(lambda: (1, cell.name) in heard.checks(), 5),
                  "Space was not heard as checked: %s" % heard.checks())
            press(KEY_SPACE)
            check(wait_for(lambda: not has_state(cell, pyatspi.STATE_CHECKED), 5),
                  "a second Space did not uncheck the first row")
        # Shift+F10: the row's menu, whose last item is the sort (Up from the top wraps to it). Popup menus are
        # not in the tree: what is heard is their items' focus.
        heard.clear()
        press(KEY_F10, (KEY_SHIFT,))
        time.sleep(0.5)
        press(0xFF52)  # Up
        check(wait_for(lambda: "Sort By" in heard.focused_names(), 5),
              "Shift+F10 and Up on the table did not reach a Sort By item: heard %s" % heard.focused_names())
        press(KEY_ESCAPE)
        wait_for(lambda: focused_in(window) is not None and focused_in(window).name == "Projects", 5)
    finally:
        heard.close()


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
    check_lists_heard(sheet, tab_chain(sheet, limit=30), "the confirmation sheet")
    confirm = focus_on(sheet, lambda a: a.name == "Move to Trash", limit=10)
    if not check(confirm is not None, "Tab did not come back to Move to Trash"):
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
        check_history_rows(history)
        check_put_back_heard(app, history)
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
        check_no_inner_windows(opened, title)
        for stop in chain:
            if role(stop) == "check box":
                check_toggle(opened, lambda a, n=stop.name: a.name == n and role(a) == "check box",
                             "%s's %r" % (title, stop.name))
        check_lists_heard(opened, chain, title)
        press(KEY_ESCAPE)
        if wait_for(lambda: window_named(title) is None, 5) is None:
            press(0x0077, (KEY_CONTROL,))  # Ctrl+W
            wait_for(lambda: window_named(title) is None, 5)


def check_history_rows(history):
    check_no_inner_windows(history, "Cleanup History")
    heard = Heard()
    try:
        tree = focus_on(history, lambda a: role(a) in ("tree table", "tree", "table"), limit=10)
        if not check(tree is not None, "Tab never reached the History table"):
            return
        # The cleanup of two items: its group row and the rows of its items, which draw nothing in the first cell.
        names = check_rows_heard(history, tree, heard, 3, "History")
        for name in names[1:]:
            if name:
                check(name.startswith("node_modules, web-") and name.endswith(", In Trash"),
                      "a History item row is announced as %r" % name)
    finally:
        heard.close()


def check_put_back_heard(app, history):
    """The group's Put Back from the keyboard: the focus stays on the rows, and the group's new state is heard."""
    heard = Heard()
    try:
        tree = focus_on(history, lambda a: role(a) in ("tree table", "tree", "table"), limit=10)
        if not check(tree is not None, "Tab never reached the History table for Put Back"):
            return
        press(KEY_HOME)
        press(KEY_TAB)
        button = wait_for(lambda: (lambda f: f if f is not None and f.name == "Put Back" else None)(
            focused_in(history)), 5)
        if not check(button is not None, "Tab from the group row did not reach its Put Back"):
            return
        heard.clear()
        press(KEY_SPACE)
        trash_files = os.path.join(app.home.data, "Trash", "files")
        check(wait_for(lambda: os.path.isdir(trash_files) and not os.listdir(trash_files), 15),
              "the group's Put Back left items in the Trash")
        outcome = wait_for(lambda: [n for n in heard.renamed() if "Not in Trash" in (n or "")], 10)
        check(outcome, "the outcome of Put Back was not heard: names changed %s" % heard.renamed())
        focused = wait_for(lambda: focused_in(history), 5)
        check(focused is not None and role(focused) in ("tree table", "tree", "table"),
              "after Put Back the focus is on %s, not the rows" % (describe(focused) if focused else "nothing"))
    finally:
        heard.close()


def check_stop_scan(binary_home):
    """Ctrl+. during a scan ends it: the File menu's Stop Scan is enabled while the scan runs. A scan that ends on its
    own before the key reaches it tells nothing either way: the check starts again, a few times; a Ctrl+. that never
    stops the scan fails every time."""
    for attempt in range(3):
        if stop_scan_once(binary_home):
            return
        print("last-scan.json was written (attempt %d): the scan ended on its own first, or the key did not stop it"
              % (attempt + 1), flush=True)
        if os.path.exists(binary_home.last_scan):
            os.remove(binary_home.last_scan)
    check(False, "the scan went on to the end after Ctrl+., in every attempt")


def stop_scan_once(binary_home):
    """One start and Ctrl+.: false when the scan may have ended on its own (last-scan.json is there once Quarnel has
    quit, or already before the key); true otherwise, failures recorded."""
    app = Quarnel(binary_home)
    try:
        window = wait_for(lambda: window_named("Quarnel"), 60)
        if not check(window is not None, "no main window for the scan check"):
            print(app.log())
            return True
        stop = wait_for(lambda: menu_item(window, "File", "Stop Scan"), 20)
        scan = menu_item(window, "File", "Scan")
        if not check(stop is not None and scan is not None, "no File > Scan and Stop Scan"):
            return True
        started = time.monotonic()
        running = wait_for(lambda: enabled(stop) and not enabled(scan), 30, interval=0.02)
        print("Stop Scan enabled after %.2f s" % (time.monotonic() - started), flush=True)
        if not check(running, "Stop Scan was never enabled during the scan at start"):
            return True
        if os.path.exists(binary_home.last_scan):
            return False
        progress = find(window, lambda a: role(a) == "progress bar")
        if check(progress is not None, "no progress bar while the scan runs"):
            try:
                progress.queryValue()
                has_value = True
            except NotImplementedError:
                has_value = False
            check(has_value and bool(progress.name), "the scan's progress bar: %s, value: %s" % (
                record_of(progress), has_value))
        press(KEY_PERIOD, (KEY_CONTROL,))
        ended = wait_for(lambda: enabled(scan) and not enabled(stop), 15, interval=0.02)
        print("scan ended %.2f s after the window showed; last-scan.json: %s" % (
            time.monotonic() - started, os.path.exists(binary_home.last_scan)), flush=True)
        check(ended, "Ctrl+. did not end the scan")
    finally:
        check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")
    # Quitting writes the last scan that is still waiting for its writer: only now does the file's absence tell.
    return not os.path.exists(binary_home.last_scan)


# --- the desktop's keys ------------------------------------------------------------------------------------------

KEY_F5 = 0xFFC2
KEY_DELETE = 0xFFFF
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
        # The keys go to the window the window manager gave the focus to: wait for it to be this one.
        wait_for(lambda: focused_in(opened), 10)
        if search:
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
    General pane's pickers are named by their labels and their choices."""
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
        # Named by the label and the choice (the settings' defaults here), which screen readers say of a focused
        # combo box.
        for label, value in (("Judge activity by", "Last Git activity"), ("Fold minor ecosystems", "Under 3%")):
            check(wait_for(lambda: find(settings, lambda a, n=label + ", " + value: role(a) == "combo box"
                                        and a.name == n), 10)
                  is not None, "no combo box named %r in the General pane: %s" % (
                      label + ", " + value, [a.name for a in find_all(settings, lambda a: role(a) == "combo box")]))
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
            # Showing is not yet focused: a key sent before the window manager gives the chooser the focus goes to
            # the window behind it.
            wait_for(lambda: focused_in(chooser), 10)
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


def stop_process(process, patience=10):
    """Ends a helper process the check started: asked first, killed when it does not go within `patience` s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(patience)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)


class WindowManager:
    """The window manager a desktop has, on the virtual display: it gives the focus to the window that comes to
    the front, as assistive tools expect."""

    def __init__(self, program):
        self.config = tempfile.mkdtemp(prefix="quarnel-wm-")
        env = dict(os.environ, HOME=self.config, XDG_CONFIG_HOME=self.config)
        self.process = subprocess.Popen([program, "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Running once it has claimed the display's window manager selection (slow to come on a loaded machine).
        self.ready = wait_for(lambda: self.process.poll() is None and subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, timeout=10).stdout.decode().find("window id") >= 0, 60)

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.config, ignore_errors=True)


def run(name, function, *arguments):
    print("== " + name, flush=True)
    try:
        function(*arguments)
    except Exception:
        check(False, "%s raised:\n%s" % (name, traceback.format_exc()))


def main():
    global QUARNEL
    if len(sys.argv) < 3:
        print("usage: AccessibilityCheck.py QUARNEL_BINARY WINDOW_MANAGER", file=sys.stderr)
        return 2
    QUARNEL = sys.argv[1]
    if "DISPLAY" not in os.environ or "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run under xvfb-run and dbus-run-session", file=sys.stderr)
        return 2
    manager = WindowManager(sys.argv[2])
    try:
        if not check(manager.ready, "the window manager %s did not start (exit status %s)" % (
                sys.argv[2], manager.process.poll())):
            return 1
        run_checks()
    finally:
        manager.stop()
    print("accessibility check: %d problem(s)" % len(FAILURES))
    return 1 if FAILURES else 0


def run_checks():
    home = Home(projects=3)
    app = Quarnel(home)
    try:
        run("main window and its sheets and windows", check_main_window, app)
    finally:
        check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")
        home.remove()

    run("the desktop's keys in every window", check_desktop_keys)
    run("Return in the first run", check_first_run_return)

    # Enough projects that the scan at start is still running when the key arrives (4,000 took 0.6 s).
    big = Home(projects=12000)
    try:
        run("Stop Scan during a scan", check_stop_scan, big)
    finally:
        big.remove()


if __name__ == "__main__":
    sys.exit(main())
