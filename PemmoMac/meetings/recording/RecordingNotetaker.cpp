// Meetings recorded by the service's notetaker: sending it into an event's meeting or taking over
// one already there, watching it by polling the service, the waiting-room and failure notices, a
// notetaker that ended before it recorded, and abandoning or recalling it. Following its
// transcript and ending the recording are in RecordingNotetakerFollow.cpp.
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "foundation/APIError.h"
#include "foundation/AuthService.h"
#include "foundation/PersonNames.h"
#include "meetings/CalendarService.h"
#include "meetings/NotetakerService.h"
#include "records/RecordingReadiness.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

using namespace std::chrono_literals;

constexpr auto kNotetakerPollInterval = 5s;
constexpr auto kNotetakerLivePollInterval = 15s;
// Longer than this in the waiting room and the user is asked to get the host to admit it.
constexpr qint64 kNotetakerWaitingNoticeMs = 90'000;

const QString kNotetakerRecording = QStringLiteral("in_call_recording");
const QString kNotetakerWaitingRoom = QStringLiteral("in_waiting_room");
const QString kNotetakerFatal = QStringLiteral("fatal");
const QString kNotetakerCancelRequested = QStringLiteral("cancel_requested");

} // namespace

// ---- Starting and following.

bool RecordingCoordinator::notetakerOwnedElsewhere(const NotetakerBot& notetaker) const {
    if (!notetaker.userId) return false;
    const auto& session = auth_.session();
    return !session || *notetaker.userId != session->user.userId;
}

void RecordingCoordinator::resetNotetakerSession() {
    notetaker_.reset();
    notetakerAdopted_ = false;
    retryingNotetakerLeave_ = false;
    notetakerWaitingSince_.reset();
    notetakerWaitingAlerted_ = false;
    notetakerFatalAlerted_ = false;
    stopNotetakerWatch();
}

void RecordingCoordinator::stopNotetakerWatch() {
    if (notetakerPoll_) notetakerPoll_->cancel();
    notetakerPoll_.reset();
    if (refollowTask_) refollowTask_->cancel();
    refollowTask_.reset();
}

void RecordingCoordinator::startNotetaker(const CalendarEvent& event) {
    if (phase_.kind() != Phase::Kind::idle && !isFinished()) return;
    beginSession(CaptureMethod::notetaker, event, std::nullopt);
    const std::optional<MeetingLink> link = MeetingLink::forEvent(event);
    platform_ = link ? std::optional(link->platform) : std::nullopt;
    resetSessionState();
    setPhase(Phase::of(Phase::Kind::preparing));
    spawn(this, runNotetakerStart(true, armStart()), "notetaker send");
}

void RecordingCoordinator::followNotetaker(const NotetakerBot& notetaker, const CalendarEvent& event) {
    if (phase_.kind() != Phase::Kind::idle && !isFinished()) return;
    if (ignoredNotetakerIds_.contains(notetaker.id)) return;
    beginSession(CaptureMethod::notetaker, event, std::nullopt);
    const std::optional<MeetingLink> link = MeetingLink::forEvent(event);
    platform_ = link ? std::optional(link->platform) : notetaker.platform();
    resetSessionState();
    notetaker_ = notetaker;
    notetakerPaused_ = notetaker.paused;
    notetakerAdopted_ = notetakerOwnedElsewhere(notetaker);
    setPhase(Phase::of(Phase::Kind::preparing));
    spawn(this, runNotetakerStart(false, armStart()), "notetaker follow");
}

QCoro::Task<std::optional<CalendarEvent>> RecordingCoordinator::adoptNotetaker() {
    auto guard = guardOf(this);
    if (phase_.kind() != Phase::Kind::idle || !auth_.session()) co_return std::nullopt;
    const QString userId = auth_.session()->user.userId;
    QList<NotetakerBot> active;
    try {
        active = co_await notetakerService().activeBots();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!guard || phase_.kind() != Phase::Kind::idle) co_return std::nullopt;
    std::optional<NotetakerBot> mine;
    for (const NotetakerBot& bot : std::as_const(active)) {
        if (!bot.eventId || ignoredNotetakerIds_.contains(bot.id)) continue;
        if (bot.userId == userId) {
            mine = bot;
            break;
        }
    }
    if (!mine) co_return std::nullopt;
    std::optional<CalendarEvent> event = co_await calendar_.findEvent(*mine->eventId);
    if (!guard || !event || phase_.kind() != Phase::Kind::idle) co_return std::nullopt;
    followNotetaker(*mine, *event);
    co_return event;
}

QCoro::Task<void> RecordingCoordinator::runNotetakerStart(bool send, CancellationToken token) {
    auto guard = guardOf(this);
    std::shared_ptr<AsyncEvent> done = startDone_;
    if (!event_) {
        setPhase(Phase::idle());
        if (done) done->set();
        co_return;
    }
    const QUuid generation = sessionGeneration_;
    std::exception_ptr failure;
    try {
        co_await notetakerStartSteps(send, generation, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    // A stop, an abandon or a newer session took over meanwhile: nothing to report.
    const bool superseded = token.isCancelled() || sessionGeneration_ != generation ||
                            phase_.kind() == Phase::Kind::stopping;
    if (failure && !superseded && !recordingIsCancellation(failure)) {
        const QString text = recordingErrorText(failure);
        pemmoCritical(logLive) << "notetaker start failed:" << text;
        startFailure_ = StartFailure::notetaker;
        setPhase(Phase::failed(text));
    }
    if (done) done->set();
}

QCoro::Task<void> RecordingCoordinator::notetakerStartSteps(bool send, QUuid generation, CancellationToken token) {
    auto guard = guardOf(this);
    if (send) {
        const CalendarEvent event = *event_;
        std::optional<QString> meetingUrl;
        if (const auto link = MeetingLink::forEvent(event)) meetingUrl = link->url.toString(QUrl::FullyEncoded);
        // Not cancellable: once asked, the service may send the notetaker whatever happens here,
        // so its answer is always awaited and a notetaker the user no longer wants is recalled.
        NotetakerService::SendResult result =
            co_await notetakerService().send(event.eventId, meetingUrl, event.notetakerScreenContext);
        guard.check();
        if (token.isCancelled()) {
            if (!result.alreadyPresent && phase_.kind() == Phase::Kind::stopping && sessionGeneration_ == generation) {
                ignoredNotetakerIds_.insert(result.bot.id);
                try {
                    co_await notetakerService().cancel(result.bot.id);
                } catch (const std::exception& e) {
                    pemmoCritical(logLive) << "notetaker cancel failed:" << describeFailure(e);
                }
                guard.check();
            }
            throw Cancelled();
        }
        if (sessionGeneration_ != generation) co_return;
        notetaker_ = result.bot;
        notetakerPaused_ = result.bot.paused;
        notetakerAdopted_ = result.alreadyPresent && notetakerOwnedElsewhere(result.bot);
        if (result.alreadyPresent) notetakerError_.reset();
        Q_EMIT changed();
    } else if (!notetaker_) {
        throw APIError::invalidResponse();
    }

    const NotetakerBot notetaker = *notetaker_;
    if (notetaker.hasEnded()) {
        handleNotetakerEnded(notetaker);
        co_return;
    }
    setPhase(Phase::of(Phase::Kind::waiting));
    alertNotetakerStatus(notetaker);
    if (notetaker.status == kNotetakerRecording) {
        co_await followNotetakerTranscript(notetaker, token);
        guard.check();
    }
    // A stop during the follow ends the session; a poll started now would outlive it.
    token.throwIfCancelled();
    if (sessionGeneration_ != generation) co_return;
    startNotetakerPoll();
}

// ---- Notices and ended notetakers.

void RecordingCoordinator::postNotetakerNotice(const NotetakerBot& notetaker, const QString& body,
                                               const QString& prefix) {
    postNotice(notetaker.botName, body, prefix + notetaker.id,
               {{QStringLiteral("kind"), QStringLiteral("notetaker")},
                {QStringLiteral("event_id"), event_ ? event_->eventId : QString()}});
}

void RecordingCoordinator::alertNotetakerStatus(const NotetakerBot& notetaker) {
    const QDateTime now = clock_.now();
    if (notetaker.status == kNotetakerWaitingRoom) {
        if (!notetakerWaitingSince_) notetakerWaitingSince_ = now;
        if (notetakerWaitingSince_->msecsTo(now) > kNotetakerWaitingNoticeMs && !notetakerWaitingAlerted_) {
            notetakerWaitingAlerted_ = true;
            postNotetakerNotice(notetaker, recordingText("Still in the waiting room — ask the meeting host to admit it."),
                                QStringLiteral("notetaker-waiting-"));
        }
    } else {
        // A later stint starts a new clock; the notice already posted is not repeated.
        notetakerWaitingSince_.reset();
    }
    if (notetaker.status == kNotetakerFatal && !notetakerFatalAlerted_) {
        notetakerFatalAlerted_ = true;
        postNotetakerNotice(notetaker, recordingText("Pemmo Notetaker couldn't record this meeting."),
                            QStringLiteral("notetaker-fatal-"));
    }
}

void RecordingCoordinator::handleNotetakerEnded(const NotetakerBot& notetaker) {
    stopNotetakerWatch();
    startFailure_ = StartFailure::notetaker;
    const QString reason = notetaker.completionReason.value_or(QString());
    if (reason == u"owner_no_show") {
        setPhase(Phase::failed(recordingText("Oru left because you hadn't joined within 10 minutes, as specified in "
                                             "your attendance settings. Nothing was recorded.")));
    } else if (reason == u"nothing_captured") {
        setPhase(Phase::failed(
            recordingText("The notetaker left — no one joined this meeting, so nothing was recorded.")));
    } else if (notetaker.status == kNotetakerCancelRequested) {
        ignoredNotetakerIds_.insert(notetaker.id);
        forgetNotetakerRecording();
    } else if (notetaker.status == kNotetakerFatal) {
        setPhase(Phase::failed(recordingText("The notetaker couldn't complete this meeting. Send it again to retry.")));
    } else {
        // It has left already: nothing to ask of it.
        spawn(this, finishNotetakerRecording(false), "notetaker end");
    }
}

// ---- The poll.

void RecordingCoordinator::startNotetakerPoll() {
    if (notetakerPoll_) notetakerPoll_->cancel();
    CancellationToken token;
    notetakerPoll_ = token;
    spawn(this, runNotetakerPoll(sessionGeneration_, token), "notetaker poll");
}

QCoro::Task<void> RecordingCoordinator::runNotetakerPoll(QUuid generation, CancellationToken token) {
    auto guard = guardOf(this);
    while (guard && !token.isCancelled() && sessionGeneration_ == generation) {
        const auto interval = phase_.kind() == Phase::Kind::live ? kNotetakerLivePollInterval : kNotetakerPollInterval;
        try {
            co_await clock_.sleep(interval, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || token.isCancelled() || sessionGeneration_ != generation || !notetaker_) co_return;
        std::optional<NotetakerBot> fresh;
        try {
            fresh = co_await notetakerService().bot(notetaker_->id, true);
        } catch (const std::exception&) {
            // Never shown: the next poll tries again.
        }
        if (!guard) co_return;
        if (!fresh || token.isCancelled() || sessionGeneration_ != generation) continue;
        co_await applyNotetakerUpdate(std::move(*fresh), token);
    }
}

QCoro::Task<void> RecordingCoordinator::applyNotetakerUpdate(NotetakerBot notetaker, CancellationToken token) {
    auto guard = guardOf(this);
    notetaker_ = notetaker;
    // A pause or resume in flight decides the pause state until it has its answer.
    if (!changingCapture_) {
        if (notetaker.paused != notetakerPaused_ && pauseFailureStatus_) clearPauseFailure();
        notetakerPaused_ = notetaker.paused;
    }
    alertNotetakerStatus(notetaker);
    for (const NotetakerBot::Participant& person : std::as_const(notetaker.participants)) {
        if (person.left) continue;
        const bool known = std::any_of(roster_.cbegin(), roster_.cend(), [&person](const RoomAttendee& entry) {
            return personNamesMatch(entry.name, person.name);
        });
        if (!known) updateRoster(person.name, person.email.value_or(QString()), QStringLiteral("meeting"));
    }
    Q_EMIT changed();

    const Phase::Kind kind = phase_.kind();
    if (notetaker.hasEnded()) {
        if (kind == Phase::Kind::live || kind == Phase::Kind::connecting)
            spawn(this, finishNotetakerRecording(false), "notetaker end");
        else if (kind == Phase::Kind::waiting)
            handleNotetakerEnded(notetaker);
        co_return;
    }
    if (notetaker.status == kNotetakerRecording && kind == Phase::Kind::waiting)
        co_await followNotetakerTranscript(std::move(notetaker), token);
}

// ---- Leaving this computer's side, recalling the notetaker, offering it.

void RecordingCoordinator::abandon() {
    // Only a notetaker recording can be left running without this computer.
    if (method_ != CaptureMethod::notetaker) return;
    stopTicker();
    stopNotetakerWatch();
    if (startTask_) startTask_->cancel();
    cancelPauseTask();
    if (contextTask_) contextTask_->cancel();
    if (notetaker_) ignoredNotetakerIds_.insert(notetaker_->id);
    leaveNotetakerLiveSession();
    notetaker_.reset();
    forgetNotetakerRecording();
    Q_EMIT changed();
}

void RecordingCoordinator::retryNotetakerLeave() {
    if (!notetakerError_ || retryingNotetakerLeave_ || !notetaker_) return;
    retryingNotetakerLeave_ = true;
    Q_EMIT changed();
    spawn(this, performNotetakerLeaveRetry(*notetaker_, sessionGeneration_), "notetaker leave retry");
}

QCoro::Task<void> RecordingCoordinator::performNotetakerLeaveRetry(NotetakerBot notetaker, QUuid generation) {
    auto guard = guardOf(this);
    bool left = false;
    try {
        co_await notetakerService().cancel(notetaker.id);
        left = true;
    } catch (const std::exception& e) {
        if (guard) pemmoCritical(logLive) << "notetaker cancel retry failed:" << describeFailure(e);
    }
    if (!guard) co_return;
    if (!left) {
        try {
            const NotetakerBot fresh = co_await notetakerService().bot(notetaker.id, true);
            // Gone anyway: there is nothing left to ask of it.
            left = fresh.hasEnded();
        } catch (const std::exception&) {
        }
        if (!guard) co_return;
    }
    if (left && sessionGeneration_ == generation) notetakerError_.reset();
    retryingNotetakerLeave_ = false;
    Q_EMIT changed();
}

bool RecordingCoordinator::canOfferNotetaker() const {
    if (phase_.kind() != Phase::Kind::failed || method_ != CaptureMethod::mac) return false;
    const auto& readiness = calendar_.readiness();
    if (!readiness || readiness->notetakerAvailable != true) return false;
    return event_ && MeetingLink::forEvent(*event_).has_value();
}

} // namespace pemmo
