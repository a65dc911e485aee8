#pragma once
// The inbox row of a coaching notice: who did what on which call, the quoted feedback, the score
// or the answered state, how long ago and whether it is unread; the notice's main action and the
// inbox's row actions (mark read, snooze, copy link, open in browser) as buttons and in a context
// menu. The host decides every input and performs every action; the row keeps no state.
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "insights/CoachingNotice.h"

class QLabel;
class QMenu;

namespace pemmo {

class AccentButton;
class IconButton;

class CoachingNoticeRow final : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    struct Actions {
        Action open; // required
        Action markRead;
        Action snooze;
        Action copyLink;
        Action openInBrowser;
    };

    CoachingNoticeRow(CoachingNotice notice, bool unread, std::optional<QDateTime> createdAt, bool answered, Actions actions,
                      QWidget* parent = nullptr);

    // "Now" for the relative time (the system clock unless set; the gallery fixes it).
    void setNow(std::function<QDateTime()> now);

    // The context menu's items, in order (a separator as an empty action); the caller owns it.
    QMenu* makeContextMenu(QWidget* parent = nullptr) const;
    // The header's accessibility label: title, detail, score, "Answered", relative time.
    QString headerLabel() const;
    QString relativeTime() const;

    AccentButton* mainButton() const { return main_; }
    IconButton* markReadButton() const { return markReadButton_; }
    IconButton* snoozeButton() const { return snoozeButton_; }
    QWidget* header() const { return header_; }
    // The quote block, or null when the notice has no quote.
    QLabel* quoteLabel() const { return quote_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();

    CoachingNotice notice_;
    bool unread_;
    std::optional<QDateTime> createdAt_;
    bool answered_;
    Actions actions_;
    std::function<QDateTime()> now_;

    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* quote_ = nullptr;
    AccentButton* main_ = nullptr;
    IconButton* markReadButton_ = nullptr;
    IconButton* snoozeButton_ = nullptr;
};

} // namespace pemmo
