#pragma once
// One recently visited page in the workspace sidebar: its symbol in a tile, its title and, below,
// its section and how long ago it was visited (told against the `now` the sidebar hands in and
// renews every minute, never against the clock). While hovered a remove button fades in at the
// trailing edge. The context menu adds removing this page and clearing them all; Delete on the
// focused row removes it too, for people who do not use a pointer.
#include <QAbstractButton>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "ui/Theme.h"
#include "workspace/WorkspaceNavigation.h"

class QMenu;

namespace pemmo {

class AnimatedValue;

class RecentRow final : public QAbstractButton {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onOpen;
        std::function<void()> onNewWindow;
        std::function<void()> onRemove;
        std::function<void()> onClearAll;
    };

    RecentRow(WorkspaceNavigation::Recent recent, QDateTime now, bool selected, const ThemePalette& palette,
              std::optional<QUrl> link, Actions actions, QWidget* parent = nullptr);
    ~RecentRow() override;

    // "Just now" under a minute (and for a visit in the future), whole minutes, hours or days
    // rounded down ("5m", "3h", "2d") under a week, else the short month and day.
    static QString relativeTime(const QDateTime& visit, const QDateTime& now);
    // The title, else the localized record kind, else the localized section.
    static QString displayTitle(const WorkspaceNavigation::Recent& recent);
    // The relative time alone when the title is the section, else "Section · 5m".
    static QString subtitle(const WorkspaceNavigation::Recent& recent, const QDateTime& now);
    static QString toolTipFor(const WorkspaceNavigation::Recent& recent);

    void update(WorkspaceNavigation::Recent recent, bool selected, const ThemePalette& palette, std::optional<QUrl> link);
    using QAbstractButton::update;
    void setNow(const QDateTime& now);
    // Fades the row in from the leading edge (a fade alone under Reduce Motion).
    void appear();
    // Fades the row out (at once under Reduce Motion), then runs `done`.
    void leave(std::function<void()> done);

    const WorkspaceNavigation::Recent& recent() const { return recent_; }
    const QDateTime& now() const { return now_; }
    bool isSelected() const { return selected_; }
    bool hovering() const { return hovering_; }
    QAbstractButton* removeButton() const { return remove_; }
    qreal highlightOpacity() const;

    QMenu* buildContextMenu(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHovering(bool hovering);
    void refreshTexts();
    bool reduceMotion() const;
    qreal verticalPadding() const;

    WorkspaceNavigation::Recent recent_;
    QDateTime now_;
    bool selected_;
    ThemePalette palette_;
    std::optional<QUrl> link_;
    Actions actions_;
    bool hovering_ = false;
    AnimatedValue* hover_;   // the hover highlight, 0…1
    AnimatedValue* reveal_;  // the remove button's opacity
    AnimatedValue* entry_;   // the row's entry, 0…1
    QAbstractButton* remove_;
};

} // namespace pemmo
