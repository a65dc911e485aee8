#!/usr/bin/python3
# Answers the desktop's own screen-share dialog (xdg-desktop-portal-gnome) over the
# accessibility bus, as a person would: "share" picks the first screen in its list and presses
# Share, "cancel" presses Cancel.
#   share-dialog.py share|cancel [SECONDS]
# Waits for the dialog for at most SECONDS (60 unless given); exits 0 once the button was pressed,
# 1 when no dialog came. Prints what it did.
import sys
import time

import pyatspi


# The dialog's title: "Screen Share" (GNOME 43, Debian 12), "Share Screen" (GNOME 48, Debian 13).
TITLES = ('Screen Share', 'Share Screen')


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


def dump(node, depth=0):
    if node is None or depth > 16:
        return
    try:
        print('  %s%s %r' % ('  ' * depth, node.getRoleName(), node.name), flush=True)
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1)
    except Exception:  # a node that went away while it was read
        return


def dialog():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        hit = find(desktop.getChildAtIndex(i), lambda n: n.getRole() == pyatspi.ROLE_FRAME and n.name in TITLES)
        if hit is not None:
            return hit
    return None


def button(frame, label):
    # GTK names a button by its mnemonic and its label ("_Share Share"). Roles by kind: their names
    # change (at-spi2 2.5x calls a push button "button").
    return find(frame, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.split()[-1:] == [label])


def act(node, names):
    # The first of the node's actions named in `names`, else its first one; the names it has.
    actions = node.queryAction()
    have = [actions.getName(k) for k in range(actions.nActions)]
    for k, name in enumerate(have):
        if name in names:
            actions.doAction(k)
            return have
    if have:
        actions.doAction(0)
    return have


def screen(frame):
    # The first screen, and whether it is a list's row: GNOME 43 lists the screens, GNOME 48 shows
    # each as a toggle button on its Display tab (chosen first).
    item = find(frame, lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM)
    if item is not None:
        return item, True
    tab = find(frame, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and n.name == 'Display')
    display = find(frame, lambda n: n.name == '_Display')
    if tab is None or display is None:
        return None, False
    act(tab, ('activate', 'select', 'click', 'press'))
    return find(display, lambda n: n.getRole() == pyatspi.ROLE_TOGGLE_BUTTON), False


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
                item, listed = screen(frame)
                share = button(frame, 'Share')
                if item is not None and share is not None:
                    # Share is insensitive until a screen is picked.
                    if listed:
                        item.parent.querySelection().selectChild(0)
                    picked = act(item, ('activate', 'select', 'click', 'toggle', 'press'))
                    while time.monotonic() < deadline and not share.getState().contains(pyatspi.STATE_SENSITIVE):
                        time.sleep(0.05)
                    sensitive = share.getState().contains(pyatspi.STATE_SENSITIVE)
                    press(share)
                    print('picked %r (actions %s) and pressed Share%s' % (item.name, ', '.join(picked), '' if sensitive else ', never sensitive'),
                          flush=True)
                    return 0
        time.sleep(0.1)
    frame = dialog()
    if frame is not None:
        print('the dialog held no screen to pick and Share; it reads:', flush=True)
        dump(frame)
        return 1
    print('no Screen Share dialog came; the windows read were:', flush=True)
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            for j in range(app.childCount):
                window = app.getChildAtIndex(j)
                print('  %s: %s %r' % (app.name, window.getRoleName(), window.name), flush=True)
        except Exception:  # a node that went away while it was read
            continue
    return 1


sys.exit(main())
