#pragma once
// Word-wrapped labels in stacks that size them from their hints: such a label keeps at least the
// height its lines take at the width it was given, so a stack never cuts a line. Main thread.
#include <QWidget>

class QLabel;

namespace pemmo {

// The height `label`'s lines take at `width`. QLabel never answers a height for a width below its
// own minimum height, so the minimum an earlier, narrower width set would otherwise hold for good:
// the label measured there would never shrink back when it is given more room.
int wrappedHeightForWidth(QLabel& label, int width);

// Sets `label`'s minimum height to what its lines take at its width (at most `cap`); true when it
// changed. Nothing for a label that does not wrap or has no width yet.
bool fitWrappedHeight(QLabel& label, int cap = QWIDGETSIZE_MAX);

} // namespace pemmo
