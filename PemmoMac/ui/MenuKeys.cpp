#include "ui/MenuKeys.h"

#include <QAction>
#include <QKeySequence>

namespace pemmo {

void showKeyOwnedElsewhere(QAction* action, const QKeySequence& key) {
    if (!action) return;
    action->setShortcut(QKeySequence());
    // A menu draws what follows a tab in its key column; the accessible name reads it with the item.
    QString text = action->text();
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) text.truncate(tab);
    action->setText(text + u'\t' + key.toString(QKeySequence::NativeText));
}

} // namespace pemmo
