#!/usr/bin/python3
"""What a screen reader user hears from the real quarnel binary: Orca itself, on the binary, with real keys.

Run by ctest under xvfb-run and dbus-run-session, as AccessibilityCheck.py is (whose fixture and tree helpers this
script uses). Orca runs with a speech back end of none: it still writes every utterance to its debug file, as a
"SPEECH OUTPUT:" line, before it would hand it on, and this script reads what it said from there. Keys are typed with
xdotool (X's test extension), so that Orca hears them as a user's. Usage:
ScreenReaderCheck.py QUARNEL_BINARY WINDOW_MANAGER ORCA XDOTOOL. Exits 77 (skipped) with the reason printed when Orca
does not start. Every wait is bounded.

Orca is started through this script (`--run-orca`), which opens Orca's debug file line-buffered: Orca itself writes
it through a buffer it never flushes, and the last utterances would otherwise arrive only when Orca quits.
"""

import builtins
import json
import os
import re
import runpy
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def run_orca(arguments):
    """Runs Orca (arguments[0]) in this process with its debug file line-buffered."""
    debug_file = arguments[arguments.index("--debug-file") + 1]
    real_open = builtins.open

    def line_buffered_open(file, mode="r", *rest, **options):
        if file == debug_file and "w" in mode:
            return real_open(file, mode, 1)
        return real_open(file, mode, *rest, **options)

    builtins.open = line_buffered_open
    sys.argv = list(arguments)
    runpy.run_path(arguments[0], run_name="__main__")


if __name__ == "__main__" and len(sys.argv) > 1 and sys.argv[1] == "--run-orca":
    run_orca(sys.argv[2:])
    sys.exit(0)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import AccessibilityCheck as a11y  # noqa: E402
from AccessibilityCheck import check, find, focus_on, has_state, role, run, wait_for, window_named  # noqa: E402

XDOTOOL = None


# --- what Orca says ---------------------------------------------------------------------------------------------

class Orca:
    """Orca on the session's AT-SPI bus, with its own settings: no speech server and no braille, every utterance in
    its debug file."""

    def __init__(self, program, home):
        self.prefs = tempfile.mkdtemp(prefix="quarnel-orca-")
        self.log = os.path.join(self.prefs, "orca-debug.out")
        self.output = os.path.join(self.prefs, "orca-output.txt")
        general = {"speechServerFactory": "", "speechFactoryModules": [], "enableSpeech": True,
                   "enableBraille": False, "enableTutorialMessages": False}
        with open(os.path.join(self.prefs, "user-settings.conf"), "w") as settings:
            json.dump({"general": general, "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"]}}}, settings)
        env = dict(os.environ, HOME=home.home, XDG_DATA_HOME=home.data,
                   XDG_CONFIG_HOME=os.path.join(home.home, ".config"),
                   XDG_RUNTIME_DIR=os.path.join(home.home, "run"))
        with open(self.output, "wb") as output:
            self.process = subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), "--run-orca", program, "-u", self.prefs,
                 "--debug-file", self.log],
                env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
        self.mark = 0
        # Ready once it has spoken its greeting; an Orca that exits is waited for no longer.
        wait_for(lambda: self.process.poll() is not None or self.spoke_greeting(), 30)
        self.ready = self.process.poll() is None and self.spoke_greeting()

    def spoke_greeting(self):
        return any("Screen reader on" in line for line in self.utterances())

    def utterances(self):
        """Everything Orca has said, in order."""
        try:
            with open(self.log, errors="replace") as log:
                return [line.split("SPEECH OUTPUT: ", 1)[1].rstrip() for line in log if "SPEECH OUTPUT: " in line]
        except FileNotFoundError:
            return []

    def start_listening(self):
        """What is said from now on is what `said` returns."""
        time.sleep(0.3)  # what the last key brought is still being said
        self.mark = len(self.utterances())

    def said(self):
        # An utterance is "'text'" followed by its voice; the key echo "'space '" too.
        texts = []
        for utterance in self.utterances()[self.mark:]:
            match = re.match(r"'(.*)'\s*\{", utterance)
            texts.append(match.group(1).strip() if match else utterance)
        return texts

    def hears(self, pattern, timeout=8):
        """The first utterance since the mark that matches the regular expression `pattern`, within `timeout`."""
        expression = re.compile(pattern)
        return wait_for(lambda: next((text for text in self.said() if expression.search(text)), None), timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def tail(self, lines=30):
        try:
            with open(self.output, errors="replace") as output:
                return "".join(output.readlines()[-lines:])
        except FileNotFoundError:
            return ""

    def remove(self):
        shutil.rmtree(self.prefs, ignore_errors=True)


def key(*names):
    """Types the keys (xdotool's names: "space", "shift+F10") one after the other."""
    for name in names:
        subprocess.run([XDOTOOL, "key", "--clearmodifiers", name], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        time.sleep(0.25)


def expect(orca, pattern, what, timeout=8):
    heard = orca.hears(pattern, timeout)
    check(heard is not None, "%s: Orca said %s" % (what, orca.said()))
    return heard


# --- the checks -------------------------------------------------------------------------------------------------

def check_table(orca, window):
    """A row's check state on arrival and when Space changes it; its menu from the keyboard."""
    orca.start_listening()
    if not check(focus_on(window, lambda a: a.name == "Projects") is not None, "Tab never reached the table"):
        return
    expect(orca, r"^web-0000, .*, not checked\.?$", "arriving at the first, unchecked row")
    orca.start_listening()
    key("space")
    expect(orca, r"(^|\s)checked\.?$", "Space on an unchecked row")
    check(not orca.hears(r"not checked\.?$", 1), "Space on an unchecked row said %s" % orca.said())
    orca.start_listening()
    key("Down")
    expect(orca, r"^web-0001, .*, not checked\.?$", "arriving at an unchecked row")
    orca.start_listening()
    key("Up")
    expect(orca, r"^web-0000, .*, checked\.?$", "arriving at a checked row")
    orca.start_listening()
    key("space")
    expect(orca, r"not checked\.?$", "Space on a checked row")

    for menu_key in ("shift+F10", "Menu"):
        orca.start_listening()
        key(menu_key)
        expect(orca, r"^Open Containing Folder", "%s on a row" % menu_key)
        # The focus goes back to the row as the menu closes, which Orca says; a key before then is lost.
        orca.start_listening()
        key("Escape")
        orca.hears(r"^web-0000, ", 10)


def check_scan_end(orca, window, app):
    """F5 from the table, and Return on the focused Scan button: each scan's end heard once, with its result."""
    if not check(focus_on(window, lambda a: a.name == "Projects") is not None, "Tab never reached the table"):
        return
    orca.start_listening()
    key("F5")
    expect(orca, r"Scan ended\. 3 projects scanned", "the end of the scan F5 started from the table", timeout=30)
    time.sleep(2)
    ends = [text for text in orca.said() if "Scan ended" in text]
    check(len(ends) == 1, "one scan's end was said %d times: %s" % (len(ends), ends))

    scan = focus_on(window, lambda a: a.name == "Scan" and role(a) == "push button")
    if not check(scan is not None, "Tab never reached the Scan button"):
        return
    before = os.stat(app.home.last_scan).st_mtime_ns
    orca.start_listening()
    key("Return")
    expect(orca, r"Scan ended\.", "the end of the scan Return on Scan started", timeout=30)
    check(os.stat(app.home.last_scan).st_mtime_ns != before, "Return on Scan started no scan")


def clean_two_projects(window):
    """The first two projects moved to the Trash from the keyboard: Space on each, Delete, Return on the sheet's
    Move to Trash and on the result's Done."""
    if not check(focus_on(window, lambda a: a.name == "Projects") is not None, "Tab never reached the table"):
        return False
    key("Home", "space", "Down", "space", "Delete")
    sheet = wait_for(lambda: find(a11y.application(), lambda a: role(a) == "push button"
                                  and a.name == "Move to Trash" and has_state(a, a11y.pyatspi.STATE_FOCUSED)), 15)
    if not check(sheet is not None, "Delete opened no sheet with Move to Trash focused"):
        return False
    key("Return")
    done = wait_for(lambda: find(a11y.application(), lambda a: role(a) == "push button" and a.name == "Done"
                                 and has_state(a, a11y.pyatspi.STATE_FOCUSED)), 30)
    if not check(done is not None, "the cleanup showed no result with Done focused"):
        return False
    key("Return")
    return True


def check_put_back(orca, window, app):
    orca.start_listening()
    if not clean_two_projects(window):
        return
    # A user waits to hear where the keys go before typing on: the main window again, then History's first row.
    orca.hears(r"^Quarnel frame", 10)
    orca.start_listening()
    key("ctrl+y")
    history = wait_for(lambda: window_named("Cleanup History"), 15)
    if not check(history is not None, "Ctrl+Y opened no Cleanup History"):
        return
    expect(orca, r"In Trash", "History's newest cleanup as History opens", timeout=15)
    tree = focus_on(history, lambda a: role(a) in ("tree table", "tree", "table"), limit=10)
    if not check(tree is not None, "Tab never reached the History rows"):
        return
    key("Home", "Tab")
    button = wait_for(lambda: (lambda f: f if f is not None and f.name == "Put Back" else None)(
        a11y.focused_in(history)), 5)
    if not check(button is not None, "Tab from the group row did not reach its Put Back"):
        return
    orca.start_listening()
    key("space")
    expect(orca, r"Not in Trash", "Put Back on the group", timeout=15)
    check(not any("web-0002" in text for text in orca.said()),
          "Put Back spoke the main window's table behind History: %s" % orca.said())
    key("ctrl+w")
    wait_for(lambda: window_named("Cleanup History") is None, 10)


def check_settings(orca, window):
    """Each picker of the General pane with its value, a choice made with Down, the open list's items; a Rules group
    header opened and closed with Space, Return and the arrows."""
    key("ctrl+comma")
    settings = wait_for(lambda: window_named("Quarnel Settings"), 15)
    if not check(settings is not None, "Ctrl+, opened no Settings"):
        return
    wait_for(lambda: a11y.focused_in(settings), 10)
    if check(focus_on(settings, lambda a: role(a) == "list" and a.name == "Settings", limit=60) is not None,
             "Tab never reached the list of panes"):
        key("Home")
    pickers = (("Judge activity by", "Last Git activity", "Last file change"),
               ("Fold minor ecosystems", None, None))
    for label, shown, chosen in pickers:
        orca.start_listening()
        picker = focus_on(settings, lambda a, n=label: role(a) == "combo box" and a.name.startswith(n + ", "),
                          limit=20)
        if not check(picker is not None, "Tab never reached the %r picker" % label):
            continue
        value = picker.name[len(label) + 2:]
        check(shown is None or value == shown, "the %r picker shows %r, not %r" % (label, value, shown))
        expect(orca, r"^%s, %s combo box" % (re.escape(label), re.escape(value)), "Tab to the %r picker" % label)
        orca.start_listening()
        key("Down")
        heard = expect(orca, r"^notification ", "Down on the %r picker" % label)
        if heard:
            new_value = re.sub(r"^notification |\.$", "", heard)
            check(new_value != value and (chosen is None or new_value == chosen),
                  "Down on the %r picker said %r; it showed %r" % (label, heard, value))
        key("Up")
    # The open list: its items are read as the arrows move through them.
    picker = focus_on(settings, lambda a: role(a) == "combo box" and a.name.startswith("Judge activity by, "),
                      limit=20)
    if picker is not None:
        check(any(role(child) == "list" for child in a11y.children(picker)),
              "the picker's list is not in the accessibility tree: %s" % [role(c) for c in a11y.children(picker)])
        key("alt+Down")
        orca.start_listening()
        key("Down")
        expect(orca, r"Last file change", "Down in the open picker")
        key("Escape")

    if check(focus_on(settings, lambda a: role(a) == "list" and a.name == "Settings", limit=60) is not None,
             "Tab never reached the list of panes"):
        key("End")
    orca.start_listening()
    header = focus_on(settings, lambda a: a.name == "Node" and role(a) == "push button", limit=60)
    if check(header is not None, "Tab never reached the Node group header"):
        expect(orca, r"^Node collapsed push button", "Tab to the closed Node header")
        for name, state in (("space", "expanded"), ("Return", "collapsed"), ("Right", "expanded"),
                            ("Left", "collapsed")):
            orca.start_listening()
            key(name)
            expect(orca, r"^(notification )?%s\.?$" % state, "%s on the Node header" % name)
    key("Escape")
    wait_for(lambda: window_named("Quarnel Settings") is None, 10)


def check_message_windows(orca, window):
    """Check for Updates says its message and its link as a link button; About says the version."""
    for item, title, message in (("Check for Updates…", "Check for Updates", r"come through your system"),
                                 ("About Quarnel", "About Quarnel", r"^(notification )?Quarnel\. Version ")):
        entry = wait_for(lambda: a11y.menu_item(window, "Help", item), 5)
        if not check(entry is not None, "no menu item Help > %s" % item):
            continue
        orca.start_listening()
        entry.queryAction().doAction(0)
        opened = wait_for(lambda: window_named(title), 15)
        if not check(opened is not None, "Help > %s opened no window" % item):
            continue
        expect(orca, r"^%s frame" % re.escape(title), "%s coming up" % title)
        expect(orca, message, "%s's message" % title)
        if title == "Check for Updates":
            orca.start_listening()
            key("Tab")
            expect(orca, r"^What's new in Quarnel push button", "Tab to the changelog link")
        key("Escape")
        check(wait_for(lambda: window_named(title) is None, 5), "Escape did not close %s" % title)


def main():
    global XDOTOOL
    if len(sys.argv) < 5:
        print("usage: ScreenReaderCheck.py QUARNEL_BINARY WINDOW_MANAGER ORCA XDOTOOL", file=sys.stderr)
        return 2
    a11y.QUARNEL, manager_program, orca_program, XDOTOOL = sys.argv[1:5]
    if "DISPLAY" not in os.environ or "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run under xvfb-run and dbus-run-session", file=sys.stderr)
        return 2
    manager = a11y.WindowManager(manager_program)
    home = a11y.Home(projects=3)
    app = None
    orca = None
    try:
        if not check(manager.ready, "the window manager %s did not start" % manager_program):
            return 1
        app = a11y.Quarnel(home)
        window = a11y.main_window()
        if not check(window is not None, "no main window in the accessibility tree"):
            print(app.log())
            return 1
        check(wait_for(lambda: a11y.enabled(a11y.menu_item(window, "File", "Scan"))
                       and os.path.exists(home.last_scan), 60), "the scan at start did not end")
        orca = Orca(orca_program, home)
        if not orca.ready:
            print("skipped: Orca did not start and speak within 30 s (exit status %s):\n%s" % (
                orca.process.poll(), orca.tail()), flush=True)
            return SKIPPED
        # The scans first: a key typed just after a menu closes can be lost on the way to the window.
        run("the end of a scan", check_scan_end, orca, window, app)
        run("a project row's check state and menu", check_table, orca, window)
        run("Put Back in History", check_put_back, orca, window, app)
        run("Settings' pickers and a Rules header", check_settings, orca, window)
        run("Check for Updates and About", check_message_windows, orca, window)
    finally:
        if orca is not None:
            orca.stop()
        if app is not None:
            check(app.stop() == 0, "quarnel did not quit cleanly on SIGTERM")
        manager.stop()
        if a11y.FAILURES and orca is not None:
            print("Orca said, in all:\n  " + "\n  ".join(orca.utterances()), flush=True)
        if orca is not None:
            orca.remove()
        home.remove()
    print("screen reader check: %d problem(s)" % len(a11y.FAILURES))
    return 1 if a11y.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
