#include "meet/MeetController.h"

#include <QAction>
#include <QCursor>
#include <algorithm>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalBlocker>
#include <QUrlQuery>
#include <QWidget>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/Announcer.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "records/CalendarEvent.h"
#include "notify/UserChatClient.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QString meetL10n(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

QString meetFormat(const char* key, const QString& argument) {
    return L10n::format(meetL10n(key), {argument});
}

const QString kStageNotLoaded = QStringLiteral("The Meet stage did not load. Check your connection and try again.");

} // namespace

QString MeetPhase::name(Kind kind) {
    switch (kind) {
    case Kind::home: return QStringLiteral("home");
    case Kind::lobby: return QStringLiteral("lobby");
    case Kind::inCall: return QStringLiteral("inCall");
    }
    return {};
}

MeetController::MeetController(WebSessionHost& host, AuthService& auth, LanguageService& languages, UserChatClient& chat,
                               UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), host_(host), auth_(auth), languages_(languages), chat_(chat), defaults_(defaults), clock_(clock),
      engine_(std::make_unique<MeetEngine>(host, clock)), confirm_(std::make_unique<MeetCloseConfirm>()) {
    copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
    connect(engine_.get(), &MeetEngine::changed, this, &MeetController::changed);
    connect(engine_.get(), &MeetEngine::stateChanged, this, &MeetController::stageChanged);
    connect(&chat_, &UserChatClient::changed, this, &MeetController::invitesChanged);
    lastInvites_ = chat_.invites();
}

MeetController::~MeetController() {
    // A pending stage release would otherwise wait out its grace with nothing left to release.
    stageRelease_.cancel();
    // The engine answers its waiting requests as it goes, and the coroutines waiting on them
    // (a join, a lobby preview) resume into this controller: their guard stays set until QObject's
    // own destructor, after every member here is gone. Answered now, they find the controller
    // whole; nobody hears of it, as whoever listens is going too.
    const QSignalBlocker quiet(this);
    engine_->answerWaitingRequests();
}

bool MeetController::isActive() const {
    return engine_->state().isActive() || phase_.kind == MeetPhase::Kind::lobby;
}

void MeetController::setPhase(MeetPhase phase) {
    if (phase_ == phase) return;
    phase_ = std::move(phase);
    Q_EMIT changed();
}

void MeetController::setBusy(std::optional<QString> busy) {
    busy_ = std::move(busy);
    Q_EMIT changed();
}

void MeetController::setNotice(std::optional<QString> text) {
    notice_ = std::move(text);
    noticePane_.reset();
    Q_EMIT changed();
}

void MeetController::showNotice(const QString& text, std::optional<PrivacyPane::Kind> pane) {
    notice_ = text;
    noticePane_ = pane;
    Q_EMIT changed();
}

void MeetController::setJoinCodeError(std::optional<QString> text) {
    joinCodeError_ = std::move(text);
    Q_EMIT changed();
}

void MeetController::setRing(std::optional<HuddleInvite> invite) {
    ring_ = std::move(invite);
    Q_EMIT changed();
}

// ---- Stage state

void MeetController::stageChanged() {
    const MeetState& state = engine_->state();
    if (state == lastState_) return;
    lastState_ = state;
    applyStageState(state);
}

void MeetController::applyStageState(const MeetState& state) {
    const bool active = state.isActive();
    const bool giveUp = active && cancelledJoin_ &&
                        (!state.conversationId || *state.conversationId == cancelledJoin_->conversationId);
    if (!active) {
        if (cancelledJoin_ && cancelledJoin_->leaveSent) cancelledJoin_.reset();
        if (phase_.kind == MeetPhase::Kind::inCall) {
            setPhase(MeetPhase::home());
            if (state.endedReason) {
                const char* key = state.endedReason->kind == QLatin1String("removed") ? "%@ removed you from the Meet."
                                                                                     : "%@ ended the Meet for everyone.";
                setNotice(meetFormat(key, state.endedReason->by));
            }
        }
    } else if (giveUp) {
        // The user gave this join up: out again, and the screen stays home.
        sendCancelledLeave();
        if (phase_.kind == MeetPhase::Kind::lobby) setPhase(MeetPhase::home());
    } else if (phase_.kind != MeetPhase::Kind::inCall) {
        setPhase(MeetPhase::inCall());
    }
    if (active != lastActive_) {
        lastActive_ = active;
        if (onActiveChanged) onActiveChanged(active);
        if (!active && window_ && !window_->isVisible()) releaseStageWhenIdle();
    }
    if (state.mutedBy) {
        setNotice(meetFormat("%@ muted you. You can unmute anytime.", *state.mutedBy));
        engine_->send(QStringLiteral("clear_error"));
    }
    Q_EMIT changed();
}

void MeetController::sendCancelledLeave() {
    if (!cancelledJoin_ || cancelledJoin_->leaveSent) return;
    cancelledJoin_->leaveSent = true;
    cancelledJoinLeft_ = true;
    pemmoInfo(logApp) << "meet: leaving a join the user gave up";
    engine_->send(QStringLiteral("leave"));
}

// ---- Rings

std::optional<HuddleInvite> MeetController::ringCandidate(const QList<HuddleInvite>& invites,
                                                          const std::optional<QString>& stageConversationId) {
    for (auto it = invites.crbegin(); it != invites.crend(); ++it) {
        if (it->quiet) continue;
        if (stageConversationId && it->conversationId == *stageConversationId) continue;
        return *it;
    }
    return std::nullopt;
}

void MeetController::invitesChanged() {
    const QList<HuddleInvite>& invites = chat_.invites();
    if (invites == lastInvites_) return;
    lastInvites_ = invites;
    updateRing(invites);
}

void MeetController::updateRing(const QList<HuddleInvite>& invites) {
    const MeetState& state = engine_->state();
    const auto candidate = ringCandidate(invites, state.conversationId);
    if (candidate && !state.isActive()) {
        if (ring_ && ring_->id() == candidate->id()) return;
        setRing(*candidate);
        if (!ringPanel_ && makeRingPanel) ringPanel_ = makeRingPanel(*this);
        if (ringPanel_) ringPanel_->present();
        return;
    }
    if (!ring_) return;
    for (const HuddleInvite& invite : invites)
        if (invite.id() == ring_->id()) return;
    setRing(std::nullopt);
    if (ringPanel_) ringPanel_->dismiss();
}

// ---- Opening and joining

void MeetController::showStage() {
    engine_->load();
    if (!window_ && makeWindow) window_ = makeWindow(*this);
    if (window_) window_->show();
}

void MeetController::joinInvite(HuddleInvite invite) {
    chat_.removeInvite(invite.conversationId);
    if (ringPanel_) ringPanel_->dismiss();
    setRing(std::nullopt);
    showStage();
    setPhase(MeetPhase::lobby(invite.conversationId, invite.conversationName, invite));
    spawn(this, [](QPointer<MeetController> self, QString conversation) -> QCoro::Task<void> {
        if (self) co_await self->quickJoin(conversation);
    }(QPointer<MeetController>(this), invite.conversationId), "meet quick join");
}

void MeetController::openRoom(const QString& conversationId, const std::optional<QString>& title) {
    chat_.removeInvite(conversationId);
    showStage();
    setPhase(MeetPhase::lobby(conversationId, title, std::nullopt));
}

void MeetController::cancelLobby() {
    abandonJoin();
    engine_->send(QStringLiteral("preview"), {{QStringLiteral("value"), false}});
    setPhase(MeetPhase::home());
}

void MeetController::abandonJoin() {
    if (!joining_) return;
    cancelledJoin_ = CancelledJoin{*joining_, false};
    // The stage may already be in it.
    const MeetState& state = engine_->state();
    if (state.isActive() && (!state.conversationId || *state.conversationId == *joining_)) sendCancelledLeave();
}

QCoro::Task<bool> MeetController::join(QString conversationId, std::optional<QString> mic, std::optional<QString> camera,
                                       std::optional<QString> speaker, bool muted, bool cameraOn) {
    auto guard = guardOf(this);
    if (busy_) co_return false;
    setBusy(QStringLiteral("join"));
    setNotice(std::nullopt);
    joining_ = conversationId;
    cancelledJoin_.reset();
    engine_->load();
    for (int step = 0; step < kJoinWaitSteps && !engine_->ready(); ++step) {
        try {
            co_await clock_.sleep(kJoinWaitStep, CancellationToken::none());
        } catch (const Cancelled&) {
        }
        if (!guard) co_return false;
        if (cancelledJoin_) break;
    }
    if (cancelledJoin_) {
        // Given up before the stage took it: nothing was sent.
        cancelledJoin_.reset();
        joining_.reset();
        setBusy(std::nullopt);
        co_return false;
    }
    if (!engine_->ready()) {
        setNotice(engine_->engineError().value_or(L10n::string(kStageNotLoaded)));
        joining_.reset();
        setBusy(std::nullopt);
        co_return false;
    }
    QVariantMap args{{QStringLiteral("conversation_id"), conversationId},
                     {QStringLiteral("muted"), muted},
                     {QStringLiteral("camera_on"), cameraOn}};
    if (mic) args.insert(QStringLiteral("mic"), *mic);
    if (camera) args.insert(QStringLiteral("camera"), *camera);
    if (speaker) args.insert(QStringLiteral("speaker"), *speaker);
    MeetEngine* engine = engine_.get();
    bool ok = co_await engine->request(QStringLiteral("join"), args);
    if (!guard) co_return false;
    joining_.reset();
    if (cancelledJoin_ && cancelledJoin_->conversationId == conversationId) {
        if (ok) sendCancelledLeave();
        else cancelledJoin_.reset();
        setPhase(MeetPhase::home());
        setBusy(std::nullopt);
        co_return false;
    }
    if (!ok) {
        if (engine_->state().error) setNotice(*engine_->state().error);
        else showNotice(meetL10n("Could not join. Check your microphone and try again."), PrivacyPane::Kind::microphone);
        if (!engine_->state().isActive()) setPhase(MeetPhase::home());
    }
    setBusy(std::nullopt);
    co_return ok;
}

QCoro::Task<bool> MeetController::quickJoin(QString conversationId) {
    auto guard = guardOf(this);
    const bool camera = defaults_.boolean(QString::fromLatin1(kLobbyCameraKey)).value_or(false);
    const bool ok = co_await join(conversationId, std::nullopt, std::nullopt, std::nullopt, true, camera);
    if (!guard) co_return false;
    if (ok && !notice_) {
        const QString text = meetL10n("You joined muted. Unmute when you are ready to talk.");
        setNotice(text);
        announce(text, false);
    }
    co_return ok;
}

void MeetController::releaseStageWhenIdle() {
    stageRelease_.cancel();
    stageRelease_ = CancellationToken();
    QPointer<MeetController> self(this);
    fireAfter(this, clock_, kStageReleaseGrace, stageRelease_, [self] {
        if (!self || !self->engine_->view() || self->isActive() || self->joining_ || self->busy_) return;
        if (self->window_ && self->window_->isVisible()) return;
        pemmoInfo(logApp) << "Meet window closed with no Meet on the stage: the stage goes";
        self->engine_->releaseView();
    }, "meet stage release");
}

void MeetController::reset() {
    engine_->unload();
    phase_ = MeetPhase::home();
    link_.reset();
    ring_.reset();
    busy_.reset();
    notice_.reset();
    noticePane_.reset();
    joinCodeError_.reset();
    joining_.reset();
    cancelledJoin_.reset();
    confirm_->setRequest(std::nullopt);
    if (ringPanel_) ringPanel_->dismiss();
    if (window_ && window_->isVisible()) window_->orderOut();
    Q_EMIT changed();
}

// ---- REST

QCoro::Task<bool> MeetController::startInstant(std::optional<QString> title, QList<QString> guestEmails, bool skipLobby) {
    auto guard = guardOf(this);
    if (busy_) co_return false;
    setBusy(QStringLiteral("start"));
    setNotice(std::nullopt);
    JSONObject body;
    if (title && !title->isEmpty()) body.insert(QStringLiteral("title"), JSONValue(title->left(120)));
    const GuestEmails guests = parseGuestEmails(guestEmails);
    if (!guests.invalid.isEmpty()) {
        setNotice(meetFormat("Check these email addresses: %@", guests.invalid.join(QStringLiteral(", "))));
        setBusy(std::nullopt);
        co_return false;
    }
    if (!guests.valid.isEmpty()) {
        JSONValue::Array list;
        for (const QString& address : guests.valid) list.push_back(JSONValue(address));
        body.insert(QStringLiteral("guest_emails"), JSONValue(std::move(list)));
    }
    std::optional<MeetLink> link;
    try {
        APIClient& api = auth_.api();
        const JSONValue reply = co_await api.sendJSON(QStringLiteral("/calendar/meet/instant"), JSONValue(std::move(body)),
                                                      QStringLiteral("POST"));
        link = MeetLink::parse(reply);
    } catch (const std::exception& e) {
        pemmoWarning(logApp) << "instant Meet failed:" << e.what();
    }
    if (!guard) co_return false;
    if (!link) {
        setNotice(meetL10n("Couldn't start the Meet. Try again."));
        setBusy(std::nullopt);
        co_return false;
    }
    link_ = *link;
    std::optional<QString> emailNote;
    if (!link->failed.isEmpty())
        emailNote = meetFormat("Couldn't email %@. Share the link instead.", link->failed.join(QStringLiteral(", ")));
    setNotice(emailNote);
    showStage();
    if (skipLobby) {
        setBusy(std::nullopt);
        const bool joined = co_await quickJoin(link->conversationId);
        if (!guard) co_return false;
        if (joined && emailNote) setNotice(emailNote);
    } else {
        setPhase(MeetPhase::lobby(link->conversationId, link->title ? link->title : title, std::nullopt));
    }
    setBusy(std::nullopt);
    co_return true;
}

QString MeetController::meetLookupErrorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (e.isHttp(401)) return meetL10n("Sign in again, then retry this meeting link.");
        if (e.isHttp(403)) return meetL10n("You don’t have access to this Meet. Ask the host for an invitation.");
        if (e.isHttp(404)) return meetL10n("That meeting code was not found. Check the code and try again.");
    } catch (...) {
    }
    return meetL10n("Couldn’t reach this Meet. Check your connection and try again; your code is still here.");
}

QCoro::Task<bool> MeetController::joinByCode(QString text) {
    auto guard = guardOf(this);
    const auto code = MeetLink::parseCode(text);
    if (!code) {
        setJoinCodeError(meetL10n("That doesn’t look like a Meet code or link."));
        co_return false;
    }
    if (busy_) co_return false;
    setBusy(QStringLiteral("join"));
    setNotice(std::nullopt);
    setJoinCodeError(std::nullopt);
    std::optional<JSONValue> answer;
    std::exception_ptr failure;
    try {
        APIClient& api = auth_.api();
        APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/calendar/meet/") + pathSegment(*code));
        const APIClient::Reply reply = co_await api.send(std::move(request));
        answer = parseJSON(reply.body).value_or(JSONValue());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return false;
    if (!answer) {
        setJoinCodeError(meetLookupErrorText(failure));
        setBusy(std::nullopt);
        co_return false;
    }
    const auto found = MeetLink::parse(*answer);
    if (!found) {
        setJoinCodeError(meetL10n("Pemmo couldn’t read this meeting. Try again."));
        setBusy(std::nullopt);
        co_return false;
    }
    MeetLink link;
    link.eventId = found->eventId;
    link.conversationId = found->conversationId;
    link.title = found->title;
    link.code = displayMeetCode(found->code);
    link.url = found->url ? found->url : std::optional<QString>(meetURL(*code, auth_.api().environment()));
    link_ = link;
    showStage();
    setPhase(MeetPhase::lobby(link.conversationId, link.title, std::nullopt));
    setBusy(std::nullopt);
    co_return true;
}

QCoro::Task<void> MeetController::joinEventRoom(CalendarEvent event) {
    auto guard = guardOf(this);
    if (busy_) co_return;
    setBusy(QStringLiteral("join"));
    setNotice(std::nullopt);
    std::optional<QString> conversation;
    try {
        APIClient& api = auth_.api();
        const JSONValue reply = co_await api.sendJSON(QStringLiteral("/calendar/events/") + pathSegment(event.eventId) +
                                                          QStringLiteral("/chat"),
                                                      JSONValue(JSONObject()), QStringLiteral("POST"));
        conversation = reply["conversation_id"].stringValue();
    } catch (const std::exception& e) {
        pemmoWarning(logApp) << "event room failed:" << e.what();
    }
    if (!guard) co_return;
    if (!conversation) {
        setNotice(meetL10n("Couldn't open this meeting's room."));
        setBusy(std::nullopt);
        co_return;
    }
    if (event.meetCode) {
        MeetLink link;
        link.eventId = event.eventId;
        link.conversationId = *conversation;
        link.code = displayMeetCode(*event.meetCode);
        link.url = event.meetingUrl ? event.meetingUrl : std::optional<QString>(meetURL(*event.meetCode, auth_.api().environment()));
        link.title = event.title;
        link_ = link;
    }
    showStage();
    setPhase(MeetPhase::lobby(*conversation, event.title, std::nullopt));
    setBusy(std::nullopt);
}

QCoro::Task<MeetController::InviteResult> MeetController::sendInvites(QList<QString> entries, std::optional<QString> message) {
    auto guard = guardOf(this);
    const GuestEmails guests = parseGuestEmails(entries);
    if (!guests.invalid.isEmpty() || !link_ || guests.valid.isEmpty()) {
        InviteResult refused;
        refused.failed = entries;
        co_return refused;
    }
    setBusy(QStringLiteral("invite"));
    JSONValue::Array emails;
    for (const QString& address : guests.valid) emails.push_back(JSONValue(address));
    JSONObject body;
    body.insert(QStringLiteral("emails"), JSONValue(std::move(emails)));
    if (message && !message->isEmpty()) body.insert(QStringLiteral("message"), JSONValue(message->left(1000)));
    const QString path = QStringLiteral("/calendar/meet/") + pathSegment(normalizeMeetCode(link_->code)) + QStringLiteral("/invite");
    InviteResult result;
    bool failed = false;
    try {
        APIClient& api = auth_.api();
        const JSONValue reply = co_await api.sendJSON(path, JSONValue(std::move(body)), QStringLiteral("POST"));
        if (reply.isObject()) {
            if (reply["sent"].isArray()) result.sent = int(reply["sent"].arrayValue().size());
            if (reply["failed"].isArray())
                for (const JSONValue& element : reply["failed"].arrayValue())
                    if (const QString* text = element.asString()) result.failed.append(*text);
        }
    } catch (const std::exception& e) {
        pemmoWarning(logApp) << "Meet invitations failed:" << e.what();
        failed = true;
    }
    if (!guard) co_return result;
    setBusy(std::nullopt);
    if (failed) {
        InviteResult unsent;
        unsent.failed = guests.valid;
        co_return unsent;
    }
    co_return result;
}

QCoro::Task<QList<MeetTeammate>> MeetController::loadTeammates() {
    auto guard = guardOf(this);
    JSONValue answer;
    try {
        APIClient& api = auth_.api();
        APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/users/list"));
        const APIClient::Reply reply = co_await api.send(std::move(request));
        answer = parseJSON(reply.body).value_or(JSONValue());
    } catch (const std::exception& e) {
        pemmoWarning(logApp) << "teammates failed:" << e.what();
    }
    QList<MeetTeammate> list;
    if (!guard) co_return list;
    const JSONValue* rows = nullptr;
    if (answer.isObject()) {
        if (answer["users"].isArray()) rows = &answer["users"];
        else if (answer["items"].isArray()) rows = &answer["items"];
    } else if (answer.isArray()) {
        rows = &answer;
    }
    if (!rows) co_return list;
    const auto& session = auth_.session();
    for (const JSONValue& row : rows->arrayValue()) {
        auto teammate = MeetTeammate::parse(row);
        if (!teammate) continue;
        if (session && teammate->id == session->user.userId) continue;
        const auto presence = chat_.presence().constFind(teammate->id);
        teammate->online = presence != chat_.presence().constEnd() && presence->online;
        list.append(std::move(*teammate));
    }
    std::stable_sort(list.begin(), list.end(), [](const MeetTeammate& a, const MeetTeammate& b) {
        if (a.online != b.online) return a.online;
        return a.name.toLower() < b.name.toLower();
    });
    co_return list;
}

QCoro::Task<bool> MeetController::addTeammates(QList<QString> userIds) {
    auto guard = guardOf(this);
    const auto conversation = engine_->state().conversationId
                                  ? engine_->state().conversationId
                                  : (link_ ? std::optional<QString>(link_->conversationId) : std::nullopt);
    if (!conversation || userIds.isEmpty()) co_return false;
    setBusy(QStringLiteral("invite"));
    JSONValue::Array ids;
    for (const QString& id : userIds) ids.push_back(JSONValue(id));
    JSONObject body;
    body.insert(QStringLiteral("user_ids"), JSONValue(std::move(ids)));
    bool ok = true;
    try {
        APIClient& api = auth_.api();
        co_await api.sendJSON(QStringLiteral("/chat/conversations/") + pathSegment(*conversation) + QStringLiteral("/participants"),
                              JSONValue(std::move(body)), QStringLiteral("POST"));
    } catch (const std::exception& e) {
        pemmoWarning(logApp) << "adding teammates failed:" << e.what();
        ok = false;
    }
    if (!guard) co_return false;
    if (!ok) setNotice(meetL10n("Couldn't add those teammates. Share the link instead."));
    setBusy(std::nullopt);
    co_return ok;
}

std::optional<QUrl> MeetController::shareURL() const {
    if (!link_) return std::nullopt;
    if (link_->url) {
        const QUrl url(*link_->url, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) return url;
    }
    if (!link_->code.isEmpty()) return QUrl(meetURL(link_->code, auth_.api().environment()));
    return std::nullopt;
}

bool MeetController::copyCode() {
    if (!link_ || link_->code.isEmpty()) return false;
    if (copyText) copyText(link_->code);
    return true;
}

std::optional<QString> MeetController::invitationText() const {
    const auto url = shareURL();
    if (!url) return std::nullopt;
    const auto& title = engine_->state().title;
    const QString name = title && !title->isEmpty() ? *title : meetL10n("Pemmo Meet");
    return meetFormat("Join my Pemmo Meet: %@", name) + u'\n' + url->toString();
}

void MeetController::shareLink(QWidget* anchor) {
    const auto text = invitationText();
    if (!text) return;
    // No share picker here: the invitation is copied, or written into an e-mail.
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MeetController> self(this);
    const QString invitation = *text;
    menu->addAction(literalText(meetL10n("Copy invitation")), menu, [self, invitation] {
        if (self && self->copyText) self->copyText(invitation);
    });
    menu->addAction(literalText(meetL10n("Email invitation…")), menu, [invitation] {
        QUrl mail(QStringLiteral("mailto:"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"), L10n::string(QStringLiteral("Pemmo Meet")));
        query.addQueryItem(QStringLiteral("body"), invitation);
        mail.setQuery(query);
        QDesktopServices::openUrl(mail);
    });
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    menu->popup(at);
}

// ---- Confirmations

static int meetOthers(const MeetState& state) {
    int others = 0;
    for (const MeetParticipant& p : state.participants)
        if (!state.me || p.userId != *state.me) ++others;
    return others;
}

PemmoConfirm MeetController::leaveConfirmation(const MeetState& state, bool closingWindow, std::function<void()> leave,
                                               std::function<void()> endForAll) {
    QString message;
    std::optional<QString> alternate;
    if (state.isHost && meetOthers(state) > 0) {
        message = meetL10n("You are the host. Leave and let the others keep talking, or end it for everyone.");
        alternate = meetL10n("End for everyone");
    } else if (closingWindow) {
        message = meetL10n("Closing this window leaves the Meet.");
    } else {
        message = meetL10n("You can come back while the Meet is still going.");
    }
    if (!alternate) endForAll = {};
    return PemmoConfirm(meetL10n("Leave the Meet?"), message, meetL10n("Leave"), meetL10n("Cancel"),
                        QStringLiteral("rectangle.portrait.and.arrow.right"), false, alternate, std::move(endForAll),
                        std::move(leave));
}

PemmoConfirm MeetController::removeConfirmation(const MeetParticipant& participant, std::function<void()> remove) {
    return PemmoConfirm(meetFormat("Remove %@ from the Meet?", participant.name), meetL10n("They leave the Meet right away."),
                        meetL10n("Remove from the Meet"), meetL10n("Cancel"), QStringLiteral("person.fill.xmark"), true,
                        std::nullopt, {}, std::move(remove));
}

PemmoConfirm MeetController::muteEveryoneConfirmation(std::function<void()> mute) {
    return PemmoConfirm(meetL10n("Mute everyone?"), meetL10n("Everyone but you will be muted. They can unmute themselves."),
                        meetL10n("Mute everyone"), meetL10n("Cancel"), QStringLiteral("mic.slash.fill"), false, std::nullopt,
                        {}, std::move(mute));
}

void MeetController::confirmLeave(bool closingWindow, std::function<void()> then) {
    const MeetState& state = engine_->state();
    const int others = meetOthers(state);
    QPointer<MeetController> self(this);
    confirm_->setRequest(leaveConfirmation(state, closingWindow, [self, then] {
        if (self) self->engine_->send(QStringLiteral("leave"));
        if (then) then();
    }, [self, then, others] {
        // Only while the user is still the host of a Meet that had others in it.
        if (!self || others <= 0 || !self->engine_->state().isHost) return;
        self->engine_->send(QStringLiteral("end_for_all"));
        if (then) then();
    }));
}

void MeetController::confirmRemove(const MeetParticipant& participant) {
    QPointer<MeetController> self(this);
    const QString userId = participant.userId;
    confirm_->setRequest(removeConfirmation(participant, [self, userId] {
        if (self) self->engine_->send(QStringLiteral("remove"), {{QStringLiteral("value"), userId}});
    }));
}

void MeetController::confirmMuteEveryone() {
    QPointer<MeetController> self(this);
    confirm_->setRequest(muteEveryoneConfirmation([self] {
        if (self) self->engine_->send(QStringLiteral("mute_participant"));
    }));
}

} // namespace pemmo
