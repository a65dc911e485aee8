#pragma once
// The meeting tools in the call header's status row: the grid/speaker control and the insights,
// chat and whiteboard toggles in the wide layout, one "Meeting tools" menu in the compact one.
// Every tool only sends a command; the look follows the stage's next report. The toggles read the
// state at the press, so a second press before the stage answers asks for the same value again.
// Main thread.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "meet/MeetState.h"

#include <QMenu>

namespace pemmo {

class PemmoButton;

class MeetCallTools final : public QWidget {
    Q_OBJECT

public:
    using Send = std::function<void(const QString& action, const QVariantMap& args)>;

    // `state` gives the stage's state at the moment of a press.
    MeetCallTools(Send send, std::function<const MeetState&()> state, QWidget* parent = nullptr);

    void apply(const MeetState& state, bool compact);
    bool compact() const { return compact_; }

    // Fills `menu` with the compact menu's items.
    static void fillMenu(QMenu& menu, const MeetState& state, const Send& send);
    QMenu* makeMenu(QWidget* parent = nullptr) const;

    PemmoButton* gridSegment() const { return grid_; }
    PemmoButton* speakerSegment() const { return speaker_; }
    PemmoButton* insightsToggle() const { return insights_; }
    PemmoButton* chatToggle() const { return chat_; }
    PemmoButton* whiteboardToggle() const { return whiteboard_; }
    PemmoButton* menuButton() const { return menuButton_; }
    QMenu* openMenu() const { return open_; }

private:
    void toggle(const QString& action, bool MeetState::*field);

    Send send_;
    std::function<const MeetState&()> state_;
    bool compact_ = false;
    QWidget* wide_;
    PemmoButton* grid_;
    PemmoButton* speaker_;
    PemmoButton* insights_;
    PemmoButton* chat_;
    PemmoButton* whiteboard_;
    PemmoButton* menuButton_;
    QPointer<QMenu> open_;
};

} // namespace pemmo
