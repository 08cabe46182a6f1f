#!/usr/bin/python3
# The access code as a screen reader meets it, over AT-SPI: the program runs on the session bus this
# script is started on, with Qt's bridge on; an event listener hears everything the program tells
# assistive technology from its start. While the list is locked, no name, description or text of any
# object, and nothing any event carries, holds a value of the list; after the code has been typed and
# 验证 pressed through AT-SPI's own actions, the tree holds every one.
#   atspi-gate.py PROGRAM SECRET...
# Exit code 0 when all of that holds, 1 otherwise, with what went wrong on standard error.
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

program, secrets = sys.argv[1], sys.argv[2:]
TITLE = "查询自助终端信息"
heard = []  # texts that events carried or named


def pump(seconds):
    until = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < until:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def texts_of(node):
    texts = []
    for read in (lambda: node.get_name(), lambda: node.get_description()):
        try:
            texts.append(read() or "")
        except GLib.Error:
            pass
    try:
        if node.get_text_iface() is not None:
            texts.append(Atspi.Text.get_text(node, 0, -1) or "")
    except GLib.Error:
        pass
    return texts


def on_event(event):
    heard.append(str(event.any_data) if event.any_data is not None else "")
    if event.source is not None:
        heard.extend(texts_of(event.source))


def walk(node):
    nodes = [node]
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            nodes.extend(walk(child))
    return nodes


def find(nodes, role, name=None):
    for node in nodes:
        if node.get_role_name() == role and (name is None or node.get_name() == name):
            return node
    return None


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
listener = Atspi.EventListener.new(on_event)
for kind in ("object:", "window:", "focus:"):
    listener.register(kind)
pump(1)
environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
run = subprocess.Popen([program], env=environment)
try:
    window = None
    for _ in range(300):
        pump(0.1)
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            if app is not None and app.get_name() == os.path.basename(program):
                window = find(walk(app), "frame", TITLE)
        if window is not None:
            break
    if window is None:
        fail("the viewer did not reach AT-SPI")
    pump(1)

    locked = [text for node in walk(window) for text in texts_of(node)]
    for secret in secrets:
        if any(secret in text for text in locked):
            fail(f"{secret} is in the accessibility tree while the list is locked")
        if any(secret in text for text in heard):
            fail(f"{secret} was in an event while the list was locked")
    if find(walk(window), "table") is not None:
        fail("the locked list's table is in the accessibility tree")

    nodes = walk(window)
    box = find(nodes, "password text", "密码")
    button = find(nodes, "push button", "验证")
    if box is None or button is None:
        fail("no password box named 密码 or no button named 验证")
    Atspi.EditableText.set_text_contents(box, "qz")
    Atspi.Action.do_action(button, 0)
    pump(1.5)
    unlocked = [text for node in walk(window) for text in texts_of(node)]
    missing = [secret for secret in secrets if not any(secret in text for text in unlocked)]
    if missing:
        fail(f"not in the unlocked list: {missing}")
finally:
    run.terminate()
    run.wait()
    launcher.terminate()
print("the list reached AT-SPI only after the access code")
