#pragma once
// Small building blocks the Pulse views share: styled labels, rounded plates, text buttons, count
// formats in the interface language, and the rebuild helpers that keep an input (and its focus)
// alive while the rows around it are rebuilt. Private to the Pulse views; main thread.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QLayout;
class QVBoxLayout;

namespace pemmo::pulseview {

using inktext::Ink;

// The localized text of an English key.
QString l10n(const QString& key);
// A format of one count ("%lld new"), the number written in the interface language's locale.
QString trCount(const QString& key, qint64 count);
// A format of texts ("Send to %@…").
QString trText(const QString& key, const QStringList& texts);
QString number(qint64 count);

// A plain-text label in the reading face; `wrap` lets it take the lines it needs.
QLabel* text(const QString& text, qreal size, FontWeight weight, Ink ink = Ink::primary, bool wrap = false);
// A symbol followed by a text, as one row.
QWidget* symbolText(const QString& symbol, const QString& text, qreal size, FontWeight weight, Ink ink,
                    bool wrap = false);

// The workspace palette's primary colour at `opacity`.
QColor primary(qreal opacity = 1);
// The desktop's primary colour (ink) at `opacity`, for this widget's appearance.
QColor ink(const QWidget* widget, qreal opacity);

// A plain-styled button whose label is `label` (the whole label clickable).
PemmoButton* plainButton(QWidget* label, std::function<void()> action, const QString& name = {});
// A plain text button, `size` and `weight` in the reading face.
PemmoButton* linkButton(const QString& title, qreal size, FontWeight weight, Ink ink, std::function<void()> action,
                        const QString& name = {});
// A compact soft button; `minHeight` overrides the style's own.
PemmoButton* softButton(const QString& title, std::function<void()> action, std::optional<qreal> minHeight = std::nullopt,
                        const QString& name = {});

// A box whose background is drawn by `paint` (a rounded plate, an outline); its layout is the
// caller's.
class Plate final : public QWidget {
public:
    // `fill` and `stroke` are read at each paint (they follow the palette and the appearance).
    Plate(qreal radius, std::function<QColor(const QWidget*)> fill, std::function<QColor(const QWidget*)> stroke = {},
          QWidget* parent = nullptr);
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    std::function<QColor(const QWidget*)> fill_;
    std::function<QColor(const QWidget*)> stroke_;
    qreal opacity_ = 1;
};

QVBoxLayout* column(QWidget* owner, int spacing, int margin = 0);
QHBoxLayout* row(int spacing);
QWidget* rowWidget(std::initializer_list<QWidget*> widgets, int spacing, bool stretchAtEnd = false);

// Removes every item of `layout`, deleting its widgets except those in `keep` (which are taken
// out and hidden, to be placed again). A kept widget that had the focus gets it back on restore(),
// and the scroll area the view sits in keeps its place: a focused widget that goes hands the
// focus on, and the scroll area would otherwise follow it (to the top, to the end).
class Rebuild {
public:
    Rebuild(QLayout* layout, const QList<QWidget*>& keep);
    // Gives the focus back to the kept widget that had it and the scroll area its place.
    void restore();

private:
    QWidget* focused_ = nullptr;
    QString focusedName_; // of a focused widget the rebuild replaces
    QPointer<QWidget> view_;
    QPointer<QScrollArea> scroll_;
    int scrolled_ = 0;
};
void clearLayout(QLayout* layout, const QList<QWidget*>& keep = {});

// A section heading: upper case, letter-spaced, secondary.
QLabel* capsHeading(const QString& text, qreal size = 10);
// A label drawn struck through (a text a revision replaces).
void strikeOut(QLabel* label);
// The labels' fonts and inks for the current appearance, keeping headings' tracking and struck
// texts' strike.
void restyle(QWidget* root);

// Whether this show of `widget` is only a rebuild placing it again (asked once per show).
bool movedByRebuild(QWidget* widget);

// Whether `text` with white space and line breaks trimmed is empty.
bool isBlank(const QString& text);

} // namespace pemmo::pulseview
