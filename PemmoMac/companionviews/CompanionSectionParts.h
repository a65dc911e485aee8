#pragma once
// What the today brief, the inbox, the reply panel and the promises tab build with: the shared
// status line, notice and focus-end card made with the names the sections' checks look for,
// clipboard and browser hand-offs, and the labels these sections draw with.
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "glance/DayService.h"
#include "ui/DesktopLinks.h"
#include "ui/AdaptiveColor.h"
#include "ui/Tokens.h"

namespace pemmo {

class WorkspaceCompanion;

// The status line of a section: busy while one of `keys` runs, one warning line per failed key.
QWidget* makeCompanionStatus(WorkspaceCompanion& service, const QStringList& keys, QWidget* parent);
// An accent-tinted one-line notice; Undo and dismiss only when given.
QWidget* makeCompanionNotice(const QString& text, const QString& symbol, std::function<void()> undo,
                             std::function<void()> dismiss, QWidget* parent);
// The card of a focus session that ran out, with "Go again" and dismiss.
QWidget* makeFocusEndCard(const DayService::FocusSession& session, std::function<void()> again,
                          std::function<void()> dismiss, QWidget* parent);

// A label in the reading font that keeps its size and colour through appearance changes. Text is
// always plain (service texts are never read as markup).
class SectionText final : public QLabel {
    Q_OBJECT

public:
    SectionText(const QString& text, qreal size, FontWeight weight, AdaptiveColor color, QWidget* parent = nullptr);
    void setColor(AdaptiveColor color);
    // Upper-cased with letter tracking, for section headings.
    void setHeading(bool heading);

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    qreal size_;
    FontWeight weight_;
    AdaptiveColor color_;
    bool heading_ = false;
};

// A symbol followed by a text, e.g. a warning line or a titled header.
QWidget* makeSymbolLabel(const QString& symbol, const QString& text, qreal size, FontWeight weight, AdaptiveColor color,
                         QWidget* parent, bool wrap = false);

// Ink at 0.76 (0.9 under Increase Contrast): the tint of the sections' small icon buttons.
AdaptiveColor mutedInk(const QWidget* widget);

} // namespace pemmo
