#include "panel/PanelParts.h"

#include <QLabel>

#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

QLabel* panelLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
                   bool wrap) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(readingFont(owner, size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

SymbolIcon* panelSymbol(const QString& name, qreal size, FontWeight weight, const QColor& color) {
    auto* icon = new SymbolIcon(name, size, weight);
    icon->setForeground(color);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

} // namespace pemmo
