#!/usr/bin/python3
# Answers the desktop's own "Screen Share" dialog (xdg-desktop-portal-gnome) over the
# accessibility bus, as a person would: "share" picks the first screen in its list and presses
# Share, "cancel" presses Cancel.
#   share-dialog.py share|cancel [SECONDS]
# Waits for the dialog for at most SECONDS (60 unless given); exits 0 once the button was pressed,
# 1 when no dialog came. Prints what it did.
import sys
import time

import pyatspi


def find(node, wanted, depth=0):
    if node is None or depth > 16:
        return None
    try:
        if wanted(node):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), wanted, depth + 1)
            if hit is not None:
                return hit
    except Exception:  # a node that went away while it was read
        return None
    return None


def dialog():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        hit = find(desktop.getChildAtIndex(i), lambda n: n.getRole() == pyatspi.ROLE_FRAME and n.name == 'Screen Share')
        if hit is not None:
            return hit
    return None


def button(frame, label):
    # GTK names a button by its mnemonic and its label ("_Share Share"). Roles by kind: their names
    # change (at-spi2 2.5x calls a push button "button").
    return find(frame, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.split()[-1:] == [label])


def press(node):
    action = node.queryAction()
    action.doAction(0)


def main():
    choice = sys.argv[1] if len(sys.argv) > 1 else 'share'
    deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 60)
    while time.monotonic() < deadline:
        frame = dialog()
        if frame is not None:
            if choice == 'cancel':
                cancel = button(frame, 'Cancel')
                if cancel is not None:
                    press(cancel)
                    print('pressed Cancel', flush=True)
                    return 0
            else:
                item = find(frame, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM)
                share = button(frame, 'Share')
                if item is not None and share is not None:
                    # Share is insensitive until a screen is picked.
                    item.parent.querySelection().selectChild(0)
                    actions = item.queryAction()
                    for k in range(actions.nActions):
                        if actions.getName(k) in ('activate', 'select', 'click'):
                            actions.doAction(k)
                            break
                    while time.monotonic() < deadline and not share.getState().contains(pyatspi.STATE_SENSITIVE):
                        time.sleep(0.05)
                    press(share)
                    print('picked %r and pressed Share' % item.name, flush=True)
                    return 0
        time.sleep(0.1)
    print('no Screen Share dialog came', flush=True)
    return 1


sys.exit(main())
