#pragma once
// Tooltips built from text that comes from outside (the service, a page, a calendar, a person's
// name). Qt shows a tooltip as rich text whenever the text looks like markup, so a page title
// holding "<h1>" or "<img>" would show as a heading, a picture or a link the size of the screen.
// Every such tooltip is set through setPlainToolTip: the widget keeps the text as its toolTip()
// (what accessibility and tests read), and when the tooltip is due it is shown as the plain text
// it is (escaped, line breaks kept, long lines wrapped). A later setToolTip on the same widget is
// shown plainly too. Texts of our own may go through it as well: they read the same.
//
// Main thread only.
#include <QString>

class QAction;
class QWidget;

namespace pemmo {

// Sets `text` as the widget's tooltip, shown as plain text from now on (empty: none).
void setPlainToolTip(QWidget* widget, const QString& text);
// The same for an action in a menu: the menus it is in show its tooltip as plain text.
void setPlainToolTip(QAction* action, const QString& text);

// `text` in the form a tooltip shows as plain text (escaped rich text); empty for empty text.
QString plainToolTipText(const QString& text);

} // namespace pemmo
