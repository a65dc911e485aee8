#include "app/CompanionLinks.h"

#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "commandbar/QuickCompanion.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "app/RealtimeChannels.h"
#include "notify/UserChatClient.h"
#include "meetings/CalendarService.h"
#include "phone/PhoneNumbers.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

QString linksText(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

} // namespace

CompanionLinks::CompanionLinks(AppState& app, QObject* parent) : QObject(parent), app_(app) {
    openTasks = [](const QString& taskId) { pemmoInfo(logApp) << "task requested:" << Private(taskId); };
}

CompanionLinks::~CompanionLinks() {
    for (const QPointer<QMessageBox>& box : std::as_const(boxes_)) delete box.data();
}

bool CompanionLinks::belongsTo(const CompanionLink& link, const PemmoUser& user) {
    if (link.user && *link.user != user.userId) return false;
    if (link.workspace && (!user.currentWorkspaceId || *user.currentWorkspaceId != *link.workspace)) return false;
    return true;
}

bool CompanionLinks::sameUser(const QString& userId) const {
    const auto& session = app_.auth().session();
    return session && session->user.userId == userId;
}

void CompanionLinks::openURL(const QUrl& url) {
    const std::optional<CompanionLink> link = CompanionLink::parse(url);
    if (!link) {
        pemmoInfo(logApp) << "link not understood:" << Private(url.toString());
        return;
    }
    const auto& session = app_.auth().session();
    if (!session) return;
    spawn(this, openLink(*link, session->user), "companion link");
}

QCoro::Task<void> CompanionLinks::openLink(CompanionLink link, PemmoUser arrivalUser) {
    auto guard = guardOf(this);
    try {
        co_await dispatch(std::move(link), std::move(arrivalUser));
    } catch (const Cancelled&) {
    }
    if (guard) Q_EMIT linkHandled();
}

QCoro::Task<void> CompanionLinks::dispatch(CompanionLink link, PemmoUser arrivalUser) {
    auto guard = guardOf(this);
    // The current workspace is the service's latest before the link is checked against it.
    co_await app_.auth().refreshProfile();
    if (!guard) co_return;
    const auto& session = app_.auth().session();
    if (!session || session->user.userId != arrivalUser.userId) co_return;
    const PemmoUser user = session->user;
    if (!belongsTo(link, user)) {
        co_await ask(linksText("Open the same account and workspace"),
                     linksText("This link belongs to a different Pemmo account or workspace. Switch in Pemmo, then open "
                               "the link again."),
                     QString());
        co_return;
    }

    AppRouting& routing = app_.routing();
    using Destination = CompanionLink::Destination;
    switch (link.destination) {
    case Destination::open:
        if (StatusItemController* item = app_.statusItem()) item->showPopover();
        co_return;
    case Destination::meeting:
    case Destination::cockpit:
        if (link.id) routing.openMeeting(*link.id);
        else routing.openMainWindow();
        co_return;
    case Destination::task:
        if (link.id && openTasks) openTasks(*link.id);
        co_return;
    case Destination::oru:
        app_.quickCompanion().show(false, false);
        if (link.id) co_await app_.workspaceCompanion().openConversationWithID(*link.id);
        co_return;
    case Destination::search:
        app_.quickCompanion().show(true, false);
        co_return;
    case Destination::listen:
        co_await listen(std::move(link), user.userId);
        co_return;
    case Destination::dialer:
        if (link.handoff) {
            co_await redeemHandoff(*link.handoff, user.userId, user.currentWorkspaceId);
        } else if (link.id && !normalizeDialString(*link.id).isEmpty()) {
            AppRouting::Context context;
            for (auto it = link.callContext.cbegin(); it != link.callContext.cend(); ++it) context.insert(it.key(), it.value());
            std::optional<QString> name;
            if (link.callContext.contains(QStringLiteral("name"))) name = link.callContext.value(QStringLiteral("name"));
            routing.openDialer(*link.id, name, context);
        } else {
            routing.openPhone();
        }
        co_return;
    case Destination::meet:
        if (!link.id) {
            routing.openMeet();
            co_return;
        }
        co_await joinMeet(*link.id, user.userId);
        co_return;
    }
}

QCoro::Task<void> CompanionLinks::listen(CompanionLink link, QString userId) {
    auto guard = guardOf(this);
    AppRouting& routing = app_.routing();
    // A capture already runs: the link only brings its panel forward.
    if (routing.recording()) {
        routing.showMeetingPanel();
        co_return;
    }
    std::optional<CalendarEvent> event;
    if (link.id) {
        try {
            event = co_await app_.calendar().fetchEvent(*link.id);
        } catch (const Failure& failure) {
            pemmoInfo(logApp) << "listen link: event not loaded:" << Public(failure.localizedDescription());
        }
        if (!guard) co_return;
        if (!event) {
            if (StatusItemController* item = app_.statusItem()) item->showPopover();
            co_return;
        }
    }

    const bool notetaker = event && link.method == CaptureMethod::notetaker;
    QString message;
    QString informative;
    QString goOn;
    if (notetaker) {
        message = L10n::format(linksText("Send the notetaker to “%@”?"), {event->title});
        informative = linksText("A link asked Pemmo to send its notetaker into this meeting.");
        goOn = linksText("Send Notetaker");
    } else {
        message = event ? L10n::format(linksText("Capture “%@” on this computer?"), {event->title})
                        : linksText("Capture a meeting on this computer?");
        informative = linksText("A link asked Pemmo to start capturing. Pemmo records the meeting's audio until you stop.");
        goOn = linksText("Start Capture");
    }
    const bool accepted = co_await ask(message, informative, goOn);
    if (!guard || !accepted || !sameUser(userId)) co_return;
    // Something may have started while the question was open.
    if (routing.recording()) {
        routing.showMeetingPanel();
        co_return;
    }
    if (notetaker) routing.joinMeeting(*event, false);
    else routing.listenToEvent(event);
}

QCoro::Task<void> CompanionLinks::joinMeet(QString conversationId, QString userId) {
    auto guard = guardOf(this);
    AppRouting& routing = app_.routing();
    // A ringing invitation for the conversation is joined at once (microphone and camera on the
    // lobby's defaults): a link may not do that unasked. Without one the Meet's lobby only opens.
    std::optional<QString> name;
    bool invited = false;
    for (const HuddleInvite& invite : app_.realtime().userChat().invites()) {
        if (invite.conversationId != conversationId) continue;
        invited = true;
        if (invite.conversationName && !invite.conversationName->isEmpty()) name = invite.conversationName;
    }
    if (invited) {
        const QString question =
            name ? L10n::format(linksText("Join the Meet “%@”?"), QStringList{*name}) : linksText("Join this Meet?");
        const bool accepted = co_await ask(question, linksText("A link asked Pemmo to join this Meet from this computer."),
                                           linksText("Join"));
        if (!guard || !accepted || !sameUser(userId)) co_return;
    }
    routing.joinHuddle(conversationId);
}

QCoro::Task<void> CompanionLinks::redeemHandoff(QString handoff, QString userId, std::optional<QString> workspaceId) {
    auto guard = guardOf(this);
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/auth/native/call-handoffs/") + pathSegment(handoff));
    request.timeout = std::chrono::seconds(30);
    JSONValue answer;
    bool failed = false;
    try {
        const APIClient::Reply reply = co_await app_.auth().api().send(std::move(request));
        answer = parseJSON(reply.body).value_or(JSONValue());
    } catch (const Failure& failure) {
        pemmoInfo(logApp) << "call handoff not redeemed:" << Public(failure.localizedDescription());
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        co_await ask(linksText("Could not open this call"),
                     linksText("Open the call again from Pemmo. Its handoff may have expired."), QString());
        co_return;
    }
    const auto& session = app_.auth().session();
    if (!session || session->user.userId != userId || session->user.currentWorkspaceId != workspaceId) co_return;

    const JSONValue& payload = answer[QStringLiteral("payload")];
    AppRouting::Context context;
    if (payload.isObject()) context = payload.anyValue().toObject().toVariantMap();
    context.insert(QStringLiteral("request_id"), handoff);
    const std::optional<QString> number = payload[QStringLiteral("to")].stringValue();
    AppRouting& routing = app_.routing();
    if (!number || normalizeDialString(*number).isEmpty()) {
        // Nothing to call: the phone window opens as it is.
        routing.openPhone(std::nullopt, std::nullopt, {});
        co_return;
    }
    // The call is placed at once, so the user says so first.
    // Built before the wait: g++ 12 mishandles an initializer list inside a co_await expression.
    const QString question = L10n::format(linksText("Call %@?"), QStringList{*number});
    const bool accepted = co_await ask(question, linksText("A link asked Pemmo to place this call from this computer."),
                                       linksText("Call (verb)"));
    if (!guard || !accepted || !sameUser(userId)) co_return;
    routing.openPhone(*number, std::nullopt, context);
}

QCoro::Task<bool> CompanionLinks::ask(QString message, QString informative, QString goOn) {
    auto guard = guardOf(this);
    QPointer<QMessageBox> box = new QMessageBox();
    boxes_.removeAll(nullptr);
    boxes_.append(box);
    box->setWindowModality(Qt::ApplicationModal);
    // It blocks every window of ours, so none of them may come over it (Settings brought forward
    // while it is open, by the capture set-up or a second link).
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setIcon(goOn.isEmpty() ? QMessageBox::Warning : QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Pemmo"));
    // Titles and numbers come from outside.
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(informative);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) label->setTextFormat(Qt::PlainText);
    QPushButton* proceed = nullptr;
    if (goOn.isEmpty()) {
        QPushButton* ok = box->addButton(literalText(linksText("OK")), QMessageBox::AcceptRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    } else {
        QPushButton* cancel = box->addButton(literalText(linksText("Cancel")), QMessageBox::RejectRole);
        proceed = box->addButton(literalText(goOn), QMessageBox::AcceptRole);
        // Return cancels: nothing starts unless the user picks the other button.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    }
    for (QAbstractButton* button : box->buttons()) button->setFocusPolicy(Qt::NoFocus);
    box->open();
    box->raise();
    box->activateWindow();
    // Answered, or gone with the application: either ends the wait.
    auto answered = std::make_shared<AsyncEvent>();
    auto accepted = std::make_shared<bool>(false);
    connect(box, &QDialog::finished, box, [box, proceed, answered, accepted] {
        *accepted = proceed && box->clickedButton() == proceed;
        box->deleteLater();
        answered->set();
    });
    connect(box, &QObject::destroyed, [answered] {
        if (!answered->isSet()) answered->set();
    });
    Q_EMIT alertShown(box);
    co_await *answered;
    co_return guard && *accepted;
}

} // namespace pemmo
