#!/usr/bin/env python3
"""The whole program as a player uses it: gearfront-db on a virtual X display
(Xvfb, no window manager), driven by real mouse clicks and key presses through
xdotool, on a 1.mdb made by jetdb; afterwards mdbtools reads the file back and
every table must hold exactly what was typed, and nothing else may differ.

Click positions come from the windows' design, given in twips relative to
each window's client area (15 twips to a pixel at 96 dpi). Every wait is for
something visible from outside (a window appearing or going, the program
ending) with a timeout, never a fixed pause.

Usage: card_session_test.py GEARFRONT_DB JETDB
"""

import atexit
import ctypes
import ctypes.util
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TWIPS_PER_PIXEL = 15
WAIT_SECONDS = 15
CHOOSER = "Gearfront (TM) Database"
EDITOR = "Form2"  # the editor's caption; its message boxes carry it too
EDITOR_CLIENT_HEIGHT = 4620  # the menu bar sits above this

# Places on the chooser (client area, twips): option buttons lie in Frame1 at 120, 600.
CHOOSER_FRAME = (120, 600)
HOUSE_OPTIONS = {"Orsk": (240, 960), "Kevrin": (1200, 960)}
LAUNCH = (1440, 3780, 3735, 555)

# Places on the editor (client area, twips): left, top, width, height.
LIST1 = (1440, 120, 1575, 645)
NEXT = (1560, 840, 1455, 315)
PREVIOUS = (120, 840, 1455, 315)
TEXT1 = (1080, 1320, 1935, 285)
TEXT3 = (1080, 1680, 1935, 285)
TEXT2 = (1080, 2040, 1935, 1005)
CHECK4 = (1080, 3120, 1095, 255)
ADD_CARD = (120, 3600, 855, 495)
DELETE_CARD = (960, 3600, 975, 495)
SELECT_HOUSE = (1920, 3600, 1095, 495)
FIRST = (120, 4080, 495, 495)
LAST = (2520, 4080, 495, 495)
JUMPJETS = (3240, 1320, 975, 255)
OVERHEAT = (3240, 2040, 1215, 255)
TEXT7 = (4440, 2040, 495, 285)
POWER = (3240, 3240, 495, 285)
ARMOR = (3840, 3240, 495, 285)
STRUCTURE = (4440, 3240, 495, 285)
SPEED_FRAME = (3240, 3600)
MEDIUM = (120, 480, 855, 255)
FAST = (840, 240, 615, 255)

VORR_FLAGS = ("Unique", "Jump", "BLIP", "SURG", "Overheat", "AlphaStrike", "Missile")


class Failure(Exception):
    pass


# ---------------------------------------------------------------- processes

children = []  # started processes, ended on every way out


def end_children():
    for process in reversed(children):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    children.clear()


def end_on_signal(number, _frame):
    end_children()
    sys.exit(128 + number)


atexit.register(end_children)
signal.signal(signal.SIGTERM, end_on_signal)
signal.signal(signal.SIGINT, end_on_signal)


def die_with_this_script():
    """Run in each child before it starts: the kernel kills it should this script be
    killed outright (as ctest does on a timeout), which no handler here can catch."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL, 0, 0, 0)


def start_display():
    """Starts Xvfb on a free display number and returns it as ":N". The numbers are
    drawn from far above the ones other X servers and xvfb-run take by default."""
    candidates = random.Random(os.getpid()).sample(range(300, 900), 20)
    for number in candidates:
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        read_end, write_end = os.pipe()
        process = subprocess.Popen(
            ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],  # no reset, and lost connections, between programs
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_this_script)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            started = pipe.readline().strip()
        if started and process.poll() is None:
            children.append(process)
            return ":" + started
        process.wait()
    raise Failure("Xvfb did not start on any of the displays tried")


def wait_for(what, condition, timeout=WAIT_SECONDS):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


# ---------------------------------------------------------------- X display

def xdotool(*args):
    done = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
    return done.stdout


def windows_named(name):
    pattern = "^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", name) + "$"
    return xdotool("search", "--onlyvisible", "--name", pattern).split()


def geometry(window):
    text = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in text.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


class Window:
    """A top-level window of the program, with its client area's place in it."""

    def __init__(self, window_id, client_top=0):
        self.id = window_id
        self.client_top = client_top

    def click(self, place, dx=None):
        """Clicks a control: at its middle, or dx pixels in from its left edge."""
        left, top, width, height = place
        x = left // TWIPS_PER_PIXEL + (dx if dx is not None else width // (2 * TWIPS_PER_PIXEL))
        y = self.client_top + top // TWIPS_PER_PIXEL + max(1, height // (2 * TWIPS_PER_PIXEL))
        xdotool("mousemove", "--window", self.id, x, y, "click", "1")


def in_frame(frame, place):
    return (frame[0] + place[0], frame[1] + place[1], place[2], place[3])


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def press_close_box(window):
    """What a window manager sends when its close box is pressed: WM_DELETE_WINDOW.
    xdotool has no command for it, and this display runs no window manager."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        raise Failure("cannot open the X display to press a close box")
    try:
        event = XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = int(window)
        event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def wait_for_focus(window, what):
    """Keys go where the X focus is; the program moves it itself, there being no
    window manager, a moment after the window appears."""
    wait_for(f"{what} to take the keyboard focus",
             lambda: xdotool("getwindowfocus").strip() == window)


def key(*names):
    xdotool("key", "--clearmodifiers", *names)


def type_text(text):
    xdotool("type", "--clearmodifiers", "--delay", "8", text)


def replace_text(editor, place, text):
    editor.click(place)
    key("ctrl+a")
    type_text(text)


class Program:
    def __init__(self, binary, folder, display):
        # The program's own settings and runtime files go beside the working folder.
        home = os.path.join(os.path.dirname(folder), "home")
        os.makedirs(home, mode=0o700, exist_ok=True)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=home, HOME=home)
        self.process = subprocess.Popen([binary], cwd=folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        preexec_fn=die_with_this_script)
        children.append(self.process)

    def running(self):
        return self.process.poll() is None

    def wait_for_window(self, name):
        def found():
            if not self.running():
                raise Failure(f"the program ended (status {self.process.returncode}) "
                              f"while waiting for the window {name!r}: " + self.errors())
            return windows_named(name)
        return wait_for(f"the window {name!r}", found)[0]

    def wait_for_end(self):
        wait_for("the program to end", lambda: not self.running())
        if self.process.returncode != 0:
            raise Failure(f"the program ended with status {self.process.returncode}: "
                          + self.errors())

    def errors(self):
        return self.process.stderr.read().decode(errors="replace")[-2000:]


def open_editor(program, house):
    """From the chooser: choose a house and click "Launch"; with no house, press the
    space bar instead, which reaches "Launch" as the chooser opens with the focus there."""
    chooser = Window(program.wait_for_window(CHOOSER))
    if house is not None:
        chooser.click(in_frame(CHOOSER_FRAME, HOUSE_OPTIONS[house] + (615, 255)), dx=6)
        chooser.click(LAUNCH)
    else:
        wait_for_focus(chooser.id, "the chooser")
        key("space")
    editor_id = program.wait_for_window(EDITOR)
    wait_for("the chooser to close after Launch", lambda: not windows_named(CHOOSER))
    wait_for_focus(editor_id, "the editor")
    height = geometry(editor_id)[1]
    return Window(editor_id, client_top=height - EDITOR_CLIENT_HEIGHT // TWIPS_PER_PIXEL)


def choose_card_type(editor, index):
    """The first type by a click on the list's top line, the others from the keyboard:
    Shift+Tab from the name box wraps round to the list, the last in tab order."""
    if index == 0:
        editor.click((LIST1[0], LIST1[1], LIST1[2], 90))
        return
    editor.click(TEXT1)
    key("shift+Tab", "Down" if index == 1 else "End")


def open_file_menu(editor):
    xdotool("mousemove", "--window", editor.id, 15, max(1, editor.client_top // 2), "click", "1")


def exit_by_menu(editor):
    open_file_menu(editor)
    key("e")


def dismiss_message(program, editor):
    """Waits for a message box over the editor and closes it. Its wording cannot be read
    from outside (the box offers its text to no selection here); the editor's own tests
    check what each message names."""
    def box():
        if not program.running():
            raise Failure("the program ended instead of showing a message")
        return [w for w in windows_named(EDITOR) if w != editor.id]
    boxes = wait_for("a message box", box)
    wait_for_focus(boxes[0], "the message box")
    key("Return")
    # With no window manager to hand the focus back, the next click gives it back.
    wait_for("the message box to close", lambda: boxes[0] not in windows_named(EDITOR))
    if not program.running():
        raise Failure("the program ended after the message")


# ---------------------------------------------------------------- the file

def dump(path):
    """Every user table as mdbtools reads it: name -> rows keyed by ID (None for tables
    without one), null fields left out as mdb-json leaves them out."""
    names = subprocess.run(["mdb-tables", "-1", path], check=True, capture_output=True,
                           text=True).stdout.split()
    tables = {}
    for name in names:
        out = subprocess.run(["mdb-json", path, name], check=True, capture_output=True,
                             text=True).stdout
        tables[name] = [json.loads(line) for line in out.splitlines() if line.strip()]
    return tables


def by_id(rows):
    return {row["ID"]: row for row in rows}


def compare(before, after, changes):
    """changes: table -> {"edit": {id: {field: value}}, "delete": [ids], "add": [rows]}.
    A new row's fields the player never touched may be null or empty."""
    problems = []
    if sorted(before) != sorted(after):
        problems.append(f"tables differ: {sorted(set(before) ^ set(after))}")
    for table in sorted(set(before) & set(after)):
        change = changes.get(table, {})
        old, new = by_id(before[table]), by_id(after[table])
        expected = {i: dict(row) for i, row in old.items() if i not in change.get("delete", [])}
        for i, fields in change.get("edit", {}).items():
            expected[i].update(fields)
        for i in sorted(set(expected) | set(new)):
            if i in expected and i in new and expected[i] != new[i]:
                diff = {f: (expected[i].get(f), new[i].get(f))
                        for f in set(expected[i]) | set(new[i])
                        if expected[i].get(f) != new[i].get(f)}
                problems.append(f"{table} ID {i}: (expected, found) {diff}")
            elif i in expected and i not in new:
                problems.append(f"{table} ID {i} is missing")
        added = [{f: v for f, v in row.items() if f != "ID" and v != ""}
                 for i, row in new.items() if i not in old]
        wanted = change.get("add", [])
        if sorted(map(json.dumps, map(sort_keys, added))) != sorted(
                map(json.dumps, map(sort_keys, wanted))):
            problems.append(f"{table}: new rows {added}, expected {wanted}")
    if problems:
        raise Failure("the file is not as the session left it:\n  " + "\n  ".join(problems))


def sort_keys(row):
    return dict(sorted(row.items()))


def new_vorr(**fields):
    row = {flag: 0 for flag in VORR_FLAGS}
    row.update(fields)
    return row


def check_file(jetdb, path):
    done = subprocess.run([jetdb, "check", path], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"jetdb check found faults in {path}: {done.stdout}{done.stderr}")


# ---------------------------------------------------------------- scenarios

def card_session(binary, jetdb, display, folder, version):
    """Edit, delete, add on three card types and two houses, leaving by every door:
    the button and the menu entry "Select House", "&Exit" and the close box."""
    subprocess.run([jetdb, "create", "1.mdb", "--cards", "--sample", version], cwd=folder,
                   check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    before = dump(path)
    orsk = by_id(before["VorrsOrsk"])
    if len(orsk) < 4 or len(before["MissionsOrsk"]) < 2 or orsk[1]["Speed"] == "f":
        raise Failure("the sample cards are not what this session expects")

    if before["Vorrs"] or before["Commands"] or before["Missions"]:
        raise Failure("the tables without a house are expected empty")

    # No house yet: the tables named by the bare prefixes, all empty. Each switch
    # begins a blank card with the focus in the name box; untouched, it is never
    # written; typed into, "&Exit" writes it.
    program = Program(binary, folder, display)
    editor = open_editor(program, None)
    choose_card_type(editor, 0)
    choose_card_type(editor, 1)
    choose_card_type(editor, 2)
    type_text("First Mission")
    exit_by_menu(editor)
    program.wait_for_end()

    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")

    # Edit the first 'Vorr card; "Next" writes it.
    choose_card_type(editor, 0)
    replace_text(editor, TEXT1, "Brass Wyvern II")
    replace_text(editor, POWER, "7")
    editor.click(in_frame(SPEED_FRAME, FAST), dx=6)
    editor.click(JUMPJETS, dx=6)
    editor.click(NEXT)
    # Delete the fourth card.
    editor.click(NEXT)
    editor.click(NEXT)
    editor.click(DELETE_CARD)
    # A new card, every kind of control typed into; "Last" writes it.
    editor.click(ADD_CARD)
    type_text("Cinder Hound")  # the focus is in the name box
    key("Tab")
    type_text("Burns twice.")
    editor.click(TEXT3)
    type_text("6")
    editor.click(CHECK4, dx=6)
    editor.click(OVERHEAT, dx=6)
    editor.click(TEXT7)  # shown once "Overheat" is checked
    type_text("3")
    editor.click(POWER)
    type_text("4")
    editor.click(ARMOR)
    type_text("5")
    editor.click(STRUCTURE)
    type_text("6")
    editor.click(in_frame(SPEED_FRAME, MEDIUM), dx=6)
    editor.click(LAST)
    editor.click(FIRST)
    editor.click(PREVIOUS)  # before the start: writes nothing

    # A new Command card left pending; the switch to Mission writes it.
    choose_card_type(editor, 1)
    editor.click(ADD_CARD)
    type_text("Signal Flare")
    key("Tab")
    type_text("Reveal a card.")
    choose_card_type(editor, 2)
    # Edit the second Mission card; "Select House" writes it.
    editor.click(NEXT)
    replace_text(editor, TEXT2, "Rewritten text.")
    if version == "--jet4":
        editor.click(SELECT_HOUSE)
    else:
        open_file_menu(editor)
        key("Down", "Return")  # its first entry, "Select House"
    wait_for("the editor to close after Select House", lambda: not windows_named(EDITOR))

    # Another house: a new card typed and left pending; "&Exit" writes it.
    editor = open_editor(program, "Kevrin")
    choose_card_type(editor, 0)
    editor.click(ADD_CARD)
    type_text("Kevrin Scout")
    if version == "--jet4":
        exit_by_menu(editor)
    else:
        press_close_box(editor.id)
    program.wait_for_end()

    compare(before, dump(path), {
        "VorrsOrsk": {
            "edit": {1: {"Name": "Brass Wyvern II", "Power": "7", "Speed": "f", "Jump": 0}},
            "delete": [4],
            "add": [new_vorr(Name="Cinder Hound", CardText="Burns twice.", DeployCost="6",
                             Unique=1, Overheat=1, Overheatnum="3", Power="4", Armor="5",
                             Structure="6", Speed="m")],
        },
        "CommandsOrsk": {"add": [{"Name": "Signal Flare", "CardText": "Reveal a card.",
                                  "Unique": 0}]},
        "MissionsOrsk": {"edit": {2: {"CardText": "Rewritten text."}}},
        "Missions": {"add": [{"Name": "First Mission", "Unique": 0}]},
        "VorrsKevrin": {"add": [new_vorr(Name="Kevrin Scout")]},
    })
    check_file(jetdb, path)


def value_too_long(binary, jetdb, display, folder):
    """A name longer than its Text(255) column: a message, the move and the close box
    refused, and the typed card still there to correct, then written whole as the
    editor closes."""
    subprocess.run([jetdb, "create", "1.mdb", "--cards", "--sample"], cwd=folder,
                   check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    before = dump(path)
    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")
    choose_card_type(editor, 1)
    editor.click(ADD_CARD)
    type_text("x" * 256)
    key("Tab")
    type_text("Kept text.")
    editor.click(NEXT)
    dismiss_message(program, editor)
    press_close_box(editor.id)  # refused too: the card cannot be written
    dismiss_message(program, editor)
    replace_text(editor, TEXT1, "Short Name")
    press_close_box(editor.id)  # writes the card, then the last window is gone
    program.wait_for_end()
    compare(before, dump(path), {
        "CommandsOrsk": {"add": [{"Name": "Short Name", "CardText": "Kept text.",
                                  "Unique": 0}]}})
    check_file(jetdb, path)


def missing_field(binary, jetdb, display, folder):
    """Every 'Vorr table without its "Power" column (renamed in the file's table
    definitions, the same length in bytes): a message at the switch, the power box
    left unbound, and the rest of the card read and written as usual."""
    subprocess.run([jetdb, "create", "1.mdb", "--cards", "--sample"], cwd=folder,
                   check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    with open(path, "rb") as f:
        data = f.read()
    power, renamed = "Power".encode("utf-16-le"), "Powex".encode("utf-16-le")
    if data.count(power) != 13:  # the twelve houses' 'Vorr tables and the bare one
        raise Failure("the column name \"Power\" is not where this test expects it")
    with open(path, "wb") as f:
        f.write(data.replace(power, renamed))
    before = dump(path)
    if "Power" in before["VorrsOrsk"][0] or "Powex" not in before["VorrsOrsk"][0]:
        raise Failure("renaming the column \"Power\" did not take")

    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")
    choose_card_type(editor, 0)
    dismiss_message(program, editor)
    replace_text(editor, TEXT1, "Brass Wyvern Renamed")
    replace_text(editor, POWER, "9")  # unbound: goes nowhere
    editor.click(NEXT)
    exit_by_menu(editor)
    program.wait_for_end()
    compare(before, dump(path), {"VorrsOrsk": {"edit": {1: {"Name": "Brass Wyvern Renamed"}}}})
    check_file(jetdb, path)


def missing_table_and_file(binary, jetdb, display, folder):
    """A file without card tables, then no file at all: a message each time, the program
    runs on, its commands do nothing, and it writes nothing."""
    subprocess.run([jetdb, "create", "1.mdb"], cwd=folder, check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    with open(path, "rb") as f:
        original = f.read()
    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")
    choose_card_type(editor, 0)
    dismiss_message(program, editor)
    for command in (ADD_CARD, NEXT, PREVIOUS, FIRST, LAST, DELETE_CARD):
        editor.click(command)
    type_text("lost?")
    exit_by_menu(editor)
    program.wait_for_end()
    with open(path, "rb") as f:
        if f.read() != original:
            raise Failure("the file without card tables was changed")

    os.remove(path)
    program = Program(binary, folder, display)
    editor = open_editor(program, None)
    choose_card_type(editor, 1)
    dismiss_message(program, editor)
    editor.click(ADD_CARD)
    exit_by_menu(editor)
    program.wait_for_end()
    if os.listdir(folder) != []:
        raise Failure(f"the program left files behind with no 1.mdb: {os.listdir(folder)}")


def untouched_characters_kept(binary, jetdb, display, folder):
    """A card text from another program, with a bare LF, a bare CR and a non-breaking
    space: a letter typed into its first line and a line typed at its end, then a move
    on. Only the typed characters change; Enter typed gives CR LF."""
    subprocess.run([jetdb, "create", "1.mdb", "--cards", "--sample"], cwd=folder,
                   check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    given = "Line one\nLine\u00a0two\rthree"
    subprocess.run([jetdb, "update", path, "MissionsOrsk", "--where", "ID=3",
                    "CardText=" + given], check=True, capture_output=True)
    before = dump(path)
    if by_id(before["MissionsOrsk"])[3]["CardText"] != given:
        raise Failure("the card text was not set up as this test expects")
    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")
    choose_card_type(editor, 2)
    editor.click(NEXT)
    editor.click(NEXT)
    editor.click(TEXT2)
    key("ctrl+Home", "End")
    type_text("X")
    key("ctrl+End", "Return")
    type_text("four")
    editor.click(NEXT)
    exit_by_menu(editor)
    program.wait_for_end()
    compare(before, dump(path), {"MissionsOrsk": {"edit": {3: {
        "CardText": "Line oneX\nLine\u00a0two\rthree\r\nfour"}}}})
    check_file(jetdb, path)


def list_keys_that_select_nothing(binary, jetdb, display, folder):
    """Keys that leave the card-type list where it is (Up and Home on the first type,
    Down, End and Page Down on the last) switch nothing: the player stays on the card
    they were on, and what they type next goes into it."""
    subprocess.run([jetdb, "create", "1.mdb", "--cards", "--sample"], cwd=folder,
                   check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    before = dump(path)
    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")
    choose_card_type(editor, 0)
    editor.click(NEXT)
    editor.click(TEXT1)
    key("shift+Tab", "Up", "Home")
    replace_text(editor, TEXT1, "Second Vorr")
    choose_card_type(editor, 2)
    editor.click(NEXT)
    editor.click(TEXT1)
    key("shift+Tab", "End", "Down", "Page_Down")
    replace_text(editor, TEXT1, "Second Mission")
    exit_by_menu(editor)
    program.wait_for_end()
    compare(before, dump(path), {
        "VorrsOrsk": {"edit": {2: {"Name": "Second Vorr"}}},
        "MissionsOrsk": {"edit": {2: {"Name": "Second Mission"}}},
    })
    check_file(jetdb, path)


def new_card_after_its_neighbour_went(binary, jetdb, display, folder):
    """"Add Card" on the last Command card, which another program then deletes; the
    move that writes the new card goes on from it, with no message: "Previous" shows
    the card before it, and the name typed there lands in that card."""
    subprocess.run([jetdb, "create", "1.mdb", "--cards", "--sample"], cwd=folder,
                   check=True, capture_output=True)
    path = os.path.join(folder, "1.mdb")
    before = dump(path)
    if sorted(by_id(before["CommandsOrsk"])) != [1, 2, 3, 4]:
        raise Failure("the sample Command cards are not what this test expects")
    program = Program(binary, folder, display)
    editor = open_editor(program, "Orsk")
    choose_card_type(editor, 1)
    editor.click(LAST)
    editor.click(ADD_CARD)
    type_text("Night Relay")
    subprocess.run([jetdb, "delete", path, "CommandsOrsk", "--where", "ID=4"], check=True,
                   capture_output=True)
    editor.click(PREVIOUS)
    replace_text(editor, TEXT1, "Came Back")
    exit_by_menu(editor)
    program.wait_for_end()
    compare(before, dump(path), {"CommandsOrsk": {
        "edit": {3: {"Name": "Came Back"}}, "delete": [4],
        "add": [{"Name": "Night Relay", "Unique": 0}]}})
    check_file(jetdb, path)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    binary, jetdb = map(os.path.abspath, sys.argv[1:])
    for tool in ("Xvfb", "xdotool", "mdb-json", "mdb-tables"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed (scripts/common.sh lists the test packages)",
                  file=sys.stderr)
            return 1
    display = start_display()
    os.environ["DISPLAY"] = display  # for xdotool
    scenarios = [
        ("card session, Jet 4", lambda d: card_session(binary, jetdb, display, d, "--jet4")),
        ("card session, Jet 3", lambda d: card_session(binary, jetdb, display, d, "--jet3")),
        ("value too long", lambda d: value_too_long(binary, jetdb, display, d)),
        ("missing field", lambda d: missing_field(binary, jetdb, display, d)),
        ("missing table and file", lambda d: missing_table_and_file(binary, jetdb, display, d)),
        ("untouched characters kept",
         lambda d: untouched_characters_kept(binary, jetdb, display, d)),
        ("list keys that select nothing",
         lambda d: list_keys_that_select_nothing(binary, jetdb, display, d)),
        ("new card after its neighbour went",
         lambda d: new_card_after_its_neighbour_went(binary, jetdb, display, d)),
    ]
    failed = 0
    for name, run in scenarios:
        with tempfile.TemporaryDirectory(prefix="gearfront-e2e-") as scratch:
            folder = os.path.join(scratch, "cards")
            os.mkdir(folder)
            try:
                run(folder)
                print(f"PASS {name}")
            except Failure as fault:
                failed += 1
                print(f"FAIL {name}: {fault}")
            finally:
                for process in children[1:]:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                del children[1:]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
