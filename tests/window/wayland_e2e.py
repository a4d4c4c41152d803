#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

"""The built program under a Wayland compositor (run by wayland.sh), against the stand-in
server and the selector program, driven as an assistive tool drives it: through the
accessibility bus. The window maps, connects, follows the selector, switches on a click made
through its accessibility interface, shows the state in its title, and a SIGTERM closes it with
status 0 and what it remembers saved.

  wayland_e2e.py --tesvar BIN --server BIN --selector BIN --keys DIR [--shots DIR --name NAME]

With --shots, only a picture is taken: the compositor's screenshot of the connected window,
cut to it, as DIR/NAME.png (wayland.sh with WAYLAND_SHOTS=1); the program's own language is
kept unless TESVAR_ENGLISH is set.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    if os.environ.get("CI"):
        sys.exit("wayland_e2e: python3-pyatspi is missing; CI installs it")
    print("wayland_e2e: skipped: python3-pyatspi is missing (apt-get install python3-pyatspi)")
    sys.exit(77)

TIMEOUT = 20.0


def fail(what, log=None):
    print("wayland_e2e: FAIL: " + what, file=sys.stderr)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            print("---- " + os.path.basename(log) + "\n" + f.read()[-4000:], file=sys.stderr)
    sys.exit(1)


def wait_for(check, what, timeout=TIMEOUT, log=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        got = check()
        if got:
            return got
        time.sleep(0.1)
    fail("timed out waiting for " + what, log)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def frame_of(app):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getRole() == pyatspi.ROLE_FRAME:
            return child
    return None


def find(root, role, name):
    for node in walk(root):
        try:
            if node.getRole() == role and node.name == name:
                return node
        except Exception:
            continue
    return None


def has(node, state):
    return node.getState().contains(state)


def click(node):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("click", "press", "toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    fail("no click among the radio button's actions %r" % names)


def screenshot(work, name):
    """The compositor's picture of the whole output, as WORK/NAME.png."""
    before = set(os.listdir(work))
    subprocess.run(["weston-screenshooter"], cwd=work, check=True, timeout=20)
    new = [f for f in os.listdir(work) if f not in before and f.startswith("wayland-screenshot")]
    if len(new) != 1:
        fail("weston-screenshooter wrote %r" % new)
    path = os.path.join(work, name + ".png")
    os.rename(os.path.join(work, new[0]), path)
    return path


def cut_to_window(full, out):
    """Cuts FULL to the window: the compositor's background is one plain colour."""
    box = subprocess.run(["convert", full, "-trim", "-format", "%wx%h%X%Y", "info:"],
                         check=True, capture_output=True, text=True).stdout.strip()
    subprocess.run(["convert", full, "-trim", "+repage", "-strip", out], check=True)
    return box


def main():
    parser = argparse.ArgumentParser()
    for name in ("tesvar", "server", "selector", "keys"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--shots")
    parser.add_argument("--name")
    args = parser.parse_args()
    for name in ("tesvar", "server", "selector", "keys"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    work = tempfile.mkdtemp(prefix="tesvar-wayland-e2e.")
    procs = []

    def stop_all():
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)

    try:
        os.mkdir(os.path.join(work, "keys"))
        for key in ("tesvar.key", "chSelector.key"):
            shutil.copy(os.path.join(args.keys, key), os.path.join(work, "keys", key))
            shutil.copy(os.path.join(args.keys, key), os.path.join(work, key))
            # As the documents make a key: for the user alone.
            os.chmod(os.path.join(work, key), 0o600)
            os.chmod(os.path.join(work, "keys", key), 0o600)
        server_log = os.path.join(work, "server.log")
        port_file = os.path.join(work, "port")
        with open(server_log, "w") as log:
            server = subprocess.Popen(
                [args.server, "--address", "127.0.0.1", "--port", "0", "--keys",
                 os.path.join(work, "keys"), "--port-file", port_file],
                stdout=log, stderr=subprocess.STDOUT)
        procs.append(server)
        port = wait_for(lambda: read(port_file).strip(), "the server's port", log=server_log)

        selector_log = os.path.join(work, "selector.log")
        with open(selector_log, "w") as log:
            selector = subprocess.Popen(
                [args.selector, "--host", "127.0.0.1", "--port", port, "--name", "chSelector",
                 "--key", "chSelector.key", "--value", "ch2"],
                cwd=work, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
        procs.append(selector)
        wait_for(lambda: "connected as" in read(selector_log), "the selector", log=selector_log)

        with open(os.path.join(work, "config.cfg"), "w", encoding="utf-8") as f:
            f.write("VELM_IP 127.0.0.1\nVELM_PORT %s\n" % port)
            f.write('CH "Studio A" ch1 0 0\nCH Studio-B ch2 1 0\nCH Lobby ch3 2 0\n')

        tesvar_log = os.path.join(work, "tesvar.log")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg"),
                   XDG_STATE_HOME=os.path.join(work, "state"))
        command = [args.tesvar, "-c", "config.cfg"]
        if not args.shots or os.environ.get("TESVAR_ENGLISH"):
            command.append("-e")
        with open(tesvar_log, "w") as log:
            tesvar = subprocess.Popen(command, cwd=work, env=env, stdout=log,
                                      stderr=subprocess.STDOUT)
        procs.append(tesvar)

        app = wait_for(lambda: app_of(tesvar.pid), "tesvar on the accessibility bus",
                       log=tesvar_log)
        frame = wait_for(lambda: frame_of(app), "the window", log=tesvar_log)
        wait_for(lambda: has(frame, pyatspi.STATE_SHOWING), "the window to map", log=tesvar_log)
        # Connected: the title is the bare name, whatever the language.
        wait_for(lambda: frame.name and "\u2014" not in frame.name, "the connected title",
                 log=tesvar_log)

        if args.shots:
            # The selector's value checked, whatever the buttons are called in the language.
            wait_for(lambda: any(n.getRole() == pyatspi.ROLE_RADIO_BUTTON
                                 and has(n, pyatspi.STATE_CHECKED) for n in walk(frame)),
                     "a channel checked from the selector", log=tesvar_log)
            time.sleep(1.0)
            full = screenshot(work, "full")
            out = os.path.join(args.shots, args.name + ".png")
            crop = cut_to_window(full, out)
            print("wayland_e2e: wrote %s (%s)" % (out, crop))
        else:
            print("wayland_e2e: mapped, title %r" % frame.name)
            two = find(frame, pyatspi.ROLE_RADIO_BUTTON, "Studio-B, channel ch2")
            if not two:
                fail("no radio button for ch2")
            wait_for(lambda: has(two, pyatspi.STATE_CHECKED), "ch2 checked from the selector",
                     log=tesvar_log)
            selector.stdin.write(b"ch3\n")
            selector.stdin.flush()
            lobby = find(frame, pyatspi.ROLE_RADIO_BUTTON, "Lobby, channel ch3")
            wait_for(lambda: has(lobby, pyatspi.STATE_CHECKED), "ch3 followed", log=tesvar_log)
            print("wayland_e2e: followed the selector to ch3")
            studio = find(frame, pyatspi.ROLE_RADIO_BUTTON, "Studio A, channel ch1")
            click(studio)
            wait_for(lambda: has(studio, pyatspi.STATE_CHECKED), "ch1 checked on the click",
                     log=tesvar_log)
            wait_for(lambda: "value: ch1" in read(selector_log), "the selector to take ch1",
                     log=selector_log)
            print("wayland_e2e: a click through the accessibility bus set the selector to ch1")
            server.send_signal(signal.SIGTERM)
            server.wait(10)
            wait_for(lambda: frame.name == "Tesvar \u2014 Disconnected",
                     "the title to say Disconnected (it is %r)" % frame.name, log=tesvar_log)
            print("wayland_e2e: title %r" % frame.name)

        tesvar.send_signal(signal.SIGTERM)
        try:
            rc = tesvar.wait(15)
        except subprocess.TimeoutExpired:
            fail("tesvar did not end on SIGTERM", tesvar_log)
        if rc != 0:
            fail("tesvar ended with %d on SIGTERM" % rc, tesvar_log)
        settings = read(os.path.join(work, "xdg", "tesvar", "window.conf"))
        if "geometry" not in settings:
            fail("window.conf not written: %r" % settings, tesvar_log)
        print("wayland_e2e: SIGTERM closed the window with status 0, its settings saved")
        if "Closing on SIGTERM" not in read(tesvar_log):
            fail("no closing line", tesvar_log)
    finally:
        stop_all()
    print("wayland_e2e: 1 passed, 0 failed")


main()
