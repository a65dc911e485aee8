#pragma once
// One notification of the companion's inbox: an unread dot, the title, the time since it arrived
// and a two-line detail inside one large click target that opens it, with an "…" menu beside it
// (the same menu is the row's context menu). The row owns only its hover state; every action is
// a closure of the inbox, called once per user action.
#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace pemmo {

class SectionText;

class NotificationRow final : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    struct Actions {
        Action open;
        Action reply;    // absent: no "Reply"
        Action markRead; // absent: no "Mark read"
        Action snooze;   // one hour
        Action snoozeUntilTomorrow;
        Action copyLink;
        Action openInBrowser;
    };

    NotificationRow(QString title, QString detail, bool unread, std::optional<QDateTime> createdAt, Actions actions,
                    std::function<QDateTime()> now, QWidget* parent = nullptr);

    // The menu's entries in order; an empty text is the divider.
    static QStringList menuItems(bool reply, bool markRead);
    // A fresh menu with the entries (the caller owns it).
    QMenu* makeMenu(QWidget* parent = nullptr) const;
    // Title, detail (when not empty), relative time (when known), joined with ", ".
    QString accessibilityLabel() const;
    QString relativeTime() const;
    // The names of the main button's accessibility actions.
    QStringList accessibilityActions() const;

    bool isUnread() const { return unread_; }
    bool isHovered() const { return hover_; }
    QWidget* mainButton() const { return main_; }
    QToolButton* menuButton() const { return menuButton_; }
    // Null without a detail / without a time.
    SectionText* detailLabel() const { return detail_; }
    SectionText* timeLabel() const { return time_; }
    // Runs the item of the menu named `text` (tests and keyboard use); false when it is not there.
    bool trigger(const QString& text);

private:
    void setHover(bool hover);
    QString title_;
    QString detailText_;
    bool unread_;
    std::optional<QDateTime> createdAt_;
    Actions actions_;
    std::function<QDateTime()> now_;
    bool hover_ = false;
    double hoverAmount_ = 0;
    QWidget* main_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    SectionText* detail_ = nullptr;
    SectionText* time_ = nullptr;
    friend class NotificationRowMain;
};

} // namespace pemmo
