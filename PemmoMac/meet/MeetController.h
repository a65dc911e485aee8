#pragma once
// The one long-lived owner of the Meet feature: it holds the stage engine, makes the Meet window
// and the ring panel on first need (through factories set at wiring, since they are views), turns
// the stage's state into a screen phase (home, lobby, in call), notices and an "active" signal,
// decides which incoming invitation rings, runs the joins, the REST calls that start, find, open
// and share Meets, and the confirmations before leaving, ending, removing and muting everyone.
//
// Contract: main thread only. `busy` ("join", "start", "invite") is the one guard against
// overlapping operations: starting, joining and looking up refuse while it is set. Member
// coroutines hold a guard and check it after every wait. Failures become `notice` or
// `joinCodeError` texts; nothing throws past the controller.
//
// A join the user gave up on (Cancel in the lobby, closing the window) is remembered: when its
// answer is true anyway, or the stage enters that conversation's Meet, "leave" goes to the stage
// once and the phase stays home, so a late answer never leaves the user in a Meet with the
// window hidden and the microphone live.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "meet/MeetCloseConfirm.h"
#include "meet/MeetEngine.h"
#include "meet/MeetLinks.h"
#include "notify/UserChatMessages.h"
#include "platform/Clock.h"
#include "ui/PrivacyPane.h"

namespace pemmo {

class APIClient;
class AuthService;
class LanguageService;
class UserChatClient;
class UserDefaults;
struct CalendarEvent;

// What the controller needs of the Meet window and the ring panel (views, made at wiring).
class MeetWindowHandle {
public:
    virtual ~MeetWindowHandle() = default;
    virtual void show() = 0;
    // Hides the window (never closes it) and lets the taskbar presence follow.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

class MeetRingHandle {
public:
    virtual ~MeetRingHandle() = default;
    virtual void present() = 0;
    virtual void dismiss() = 0;
};

struct MeetPhase {
    enum class Kind { home, lobby, inCall };
    Kind kind = Kind::home;
    QString conversationId; // lobby
    std::optional<QString> title;
    std::optional<HuddleInvite> invite; // the lobby was opened from a ring

    static MeetPhase home() { return {}; }
    static MeetPhase inCall() { return MeetPhase{Kind::inCall, {}, {}, {}}; }
    static MeetPhase lobby(QString conversationId, std::optional<QString> title, std::optional<HuddleInvite> invite) {
        return MeetPhase{Kind::lobby, std::move(conversationId), std::move(title), std::move(invite)};
    }
    static QString name(Kind kind);
    friend bool operator==(const MeetPhase&, const MeetPhase&) = default;
};

class MeetController final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kLobbyCameraKey = "pemmo.meet.lobby.camera";
    static constexpr auto kSkipLobbyKey = "pemmo.meet.skipLobby";
    static constexpr int kJoinWaitSteps = 150;
    static constexpr std::chrono::milliseconds kJoinWaitStep{100};

    // All must outlive the controller.
    MeetController(WebSessionHost& host, AuthService& auth, LanguageService& languages, UserChatClient& chat,
                   UserDefaults& defaults, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~MeetController() override;

    MeetEngine& engine() { return *engine_; }
    LanguageService& languages() { return languages_; }
    MeetCloseConfirm& confirm() { return *confirm_; }
    UserChatClient& chat() { return chat_; }
    AuthService& auth() { return auth_; }
    UserDefaults& defaults() { return defaults_; }
    Clock& clock() { return clock_; }
    // The Meet views' previews (the gallery) put the controller in a state without the service.
    void previewBusy(std::optional<QString> busy) { setBusy(std::move(busy)); }
    void previewLink(std::optional<MeetLink> link) {
        link_ = std::move(link);
        Q_EMIT changed();
    }

    // ---- Published (changed() after a change).
    const MeetPhase& phase() const { return phase_; }
    const std::optional<QString>& busy() const { return busy_; }
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<PrivacyPane::Kind>& noticePane() const { return noticePane_; }
    const std::optional<QString>& joinCodeError() const { return joinCodeError_; }
    const std::optional<MeetLink>& link() const { return link_; }
    const std::optional<HuddleInvite>& ring() const { return ring_; }
    // A Meet on the stage, or a lobby open.
    bool isActive() const;
    // Setting the notice always clears its privacy pane.
    void setNotice(std::optional<QString> text);
    void showNotice(const QString& text, std::optional<PrivacyPane::Kind> pane);
    void setJoinCodeError(std::optional<QString> text);
    void setRing(std::optional<HuddleInvite> invite);

    // ---- Hooks and weak references (set at wiring).
    std::function<void(const QString& conversationId)> onOpenChat;
    std::function<void(bool active)> onActiveChanged;
    // The calendar service (the home view reads today's events through it); never read here.
    QPointer<QObject> calendar;
    std::function<std::unique_ptr<MeetWindowHandle>(MeetController&)> makeWindow;
    std::function<std::unique_ptr<MeetRingHandle>(MeetController&)> makeRingPanel;
    // Puts text on the clipboard (the system clipboard by default).
    std::function<void(const QString&)> copyText;
    MeetWindowHandle* window() const { return window_.get(); }
    MeetRingHandle* ringPanel() const { return ringPanel_.get(); }

    // The stage's page goes this long after the Meet window hid with no Meet on the stage and no
    // lobby open, so that its engine processes end; the next join loads it again.
    static constexpr std::chrono::milliseconds kStageReleaseGrace{10000};
    // The window hid (or the Meet on a hidden window's stage ended): arms the release.
    void releaseStageWhenIdle();

    // ---- Phases and rings.
    // The invitation that should ring: the newest that is not quiet and not for the conversation
    // already on the stage.
    static std::optional<HuddleInvite> ringCandidate(const QList<HuddleInvite>& invites,
                                                     const std::optional<QString>& stageConversationId);
    void applyStageState(const MeetState& state);
    void updateRing(const QList<HuddleInvite>& invites);
    // Takes a copy: the invitation may be the ringing one, which this clears.
    void joinInvite(HuddleInvite invite);
    void openRoom(const QString& conversationId, const std::optional<QString>& title);
    void cancelLobby();
    // Gives up a join in flight (the window closed while it waited); nothing without one.
    void abandonJoin();
    // Whether a given-up join has been left ("leave" sent); tests and reports read it.
    bool cancelledJoinLeft() const { return cancelledJoinLeft_; }
    QCoro::Task<bool> join(QString conversationId, std::optional<QString> mic, std::optional<QString> camera,
                           std::optional<QString> speaker, bool muted, bool cameraOn);
    QCoro::Task<bool> quickJoin(QString conversationId);
    // Loads the stage, makes the window on first need and shows it.
    void showStage();
    void reset();

    // ---- Starting, finding and inviting.
    QCoro::Task<bool> startInstant(std::optional<QString> title, QList<QString> guestEmails, bool skipLobby);
    QCoro::Task<bool> joinByCode(QString text);
    QCoro::Task<void> joinEventRoom(CalendarEvent event);
    struct InviteResult {
        int sent = 0;
        QList<QString> failed;
    };
    QCoro::Task<InviteResult> sendInvites(QList<QString> entries, std::optional<QString> message);
    QCoro::Task<QList<MeetTeammate>> loadTeammates();
    QCoro::Task<bool> addTeammates(QList<QString> userIds);
    std::optional<QUrl> shareURL() const;
    bool copyCode();
    // "Join my Pemmo Meet: <title>" and the address.
    std::optional<QString> invitationText() const;
    // A menu under `anchor`: copy the invitation, or write it in an e-mail (mailto:).
    void shareLink(QWidget* anchor);
    static QString meetLookupErrorText(const std::exception_ptr& error);

    // ---- Confirmations.
    // The confirmations as offered: `leave` runs on Leave; `endForAll`, on End for everyone, is
    // offered only to the host with others present.
    static PemmoConfirm leaveConfirmation(const MeetState& state, bool closingWindow, std::function<void()> leave,
                                          std::function<void()> endForAll);
    static PemmoConfirm removeConfirmation(const MeetParticipant& participant, std::function<void()> remove);
    static PemmoConfirm muteEveryoneConfirmation(std::function<void()> mute);
    void confirmLeave(bool closingWindow, std::function<void()> then);
    void confirmRemove(const MeetParticipant& participant);
    void confirmMuteEveryone();

Q_SIGNALS:
    void changed();

private:
    void setPhase(MeetPhase phase);
    void setBusy(std::optional<QString> busy);
    void stageChanged();
    void invitesChanged();
    void sendCancelledLeave();

    WebSessionHost& host_;
    AuthService& auth_;
    LanguageService& languages_;
    UserChatClient& chat_;
    UserDefaults& defaults_;
    Clock& clock_;
    std::unique_ptr<MeetEngine> engine_;
    std::unique_ptr<MeetCloseConfirm> confirm_;
    MeetPhase phase_;
    std::optional<QString> busy_;
    std::optional<QString> notice_;
    std::optional<PrivacyPane::Kind> noticePane_;
    std::optional<QString> joinCodeError_;
    std::optional<MeetLink> link_;
    std::optional<HuddleInvite> ring_;
    std::unique_ptr<MeetWindowHandle> window_;
    std::unique_ptr<MeetRingHandle> ringPanel_;
    bool lastActive_ = false;
    bool cancelledJoinLeft_ = false;
    CancellationToken stageRelease_;
    MeetState lastState_;
    QList<HuddleInvite> lastInvites_;
    // The conversation of a join in flight, and the join the user gave up on: kept until the
    // stage is idle again after its "leave", or the next join starts.
    struct CancelledJoin {
        QString conversationId;
        bool leaveSent = false;
    };
    std::optional<QString> joining_;
    std::optional<CancelledJoin> cancelledJoin_;
};

} // namespace pemmo
