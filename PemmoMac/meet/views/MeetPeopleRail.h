#pragma once
// The call screen's people rail: who waits in the waiting room (Admit, Deny, Admit all), raised
// hands first, everyone else in the stage's order, who left and who cannot join, Invite
// teammates, and for the host Mute everyone. Each row offers Pin or Unpin, Ask to mute (not for
// guests), Lower hand (while raised) and, for the host, Remove from the Meet.
//
// It keeps nothing between states: every stage report is drawn anew, reusing the rows whose
// person did not change, so a large Meet redraws quickly. Commands go to the stage without
// waiting; removing someone and muting everyone go through the controller's confirmations.
// Main thread.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "meet/MeetState.h"
#include "meet/views/MeetRailHeader.h"

class QLabel;
#include <QMenu>
class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class MeetController;
class PemmoButton;

class MeetPeopleRail final : public MeetRailCard {
    Q_OBJECT

public:
    MeetPeopleRail(MeetController& controller, std::function<void()> onInvite, std::function<void()> onClose,
                   QWidget* parent = nullptr);
    ~MeetPeopleRail() override;

    // ---- Decisions.
    // Everyone whose hand is not up, in the stage's order (the user included).
    static QList<MeetParticipant> mainList(const MeetState& state);
    // Nothing for "good" or no quality; "Poor connection" for "poor"; else "Fair connection".
    static std::optional<QString> qualityText(const std::optional<QString>& quality);
    // The host with two or more others.
    static bool showsMuteEveryone(const MeetState& state);
    // "A left · B left"; empty for nobody.
    static QString departuresLine(const QList<QString>& left);
    static QString declinedLine(const QList<QString>& declined);

    // Draws `state` (the engine's on every report).
    void apply(const MeetState& state);

    // ---- Actions.
    void send(const QString& action, const QVariant& value);
    void admitAll();
    void togglePin(const MeetParticipant& participant);
    // The actions of `userId`'s row as its menu would show them (the caller owns it); null for a
    // row without a menu.
    QMenu* makeActionsMenu(const QString& userId, QWidget* parent = nullptr);

    // ---- Widgets, for checks.
    MeetRailHeader* header() const { return header_; }
    QWidget* waitingSection() const { return waiting_; }
    PemmoButton* admitAllButton() const { return admitAll_; }
    // The waiting rows' Admit and Deny, in list order.
    QList<PemmoButton*> admitButtons() const;
    QList<PemmoButton*> denyButtons() const;
    QWidget* handsSection() const { return handsTitle_; }
    // The participant rows' user ids, in drawing order (hands first).
    QStringList rowOrder() const;
    QWidget* row(const QString& userId) const { return rows_.value(userId); }
    QLabel* departures() const { return departures_; }
    QLabel* declined() const { return declined_; }
    PemmoButton* inviteButton() const { return invite_; }
    PemmoButton* muteEveryoneButton() const { return muteAll_; }
    QMenu* openMenu() const { return openMenu_; }

private:
    struct RowModel;
    QWidget* makeRow(const RowModel& model);
    void rebuildWaiting(const QList<MeetWaiting>& waiting);

    MeetController& controller_;
    std::function<void()> onInvite_;
    MeetState state_;
    MeetRailHeader* header_;
    QScrollArea* scroll_;
    QWidget* waiting_;
    QVBoxLayout* waitingRows_;
    QLabel* waitingTitle_;
    PemmoButton* admitAll_;
    QList<MeetWaiting> shownWaiting_;
    QWidget* handsTitle_;
    QVBoxLayout* handsBox_;
    QWidget* handsDivider_;
    QVBoxLayout* mainBox_;
    QLabel* departures_;
    QLabel* declined_;
    PemmoButton* invite_;
    PemmoButton* muteAll_;
    QHash<QString, QWidget*> rows_;
    QHash<QString, std::shared_ptr<RowModel>> models_;
    QPointer<QMenu> openMenu_;
};

} // namespace pemmo
