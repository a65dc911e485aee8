#pragma once
// The small text rows the open panel's status views share: a label led by a symbol (the warning
// lines, the error line, the strip's goals and bookmarks, the levels' captions) and the plain
// wrapping line. Their owners set texts, sizes and colours on every sync; each setter touches the
// widget only when the value moved, so a sync that changes nothing repaints nothing.
#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/Tokens.h"

class QLabel;

namespace pemmo {

class SymbolIcon;

class HUDSymbolLine final : public QWidget {
    Q_OBJECT

public:
    explicit HUDSymbolLine(const QString& symbol, QWidget* parent = nullptr);

    QString text() const;
    const QString& symbol() const { return symbol_; }
    QLabel* label() const { return label_; }
    void setText(const QString& text);
    // An empty symbol shows the text alone.
    void setSymbol(const QString& symbol);
    // The text's point size and weight; the symbol follows the size.
    void setTextSize(int points, FontWeight weight = FontWeight::Regular);
    void setColors(const QColor& symbol, const QColor& text);
    void setWrapping(bool wraps);

private:
    void rebuildIcon();

    QString symbol_;
    int points_ = 13;
    QColor symbolColor_;
    SymbolIcon* icon_ = nullptr;
    QLabel* label_ = nullptr;
};

namespace HUDRows {

// A wrapping plain-text label (text from outside is never read as rich text).
QLabel* plainLabel(const char* objectName, QWidget* parent = nullptr);
void setText(QLabel* label, const QString& text);
// The label's colour, written only when it differs.
void setInk(QWidget* widget, const QColor& color);
// The reading font at `points`, written only when it differs.
void setReadingFont(QWidget* widget, int points, FontWeight weight);
// Shows or hides without touching a widget already in that state.
void setShown(QWidget* widget, bool shown);

} // namespace HUDRows

} // namespace pemmo
