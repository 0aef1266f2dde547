#!/usr/bin/env python3
"""Walks the program's accessibility tree over AT-SPI as a screen reader or a
voice-control tool does: closes the welcome and opens each page of the main
window through the Press action of its controls, turns the local API's
switch on by Toggle and off by Press and checks that the setting follows,
checks on each page that every control that shows has a name and an action
and that nothing of the page left behind still shows, and presses each
button that shows.

Prints one line per check that failed ("FAIL ...") and per page walked
("PAGE ..."); exits 0 when nothing failed, 1 otherwise, 2 when the program
never appeared on the accessibility bus.
"""
import sys
import time

import pyatspi

DEADLINE_SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_LINK,
}
PAGES = ["Home", "Vocabulary", "Shortcuts", "AI", "Settings"]
# Pressed on every page but these: what leaves the window (downloads from the
# model server, the update check, mail, the file manager, file panels), what
# starts a recording, and what quits.
NOT_PRESSED_PREFIXES = (
    "Download", "Check for Updates", "Quit", "Start Recording", "Start Meeting Recording", "Import", "Export",
    "Send", "Show in File Manager", "Open", "Change", "Restart", "Install", "Start transcribing",
)
failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message, flush=True)


def states(node):
    try:
        return node.getState()
    except Exception:
        return None


def has_state(node, wanted):
    state = states(node)
    return state is not None and state.contains(wanted)


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING)


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def walk(node, depth=0):
    """Every node below `node` that is still there when it is reached: a view
    may take nodes away while it is walked."""
    if node is None or depth > 80:
        return
    try:
        node.getRole()
    except Exception:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def quietly(read, default=None):
    try:
        return read()
    except Exception:
        return default


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    return name in names and action.doAction(names.index(name))


def press(node):
    names = action_names(node)
    for wanted in ("Press", "Toggle"):
        if wanted in names:
            return do_action(node, wanted)
    return False


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == "Murmurscribe":
            return app
    return None


def main_window(app):
    for frame in children(app):
        if frame is not None and frame.getRole() == pyatspi.ROLE_FRAME and showing(frame) and any(
                child.getRole() == pyatspi.ROLE_MENU_BAR for child in children(frame) if child is not None):
            return frame
    return None


def wait_for(condition):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while True:
        found = condition()
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.05)


def shown_named(window, name, roles=None):
    for node in walk(window):
        if quietly(lambda: node.name == name and showing(node) and (roles is None or node.getRole() in roles)):
            return node
    return None


def top_of(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y


def scrolled_into_sight(window, name, role):
    """Shows once the page's scroll bar has moved it into sight, as a
    voice-control user scrolls a long page: one step at a time towards it,
    each step waited for until the item has moved."""
    def target():
        for node in walk(window):
            if node.name == name and node.getRole() == role:
                return node
        return None

    found = target()
    if found is None:
        return None
    frame = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    bars = [node for node in walk(window) if node.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(node)]
    bar = max(bars, key=lambda node: node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height, default=None)
    for _ in range(200):
        if showing(found):
            return found
        if bar is None:
            return None
        top = top_of(found)
        step = "Increase" if top > frame.y else "Decrease"
        action = bar.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if step not in names:
            return None
        action.doAction(names.index(step))
        if not wait_for(lambda: top_of(found) != top):
            return None
    return None


def shown_controls(window):
    return [node for node in walk(window) if quietly(lambda: node.getRole() in CONTROL_ROLES and showing(node))]


def page_problems(window, page):
    """What is wrong with the controls that show, and those controls; a
    control that went with the view while it was read is left out."""
    controls = shown_controls(window)
    problems = []
    places = {}
    for node in controls:
        try:
            problems.extend(control_problems(page, node, places))
        except Exception:
            pass
    return problems, controls


def control_problems(page, node, places):
    problems = []
    role = node.getRoleName()
    if not node.name:
        problems.append("%s: a %s without a name" % (page, role))
    if not set(action_names(node)) & {"Press", "Toggle"}:
        problems.append("%s: %s '%s' offers no Press" % (page, role, node.name))
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    place = (role, extents.x, extents.y, extents.width, extents.height)
    if extents.width > 0 and place in places and places[place] != node.name:
        problems.append("%s: '%s' and '%s' both show at %s" % (page, places[place], node.name, place[1:]))
    places[place] = node.name
    return problems


def check_page(window, page):
    """The page once it has settled after a press: a view lays itself out on
    a later turn of its event loop, so what is wrong has to stay wrong until
    the deadline to count."""
    checked = {}

    def settled():
        checked["problems"], checked["controls"] = page_problems(window, page)
        return not checked["problems"]

    wait_for(settled)
    for problem in checked["problems"]:
        fail(problem)
    print("PAGE %s: %d controls" % (page, len(checked["controls"])), flush=True)
    return checked["controls"]


def toggle_local_api(window, switch):
    """The local API's switch turned on by Toggle and off again by Press, as
    a click does: the setting follows, so the command-line tool's row shows
    its Install (once scrolled to) while it is on, and the switch shows the
    setting."""
    if not do_action(switch, "Toggle"):
        fail("the local API switch refused its Toggle")
        return
    # A hidden row has no place on the screen to scroll to.
    install = quietly(lambda: scrolled_into_sight(window, "Install", pyatspi.ROLE_PUSH_BUTTON))
    if install is None:
        fail("the local API switch's Toggle shows no Install of the command-line tool")
        return
    if not wait_for(lambda: has_state(switch, pyatspi.STATE_CHECKED)):
        fail("the local API switch shows off after its Toggle turned the setting on")
    if not do_action(switch, "Press"):
        fail("the local API switch refused its Press")
    elif not wait_for(lambda: not showing(install) and not has_state(switch, pyatspi.STATE_CHECKED)):
        fail("the local API switch's Press left the setting on")


def open_page(window, page):
    row = wait_for(lambda: shown_named(window, page, {pyatspi.ROLE_PUSH_BUTTON}))
    if row is None:
        fail("no sidebar row '%s'" % page)
        return False
    if not press(row):
        fail("the sidebar row '%s' refused its Press" % page)
        return False
    return True


def main():
    app = wait_for(application)
    window = wait_for(lambda: main_window(app)) if app else None
    if window is None:
        print("FAIL the program's window never reached the accessibility bus", flush=True)
        return 2

    # The bar: on a fresh profile, Close the welcome, then Settings, shows
    # the speech models and the local API switch.
    close = wait_for(lambda: shown_named(window, "Close the welcome", {pyatspi.ROLE_PUSH_BUTTON}))
    if close is None:
        fail("no 'Close the welcome' button")
    elif not press(close):
        fail("'Close the welcome' refused its Press")
    elif not wait_for(lambda: shown_named(window, "Close the welcome") is None
                      and shown_named(window, "Settings", {pyatspi.ROLE_PUSH_BUTTON})):
        fail("the welcome stays after its Close was pressed")
        # Every page lies behind it.
        return 1
    if open_page(window, "Settings"):
        if not wait_for(lambda: shown_named(window, "General", {pyatspi.ROLE_HEADING})):
            fail("Settings does not show")
        elif not scrolled_into_sight(window, "Speech Models", pyatspi.ROLE_HEADING):
            fail("Settings shows no Speech Models")
        if not scrolled_into_sight(window, "Virevid Small", pyatspi.ROLE_LIST_ITEM):
            fail("Settings shows no speech model card")
        local_api = scrolled_into_sight(window, "Local API (CLI & MCP)", pyatspi.ROLE_CHECK_BOX)
        if not local_api:
            fail("Settings shows no local API switch")
        else:
            toggle_local_api(window, local_api)

    # Each page: its controls, and a press of each of its buttons.
    for page in PAGES:
        if not open_page(window, page):
            continue
        # Each button by its name, looked up again after the page was
        # opened again: an earlier press may have replaced it (the search
        # button gives way to its field).
        buttons = [node.name for node in check_page(window, page) if node.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        for name in buttons:
            if name in PAGES or not name or name.startswith(NOT_PRESSED_PREFIXES):
                continue
            node = shown_named(window, name, {pyatspi.ROLE_PUSH_BUTTON})
            if node is None:
                continue
            try:
                if not press(node):
                    fail("%s: '%s' refused its Press" % (page, name))
            except Exception as error:
                fail("%s: pressing '%s' failed: %s" % (page, name, error))
            if application() is None:
                fail("%s: the program left after '%s' was pressed" % (page, name))
                return 1
            check_page(window, "%s after '%s'" % (page, name))
            open_page(window, page)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
