#pragma once
// The Meet window's home screen: the start form (title, picked teammates, guest e-mails with
// their chips, "Skip the device check", "Meet now"), the join card (a code or a pasted link), the
// last Meet's link, the Meets ringing now and today's Meets from the calendar.
//
// It keeps only what the user types or picks; everything else is read from the controller, its
// engine, the chat client and the calendar on every change they publish, and every action goes
// through them. The controller's `busy` disables the start, code and calendar joins (the ring
// cards stay enabled). A start that fails keeps the form; one that succeeds adds the picked
// teammates first, then clears the form. Return starts the Meet, or, in the code field, looks the
// code up. Main thread; the start and lookups run as tasks that outlive the screen harmlessly.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoroTask>

#include "meet/MeetLinks.h"
#include "records/CalendarEvent.h"
#include "notify/UserChatMessages.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace pemmo {

class AccentButton;
class FlowLayout;
class MeetController;
class MeetRecipientChips;
class MeetTeammatePicker;
class PemmoButton;
class PhoneCard;
class SignalIcon;
class SymbolIcon;

class MeetHomeView final : public QWidget {
    Q_OBJECT

public:
    explicit MeetHomeView(MeetController& controller, QWidget* parent = nullptr);
    ~MeetHomeView() override;

    // The Meets of today's calendar listed here: platform "pemmo_meet", not all-day, not
    // cancelled, and ended less than 15 minutes ago, in the calendar's order.
    static QList<CalendarEvent> todayMeets(const QList<CalendarEvent>& events, const QDateTime& now);
    // A calendar code as shown: normalised, with a dash in the middle when it has 8 characters.
    static QString eventCodeText(const QString& code);
    // The address a today's Meet copies: its own, else the room's address built from its code.
    static std::optional<QString> eventLink(const CalendarEvent& event, const class Environment& environment);

    // Where today's events come from: the controller's calendar unless set (previews).
    void setTodaySource(std::function<QList<CalendarEvent>()> source);

    // ---- Actions (the buttons run these).
    void startMeet();
    void joinWithCode();
    bool copyLastLink();
    bool copyEventLink(const CalendarEvent& event);
    void declineRing(const HuddleInvite& invite);
    void joinEvent(const CalendarEvent& event);
    void removeTeammate(const MeetTeammate& teammate);
    void setShowInvite(bool show);
    bool showInvite() const { return picker_ != nullptr; }
    void setPickedTeammates(QList<MeetTeammate> picked);
    const QList<MeetTeammate>& pickedTeammates() const { return picked_; }

    // ---- Parts, for checks.
    QLineEdit* titleField() const { return title_; }
    QLineEdit* guestField() const { return guests_; }
    QLineEdit* codeField() const { return code_; }
    MeetRecipientChips* recipientChips() const { return chips_; }
    QCheckBox* skipToggle() const { return skip_; }
    PemmoButton* startButton() const { return start_; }
    QLabel* startLabel() const { return startText_; }
    AccentButton* joinButton() const { return join_; }
    QLabel* codeError() const { return codeError_; }
    QLabel* connectionLine() const { return connection_; }
    PemmoButton* teammatesButton() const { return teammatesButton_; }
    QWidget* lastLinkCard() const { return lastLink_; }
    QWidget* ringSection() const { return rings_; }
    QWidget* todaySection() const { return today_; }
    MeetTeammatePicker* picker() const { return picker_; }

private:
    QCoro::Task<void> runStart(QString title, QList<QString> pieces, QList<QString> ids, bool skip);
    QCoro::Task<void> runJoinCode(QString code);
    void returnPressed();
    void refresh();
    void rebuildTeammates();
    void rebuildLastLink();
    void rebuildRings();
    void rebuildToday();
    QWidget* field(QLineEdit* edit, qreal radius, QMargins padding);

    MeetController& controller_;
    QList<MeetTeammate> picked_;
    QLineEdit* title_;
    QLineEdit* guests_;
    QLineEdit* code_;
    MeetRecipientChips* chips_;
    QWidget* teammatesHost_;
    FlowLayout* teammates_;
    PemmoButton* teammatesButton_ = nullptr;
    QCheckBox* skip_;
    PemmoButton* start_;
    QLabel* startText_;
    SymbolIcon* startIcon_;
    SignalIcon* startSignal_;
    AccentButton* join_;
    QLabel* codeError_;
    QLabel* connection_;
    QWidget* lastLink_;
    QVBoxLayout* lastLinkLayout_;
    QWidget* rings_;
    QVBoxLayout* ringsLayout_;
    QWidget* today_;
    QVBoxLayout* todayLayout_;
    QPointer<QWidget> popup_;
    MeetTeammatePicker* picker_ = nullptr;
    // What the rebuilt sections show now, so an unchanged one is left alone.
    std::optional<MeetLink> shownLink_;
    bool shownLinkVisible_ = false;
    QList<HuddleInvite> shownInvites_;
    bool ringsBuilt_ = false;
    std::function<QList<CalendarEvent>()> todaySource_;
    QStringList shownToday_;
};

} // namespace pemmo
