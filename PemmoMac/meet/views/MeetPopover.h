#pragma once
// The Meet views' pop-ups: one top-level Qt::Popup holding a content widget, placed under (or
// above) the control it belongs to and kept on the screen. Clicking outside, Escape or closing it
// hides it; the owner hears of that once, on the next turn of the event loop, so it can clear its
// flag without being re-entered from inside the hide. Main thread.
#include <QSize>
#include <functional>

class QWidget;

namespace pemmo::meetui {

enum class PopoverEdge { below, above };

// Opens a pop-up owned by `owner` holding `content` (taken over) at `size`, centred on `anchor`'s
// edge. `onHidden` runs once after it hides, unless closePopover() closed it first; it never runs
// once `owner` is gone.
QWidget* openPopover(QWidget* owner, QWidget* anchor, QWidget* content, QSize size, PopoverEdge edge,
                     std::function<void()> onHidden);
// Hides and deletes a pop-up opened above, without running its onHidden. Null does nothing.
void closePopover(QWidget* popup);

} // namespace pemmo::meetui
