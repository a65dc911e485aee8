# Walks the accessible tree of one application over the accessibility bus, as a screen reader
# reads it, and prints one JSON line per object a person could not identify or use: a focusable
# control that is shown and has no name or no role, a shown window without a name, a part of a
# window that reads as a window, and a button, switch, tab or row that offers no action to do what
# a click does. The application is found by its process id (argv[1]); argv[2] names the window to
# walk ("" walks them all). Ends with a line {"done": N}, N the number of objects read.
# With "--act ROLE NAME ACTION" after them it walks nothing: it runs the action named ACTION of
# the first shown object of that role ("": any) and name that has it, as switch access and voice
# control do,
# and prints {"found": …, "acted": …} (an empty ACTION only looks for the object).
import json
import sys

import pyatspi

# Roles by kind, not by the name the bindings give them: names change between releases (at-spi2
# 2.5x calls a push button "button"). A role named on the command line is read as Debian 12 names
# it ("push button").
UNNAMED_ROLES = {pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID, pyatspi.ROLE_FILLER, pyatspi.ROLE_REDUNDANT_OBJECT}
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG}
# What a click does on these, a reader's action must do too.
PRESSABLE_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
                   pyatspi.ROLE_PAGE_TAB}
ACTIONS = {'press', 'toggle', 'click', 'activate', 'select', 'showmenu'}


def role_named(name):
    return getattr(pyatspi, 'ROLE_' + name.upper().replace(' ', '_'))


def children(obj):
    try:
        count = obj.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield child


def action_names(obj):
    try:
        action = obj.queryAction()
    except Exception:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def describe(obj):
    try:
        return '%s "%s"' % (obj.getRoleName(), obj.name)
    except Exception:
        return '?'


def walk(obj, path, seen, depth):
    if depth > 60:
        return
    try:
        role = obj.getRole()
        role_name = obj.getRoleName()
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
            print(json.dumps({'role': role_name, 'name': name, 'path': ' > '.join(here)}), flush=True)
    # A window is announced by its role and its name as a person moves to it.
    if depth == 0 and showing and (role not in WINDOW_ROLES or not name.strip()):
        print(json.dumps({'role': role_name, 'name': name, 'path': ' > '.join(here)}), flush=True)
    # A part of a window read as a window of its own confuses the reader's window list.
    if depth > 0 and showing and role in WINDOW_ROLES:
        print(json.dumps({'role': role_name, 'name': name, 'path': ' > '.join(here) + ' (a part read as a window or frame)'}), flush=True)
    if showing and role in PRESSABLE_ROLES and states.contains(pyatspi.STATE_ENABLED):
        names = action_names(obj)
        if not any(n.lower() in ACTIONS for n in names):
            print(json.dumps({'role': role_name, 'name': name, 'path': ' > '.join(here) + ' (actions: %s)' % ', '.join(names)}), flush=True)
    for child in children(obj):
        walk(child, here, seen, depth + 1)


def find(obj, role, name, depth, action_name=''):
    if depth > 60:
        return None
    try:
        if (role is None or obj.getRole() == role) and obj.name == name and obj.getState().contains(pyatspi.STATE_SHOWING) \
                and (not action_name or action_name in action_names(obj)):
            return obj
    except Exception:
        return None
    for child in children(obj):
        found = find(child, role, name, depth + 1, action_name)
        if found is not None:
            return found
    return None


def act(app, role, name, action_name):
    target = find(app, role, name, 0, action_name) or find(app, role, name, 0)
    if target is None:
        return {'found': False, 'acted': False}
    if not action_name:
        return {'found': True, 'acted': False}
    action = target.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == action_name:
            return {'found': True, 'acted': bool(action.doAction(i))}
    return {'found': True, 'acted': False, 'actions': [action.getName(i) for i in range(action.nActions)]}


def main():
    pid = int(sys.argv[1])
    only = sys.argv[2] if len(sys.argv) > 2 else ''
    if len(sys.argv) > 3 and sys.argv[3] == '--act':
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    role = role_named(sys.argv[4]) if sys.argv[4] else None
                    print(json.dumps(act(app, role, sys.argv[5], sys.argv[6])), flush=True)
                    return
            except Exception as error:
                print(json.dumps({'error': str(error)}), flush=True)
                return
        print(json.dumps({'found': False, 'acted': False}), flush=True)
        return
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
