#pragma once
// Menu items that name a key a window's own shortcut already answers.
//
// Qt runs neither of two live shortcuts for one key in a window ("Ambiguous shortcut overload"),
// and an action's shortcut is live as soon as its menu has been built. So an item whose key
// belongs to a shortcut elsewhere in the window shows the key in the menu's key column and owns
// no shortcut: the window's shortcut stays the key's one owner, and the item's click still runs.
class QAction;
class QKeySequence;

namespace pemmo {

void showKeyOwnedElsewhere(QAction* action, const QKeySequence& key);

} // namespace pemmo
