#include "ui/WrappedLabel.h"

#include <QLabel>
#include <algorithm>

namespace pemmo {

int wrappedHeightForWidth(QLabel& label, int width) {
    const int minimum = label.minimumHeight();
    if (minimum == 0) return label.heightForWidth(width);
    label.setMinimumHeight(0);
    const int height = label.heightForWidth(width);
    label.setMinimumHeight(minimum);
    return height;
}

bool fitWrappedHeight(QLabel& label, int cap) {
    if (!label.wordWrap() || label.width() <= 0) return false;
    const int needed = std::min(wrappedHeightForWidth(label, label.width()), cap);
    if (needed <= 0 || needed == label.minimumHeight()) return false;
    label.setMinimumHeight(needed);
    return true;
}

} // namespace pemmo
