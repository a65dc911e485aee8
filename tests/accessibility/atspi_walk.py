# Walks the accessible tree of one application over the accessibility bus, as a screen reader
# reads it, and prints one JSON line per object a person could not identify: a focusable control
# that is shown and has no name or no role, or a shown window without a name. The application is
# found by its process id (argv[1]); argv[2] names the window to walk ("" walks them all). Ends
# with a line {"done": N}, N the number of objects read.
import json
import sys

import pyatspi

UNNAMED_ROLES = {'unknown', 'invalid', 'filler', 'redundant object'}
WINDOW_ROLES = {'frame', 'window', 'dialog'}


def describe(obj):
    try:
        return '%s "%s"' % (obj.getRoleName(), obj.name)
    except Exception:
        return '?'


def walk(obj, path, seen, depth):
    if depth > 60:
        return
    try:
        role = obj.getRoleName()
        name = obj.name or ''
        states = obj.getState()
    except Exception as error:
        print(json.dumps({'error': str(error), 'path': path}), flush=True)
        return
    seen[0] += 1
    showing = states.contains(pyatspi.STATE_SHOWING)
    if not showing and role not in WINDOW_ROLES:
        return
    here = path + [describe(obj)]
    if showing and states.contains(pyatspi.STATE_FOCUSABLE):
        if not name.strip() or role in UNNAMED_ROLES:
            print(json.dumps({'role': role, 'name': name, 'path': ' > '.join(here)}), flush=True)
    # A window is announced by its role and its name as a person moves to it.
    if depth == 0 and showing and (role not in WINDOW_ROLES or not name.strip()):
        print(json.dumps({'role': role, 'name': name, 'path': ' > '.join(here)}), flush=True)
    try:
        count = obj.childCount
    except Exception:
        count = 0
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, here, seen, depth + 1)


def main():
    pid = int(sys.argv[1])
    only = sys.argv[2] if len(sys.argv) > 2 else ''
    desktop = pyatspi.Registry.getDesktop(0)
    seen = [0]
    found = False
    for app in desktop:
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        found = True
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is None:
                continue
            if only and window.name != only:
                continue
            walk(window, [], seen, 0)
    print(json.dumps({'done': seen[0], 'found': found}), flush=True)


main()
