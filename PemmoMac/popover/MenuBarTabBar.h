#pragma once
// The popover's tab strip: one button per tab id (Oru, Today, Tasks, Inbox; no Oru in a student
// workspace) on a faint capsule, each with its icon, title, badge (the live dot on Today while a
// capture is live, the count of decisions on Oru and of unread notifications on Inbox) and the
// tooltip naming its Ctrl+digit shortcut. A white capsule (a tinted dark one in the dark) sits
// behind the selected tab and slides to a new selection on the panel spring (it jumps with Reduce
// Motion). The selection is the workspace companion's tab; a click runs `select` with the id.
//
// Main thread only; the context outlives the bar.
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <tuple>

#include "ui/DeferredRefresh.h"
#include "ui/PaintCache.h"

namespace pemmo {

struct MenuBarContext;
class AnimatedValue;
class PemmoButton;
class PopoverLabel;

class MenuBarTabBar final : public QWidget {
    Q_OBJECT

public:
    MenuBarTabBar(MenuBarContext& context, std::function<void(const QString& id)> select, QWidget* parent = nullptr);

    // Re-reads the services: the tabs, the selection and the badges.
    void refresh();

    // The buttons in order, each named after its tab id.
    QList<PemmoButton*> buttons() const { return buttons_; }
    PemmoButton* button(const QString& id) const;
    QStringList ids() const { return ids_; }
    // The badge text beside a tab's icon ("" without a count badge; "•" for the live dot).
    QString badgeText(const QString& id) const;
    // Where the highlight is drawn now, and where it is heading.
    QRectF highlightRect() const;
    QRectF highlightTarget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A hidden bar keeps no picture of its selection (drawn again on the next show).
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void moveHighlight(bool animated);

    MenuBarContext& context_;
    std::function<void(const QString&)> select_;
    QStringList ids_;
    QList<PemmoButton*> buttons_;
    QList<PopoverLabel*> titles_;
    QList<QWidget*> badges_;
    QString selected_;
    AnimatedValue* left_;
    AnimatedValue* right_;
    DeferredRefresh deferred_{this, [this] { refresh(); }};
    // The track, the highlight and its shadow: the popover's background wash, under the bar,
    // repaints it several times a second while nothing of it changes.
    PaintCache<std::tuple<QRgb, QRgb, QRectF>> picture_;
};

} // namespace pemmo
