#!/usr/bin/python3
"""What a screen reader sees of the programs, read over AT-SPI.

Starts a private Xvfb with Openbox, runs the recorder and the board on it with
Qt's accessibility bridge on, opens the recorder's dialogs, records a moment,
opens the editor and its dialogs from the keyboard, and reads every window's
whole accessibility tree. Fails on any interactive control without a name,
and when the meters, the time read-out, the volume and the waveform do not
give their values.

Usage: screen_reader_names.py TovrikRecorder Jinglepad. It runs itself again
inside a private session bus (dbus-run-session), which starts the AT-SPI bus
on demand, with a runtime folder of its own, so that runs side by side and a
desktop's own AT-SPI bus never meet.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

if __name__ == "__main__" and os.environ.get("SCREEN_READER_TEST_BUS") != "private":
    runtime = tempfile.mkdtemp(prefix="screen-reader-runtime-")
    bus_environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                    "AT_SPI_BUS_ADDRESS")}
    bus_environment.update(XDG_RUNTIME_DIR=runtime, SCREEN_READER_TEST_BUS="private")
    try:
        status = subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv,
                                 env=bus_environment)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)

import pyatspi  # noqa: E402 (connects to the private bus)

INTERACTIVE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_MENU,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LINK, pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_LEVEL_BAR,
}

problems = []


class TimedOut(Exception):
    pass


def wait_for(what, condition, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            result = condition()
        except Exception:  # the tree changes while it is read
            result = None
        if result:
            return result
        time.sleep(0.1)
    raise TimedOut("timed out waiting for " + what)


def children(node):
    try:
        return [child for child in node if child is not None]
    except Exception:
        return []


def label(node):
    return "%s %r" % (node.getRoleName(), node.name)


def interactive(node):
    if node.getRole() in INTERACTIVE_ROLES:
        return True
    return node.getState().contains(pyatspi.STATE_FOCUSABLE)


def check_tree(node, path=()):
    """Every interactive control under node has a name."""
    here = path + (label(node),)
    # A combo box's drop-down list belongs to the box; its items are checked.
    in_combo = path and path[-1].startswith("combo box")
    if interactive(node) and not node.name.strip() and not (
            in_combo and node.getRole() == pyatspi.ROLE_LIST):
        problem = " > ".join(here)
        if problem not in problems:
            problems.append(problem)
    for child in children(node):
        check_tree(child, here)


def find(node, predicate):
    if predicate(node):
        return node
    for child in children(node):
        found = find(child, predicate)
        if found is not None:
            return found
    return None


def named(name, role=None):
    return lambda node: node.name == name and (role is None or node.getRole() == role)


def application(name, pid):
    def found():
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app.name == name and app.get_process_id() == pid:
                return app
        return None
    return wait_for("the accessible application " + name, found)


def window(app, title):
    """A shown top-level window of the application."""
    return wait_for("the window " + title, lambda: next(
        (n for n in children(app)
         if n.name == title and n.getState().contains(pyatspi.STATE_SHOWING)), None))


def value_of(node):
    return node.queryValue().currentValue


def expect(condition, text):
    if not condition:
        problems.append(text)


class Desktop:
    """Xvfb on a display it picks itself, with Openbox."""

    def __init__(self, folder):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        # Openbox runs its start-up command once it manages the screen.
        ready = os.path.join(folder, "window-manager-runs")
        self.manager = subprocess.Popen(["openbox", "--startup", "touch '%s'" % ready],
                                        env=dict(os.environ, DISPLAY=self.display),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: os.path.exists(ready))

    def keys(self, *keys):
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True,
                           env=dict(os.environ, DISPLAY=self.display))
            time.sleep(0.3)

    def stop(self):
        for process in (self.manager, self.server):
            process.terminate()
            process.wait()


def program_environment(desktop, folder):
    # The recorder's input: a file that never ends, so that the meters move.
    alsa = os.path.join(folder, "asound.conf")
    with open(alsa, "w") as out:
        out.write('</usr/share/alsa/alsa.conf>\n'
                  'pcm.!default {\n'
                  '    type asym\n'
                  '    capture.pcm { type file slave.pcm { type null } file "/dev/null"\n'
                  '                  infile "/dev/urandom" format "raw" }\n'
                  '    playback.pcm { type null }\n'
                  '}\n')
    home = os.path.join(folder, "home")
    work_folder = os.path.join(home, ".local", "share", "Tovrik Recorder")
    os.makedirs(work_folder)
    # A recording a crash left behind: the start offers it in its dialog.
    with open(os.path.join(work_folder, "Tovrik.raw"), "wb") as out:
        out.write(bytes(5 * 17640))
    return dict(os.environ, DISPLAY=desktop.display, QT_QPA_PLATFORM="xcb",
                QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                XDG_CONFIG_HOME=os.path.join(home, ".config"), ALSA_CONFIG_PATH=alsa,
                PULSE_SERVER="unix:" + os.path.join(folder, "no-sound-server"),
                ASAN_OPTIONS="detect_leaks=0", LC_ALL="C.UTF-8")


def active(node):
    return node.getState().contains(pyatspi.STATE_ACTIVE)


def check_dialog(desktop, app, owner, open_keys, title):
    # After a window closed the window manager gives the focus back in its
    # own time: keys pressed before go elsewhere.
    wait_for("the window to take the keys", lambda: active(owner))
    desktop.keys(*open_keys)
    dialog = window(app, title)
    check_tree(dialog)
    wait_for(title + " to take the keys", lambda: active(dialog))
    desktop.keys("Escape")
    wait_for(title + " to close", lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def close_boxes(desktop, app, main, wait=False):
    """Checks and closes with Enter the boxes shown over the main window."""
    def boxes():
        return [n for n in children(app) if showing(n) and n is not main and n.getRole() in (
            pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)]
    if wait:
        wait_for("a box", boxes)
    for box in boxes():
        check_tree(box)
        wait_for("the box to take the keys", lambda: active(box))
        desktop.keys("Return")
        wait_for("the box to close", lambda: not showing(box))


def check_recorder(desktop, program, environment, folder):
    # A copy of its own, so that its settings file lands in the test's folder.
    copy = os.path.join(folder, "TovrikRecorder")
    shutil.copy(program, copy)
    recorder = subprocess.Popen([copy], env=environment, stdout=subprocess.DEVNULL)
    try:
        app = application("Tovrik Recorder", recorder.pid)
        main = wait_for("the recorder window", lambda: next(
            (n for n in children(app) if n.getRole() == pyatspi.ROLE_FRAME and showing(n)), None))
        check_tree(main)
        found = wait_for("the found-recording dialog", lambda: next(
            (n for n in children(app) if n.getRole() == pyatspi.ROLE_DIALOG and showing(n)), None))
        check_tree(found)
        find(found, named("放弃", pyatspi.ROLE_PUSH_BUTTON)).queryAction().doAction(0)
        wait_for("the found-recording dialog to close", lambda: not showing(found))
        # Discarded, the recording is still kept, which a box says.
        close_boxes(desktop, app, main, wait=True)
        wait_for("the recorder to take the keys", lambda: active(main))

        level = wait_for("the level meter", lambda: find(main, named(
            "Input Signal Level, % (left)")))
        wait_for("the level meter to move", lambda: value_of(level) > 0)
        expect(level.queryValue().maximumValue == 100, "the level meter's range is not 0..100")
        dc = find(main, named("DC Offset, % (right)"))
        expect(dc is not None and -100 <= value_of(dc) <= 100, "the DC meter gives no value")
        clock = find(main, named("录音时间"))
        expect(clock is not None and value_of(clock) == 0, "the time read-out gives no value")

        check_dialog(desktop, app, main, ["alt+o", "s"], "保存设置")
        check_dialog(desktop, app, main, ["alt+o", "c"], "Available Colors")
        check_dialog(desktop, app, main, ["alt+h", "a"], "关于 Tovrik Recorder")

        wait_for("the recorder to take the keys", lambda: active(main))
        desktop.keys("ctrl+r")
        wait_for("two seconds of recording", lambda: value_of(clock) >= 2)
        desktop.keys("Escape")
        # The status bar tells the end of the recording just before a box
        # may say that input was lost (the null device's clock).
        wait_for("the recording to end", lambda: find(
            main, lambda node: node.name.startswith("End - ")))
        close_boxes(desktop, app, main)

        edit = find(main, named("Edit", pyatspi.ROLE_PUSH_BUTTON))
        edit.queryAction().doAction(0)
        editor = window(app, "声音编辑器")
        check_tree(editor)
        wait_for("the editor to take the keys", lambda: active(editor))
        waveform = wait_for("the waveform", lambda: find(editor, named("波形")))
        expect(waveform.description.startswith("长度 00:00:") and "，插入点 " in waveform.description,
               "the waveform does not tell its length: %r" % waveform.description)
        volume = find(editor, named("回放音量"))
        expect(volume is not None and 0 <= value_of(volume) <= 100,
               "the volume gives no value")
        desktop.keys("shift+End")
        wait_for("the waveform to tell the selection",
                 lambda: "选区 00:00:00.0 - " in find(editor, named("波形")).description)

        check_dialog(desktop, app, editor, ["alt+c", "s"], "Insert Silence")
        check_dialog(desktop, app, editor, ["alt+s", "s"], "保存设置")
        wait_for("the editor to take the keys", lambda: active(editor))
        desktop.keys("alt+f", "x")
        wait_for("the editor to close", lambda: not editor.getState().contains(
            pyatspi.STATE_SHOWING))
    finally:
        recorder.send_signal(signal.SIGKILL)
        recorder.wait()


def check_board(program, environment):
    board = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL)
    try:
        app = application("Jinglepad", board.pid)
        check_tree(window(app, "Pelorin辅助音效"))
    finally:
        board.terminate()
        board.wait()


def main():
    recorder, board = sys.argv[1:3]
    folder = tempfile.mkdtemp(prefix="screen-reader-")
    desktop = Desktop(folder)
    try:
        environment = program_environment(desktop, folder)
        for check in (lambda: check_recorder(desktop, recorder, environment, folder),
                      lambda: check_board(board, environment)):
            try:
                check()
            except TimedOut as error:
                problems.append(str(error))
    finally:
        desktop.stop()
        shutil.rmtree(folder, ignore_errors=True)
    for problem in problems:
        print("unnamed or silent: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
