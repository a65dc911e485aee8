// The coordinator's status texts and its handling of what the live session reports.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "capture/CaptureEngine.h"
#include "foundation/APIClient.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "insights/BattleCardMatcher.h"
#include "meetings/CalendarService.h"
#include "records/RecordingReadiness.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"
#include "panelmodel/HUDTranscriptLine.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

// The string at `path` inside `value` when every step is an object and the last is a string.
std::optional<QString> liveEventSetting(const JSONValue& value, std::span<const char* const> path) {
    JSONValue at = value;
    for (const char* step : path) {
        if (!at.isObject()) return std::nullopt;
        at = at[QString::fromLatin1(step)];
    }
    if (!at.isString()) return std::nullopt;
    return at.stringValue();
}

} // namespace

// ---- Status texts.

bool RecordingCoordinator::isPaused() const {
    if (method_ == CaptureMethod::notetaker) return notetakerPaused_;
    return capture_.isPaused();
}

bool RecordingCoordinator::isLiveDegraded() const {
    return phase_.kind() == Phase::Kind::live && live_->status().isFailed();
}

std::optional<QString> RecordingCoordinator::connectionText() const {
    if (phase_.kind() != Phase::Kind::live) return std::nullopt;
    const LiveSessionStatus& status = live_->status();
    if (status.kind() == LiveSessionStatus::Kind::reconnecting) return recordingText("Reconnecting to Pemmo…");
    if (!status.isFailed()) return std::nullopt;
    if (isPaused()) return recordingText("Lost connection to Pemmo.");
    if (method_ == CaptureMethod::notetaker) return recordingText("Connection lost · the notetaker keeps recording");
    return recordingText("Connection lost · audio is still being saved");
}

std::optional<QString> RecordingCoordinator::statusLine() const {
    if (phase_.kind() != Phase::Kind::live) return std::nullopt;
    if (isPaused()) {
        if (transcriptStatus_ && transcriptStatus_ == pauseFailureStatus_) return pauseFailureStatus_;
        return std::nullopt;
    }
    if (method_ == CaptureMethod::mac) {
        if (const auto silent = capture_.micSilentMessage()) return silent;
        if (capture_.source().kind == CaptureEngine::Source::Kind::microphoneOnly)
            return meetingAudioLostStatus_.value_or(recordingText("Meeting audio stopped"));
    }
    if (transcriptStatus_ && transcriptStatus_ != serverErrorStatus_ &&
        *transcriptStatus_ != recordingText("Reconnecting…") &&
        *transcriptStatus_ != recordingText("Reconnecting to the notetaker's transcript…"))
        return transcriptStatus_;
    if (uploadState_.kind == SegmentUploader::State::Kind::Failed)
        return recordingText("Recording · Upload needs attention");
    return std::nullopt;
}

QString RecordingCoordinator::statusSymbol() const {
    if (method_ == CaptureMethod::mac && !isPaused()) {
        if (capture_.micSilent()) return QStringLiteral("mic.slash.fill");
        if (capture_.source().kind == CaptureEngine::Source::Kind::microphoneOnly)
            return QStringLiteral("speaker.slash.fill");
    }
    return QStringLiteral("exclamationmark.triangle.fill");
}

QString RecordingCoordinator::uploadStatusText() const {
    using Kind = SegmentUploader::State::Kind;
    switch (uploadState_.kind) {
    case Kind::Idle: return recordingText("Recording upload has not started.");
    case Kind::Opening: return recordingText("Connecting the recording upload…");
    case Kind::Streaming:
        if (uploadState_.pendingBytes > 0) {
            const qint64 kb = uploadState_.pendingBytes <= 1024 ? 1 : uploadState_.pendingBytes / 1024;
            return L10n::format(recordingText("Upload queued · %lld KB pending"), {QString::number(kb)});
        }
        return recordingText("Recording upload connected");
    case Kind::Draining: return recordingText("Waiting for audio uploads to finish…");
    case Kind::Finalizing: return recordingText("Pemmo is saving the recording…");
    case Kind::Completed: return recordingText("Recording saved");
    case Kind::Failed: return L10n::format(recordingText("Upload needs attention: %@"), {uploadState_.message});
    case Kind::Abandoned: return recordingText("The recording upload is no longer available.");
    }
    return {};
}

QString RecordingCoordinator::screenContextStatusText() const {
    if (isPaused()) return recordingText("Screen capture is paused with audio.");
    const auto& readiness = calendar_.readiness();
    if (readiness && readiness->screenContextAvailable == false)
        return recordingText("Screen context is disabled by your workspace.");
    if (!screenContextEnabled_) return recordingText("Screen context is off. Enable it to let Oru see the meeting window.");
    if (!screen_) return recordingText("Screen context starts when the recording is live.");
    return screenCaptureStatusText(screen_->status(), screen_->windowTitle());
}

QString RecordingCoordinator::screenCaptureStatusText(const ScreenContextCapture::Status& status,
                                                      const std::optional<QString>& windowTitle) {
    using Kind = ScreenContextCapture::Status::Kind;
    switch (status.kind()) {
    case Kind::off: return recordingText("Screen context is off.");
    case Kind::searching: return recordingText("Looking for the meeting window…");
    case Kind::watching: {
        const QString title = windowTitle && !windowTitle->isEmpty() ? *windowTitle : recordingText("the meeting window");
        return L10n::format(recordingText("Sharing snapshots of %@"), {title});
    }
    case Kind::pausedPeopleOnly: return recordingText("No shared content detected. Snapshots are paused.");
    case Kind::capped: return recordingText("Screen context limit reached for this meeting.");
    case Kind::disabled: return recordingText("Screen context is disabled by your workspace.");
    case Kind::failed: return recordingText("Screen capture needs attention. Check permissions in Settings.");
    }
    return {};
}

std::optional<qint64> RecordingCoordinator::scheduledDuration() const {
    if (!event_) return std::nullopt;
    return event_->startTime.secsTo(event_->endTime);
}

// ---- Live-session events.

void RecordingCoordinator::handleLiveEvent(const LiveSessionClient::Event& event) {
    using Kind = LiveSessionClient::Event::Kind;
    switch (event.kind()) {
    case Kind::started: {
        if (event.resumed()) {
            setTranscriptStatus(std::nullopt);
            refreshCaptureNotice();
            loadContext();
        } else if (transcriptStatus_ == recordingText("Live transcript unavailable · the notetaker keeps recording")) {
            setTranscriptStatus(std::nullopt);
            refreshCaptureNotice();
        }
        goalsTotal_ = int(live_->goals().size());
        if (uploader_) uploader_->setLiveSessionId(live_->sessionId());
        if (live_->sessionId()) video_->setLiveSessionId(*live_->sessionId());
        if (screen_) screen_->setLiveSessionId(live_->sessionId());
        seedRoster();
        const QString language = defaults_.string(kCaptionLanguageKey).value_or(QString());
        if (!language.isEmpty())
            live_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("set_caption_language"))},
                                           {QStringLiteral("language"), JSONValue(language)}}));
        break;
    }
    case Kind::transcript:
        caption_ = live_->latestCaption();
        if (event.line() && !event.line()->isPartial) {
            utteranceCount_ += 1;
            battleCards_->match(*event.line());
        }
        break;
    case Kind::captionTranslated:
        caption_ = live_->latestCaption();
        break;
    case Kind::assist:
        if (event.assist()) {
            goalsTotal_ = std::max(goalsTotal_, int(event.assist()->goals().size()));
            goalsAddressed_ = int(event.assist()->goalsProgress());
            const QString policy =
                serverNudgePolicy_.value_or(defaults_.string(kNudgesKey).value_or(QStringLiteral("all")));
            nudge_ = selectNudge(event.assist()->nudges(), nudge_, dismissedNudgeIds_, policy);
        }
        break;
    case Kind::presence:
        participants_ = event.participants();
        break;
    case Kind::hostPrompt:
        if (event.prompt()) hostPrompts_.append(*event.prompt());
        break;
    case Kind::flare:
        if (event.flareValue()) {
            const Flare& flare = *event.flareValue();
            const QString sender = flare.by ? flare.by->userId : QString();
            const bool mine = !sender.isEmpty() && ((reviewOwnerId_ && sender == *reviewOwnerId_) ||
                                                    (sessionOwnerId_ && sender == *sessionOwnerId_));
            if (!mine) flare_ = flare;
        }
        break;
    case Kind::reaction:
        reaction_ = event.reactionValue();
        break;
    case Kind::battleCardEvent: {
        const auto& active = battleCards_->active();
        if (active && active->card.id == event.text() &&
            (event.action() == u"dismissed" || event.action() == u"used"))
            battleCards_->clearActive();
        break;
    }
    case Kind::status: {
        // Only the reconnecting text this handler put there is cleared; a silent microphone, lost
        // meeting audio or a failed resume shown there stays until its own cause clears it.
        const QString reconnecting = recordingText("Reconnecting…");
        if (event.text() == u"reconnecting") setTranscriptStatus(reconnecting);
        else if (transcriptStatus_ == reconnecting) setTranscriptStatus(std::nullopt);
        refreshCaptureNotice();
        break;
    }
    case Kind::persisted:
        utteranceCount_ = std::max(utteranceCount_, event.utteranceCount());
        break;
    case Kind::error:
        if (phase_.kind() == Phase::Kind::live) {
            serverErrorStatus_ = serverErrorText(event.text());
            setTranscriptStatus(serverErrorStatus_);
            refreshCaptureNotice();
        }
        break;
    case Kind::roster:
        mergeRoomAttendees();
        break;
    case Kind::ended:
        if (method_ == CaptureMethod::notetaker && phase_.kind() == Phase::Kind::live) refollowNotetakerTranscript();
        break;
    }
    Q_EMIT changed();
}

std::optional<Nudge> RecordingCoordinator::selectNudge(const QList<Nudge>& nudges, const std::optional<Nudge>& shown,
                                                       QSet<QString>& dismissed, const QString& policy) {
    std::optional<Nudge> result = shown;
    bool anySuperseded = false;
    QSet<QString> superseded;
    for (const Nudge& n : nudges)
        for (const QString& id : n.supersedes) {
            superseded.insert(id);
            anySuperseded = true;
        }
    if (anySuperseded) {
        dismissed.unite(superseded);
        if (result && superseded.contains(result->id)) result.reset();
    }
    if (policy == u"off") return result;
    static const QSet<QString> important{QStringLiteral("warn"), QStringLiteral("warning"), QStringLiteral("high"),
                                         QStringLiteral("important")};
    for (auto it = nudges.crbegin(); it != nudges.crend(); ++it) {
        if (dismissed.contains(it->id)) continue;
        if (policy != u"all" && !important.contains(it->severity.toLower())) continue;
        if (result && result->id == it->id) return result;
        return *it;
    }
    return result;
}

void RecordingCoordinator::loadNudgePolicy() {
    if (!event_) return;
    if (nudgePolicyTask_) nudgePolicyTask_->cancel();
    serverNudgePolicy_.reset();
    CancellationToken token;
    nudgePolicyTask_ = token;
    spawn(this, runNudgePolicyLoad(sessionGeneration_, event_->eventId, token), "nudge policy");
}

QCoro::Task<void> RecordingCoordinator::runNudgePolicyLoad(QUuid generation, QString eventId, CancellationToken token) {
    auto guard = guardOf(this);
    auto fetch = [](APIClient& api, QString path, CancellationToken token) -> QCoro::Task<std::optional<JSONValue>> {
        try {
            APIClient::Request request(QStringLiteral("GET"), std::move(path));
            const APIClient::Reply reply = co_await api.send(std::move(request), true, token);
            co_return parseJSON(reply.body);
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    };
    // The event identifier is one path segment, whatever it holds.
    auto eventTask = fetch(api_, QStringLiteral("/calendar/events/") + pathSegment(eventId) +
                                     QStringLiteral("/cockpit-settings"), token);
    auto userTask = fetch(api_, QStringLiteral("/users/settings"), token);
    const std::optional<JSONValue> eventAnswer = co_await std::move(eventTask);
    const std::optional<JSONValue> userAnswer = co_await std::move(userTask);
    if (!guard || token.isCancelled() || sessionGeneration_ != generation) co_return;
    std::optional<QString> policy;
    // The answers and their paths are named here, outside the loop's head: an initializer_list
    // built inside a pair there would end before the body reads it.
    static constexpr std::array<const char*, 3> kEventPath{"settings", "assist", "nudges"};
    static constexpr std::array<const char*, 3> kUserPath{"cockpit_settings", "assist", "nudges"};
    const std::array<std::pair<const std::optional<JSONValue>*, const std::array<const char*, 3>*>, 2> sources{
        {{&eventAnswer, &kEventPath}, {&userAnswer, &kUserPath}}};
    for (const auto& [answer, path] : sources) {
        if (!*answer) continue;
        const std::optional<QString> value = liveEventSetting(**answer, *path);
        if (value && (*value == u"all" || *value == u"important" || *value == u"off")) {
            policy = value;
            break;
        }
    }
    serverNudgePolicy_ = policy;
    if (policy == u"off") nudge_.reset();
    Q_EMIT changed();
}

void RecordingCoordinator::dismissNudge(const std::optional<QString>& identifier) {
    std::optional<QString> id = identifier;
    if (!id && nudge_) id = nudge_->id;
    if (!id) return;
    dismissedNudgeIds_.insert(*id);
    if (nudge_ && nudge_->id == *id) nudge_.reset();
    Q_EMIT changed();
}

void RecordingCoordinator::dismissHostPrompt(const QString& identifier) {
    live_->commands().dismissHostPrompt(identifier);
    hostPrompts_.removeIf([&](const HostPrompt& p) { return p.id == identifier; });
    Q_EMIT changed();
}

void RecordingCoordinator::clearFlare(const QString& identifier) {
    if (!flare_ || flare_->id != identifier) return;
    flare_.reset();
    Q_EMIT changed();
}

void RecordingCoordinator::sendFlare() {
    if (phase_.kind() != Phase::Kind::live || !live_->isHost()) return;
    const QDateTime now = clock_.now();
    if (flareSentAt_ && flareSentAt_->msecsTo(now) < std::chrono::milliseconds(kFlareCooldown).count()) return;
    // Without a socket the flare would be dropped: say nothing was signaled rather than "Signaled".
    if (!live_->hasSocket()) return;
    const QList<Utterance>& lines = live_->utterances();
    QList<Flare::Line> last;
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 3); i < lines.size(); ++i) {
        const Utterance& u = lines[i];
        last.append({live_->speakerNames().value(u.speaker, u.speaker), u.text});
    }
    live_->commands().sendFlare(last, QString());
    flareSentAt_ = now;
    Q_EMIT changed();
    CancellationToken token;
    spawn(this, flareRedraw(token), "flare redraw");
}

QCoro::Task<void> RecordingCoordinator::flareRedraw(CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(kFlareCooldown, token);
    if (guard) Q_EMIT changed();
}

void RecordingCoordinator::bookmark() {
    live_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("bookmark"))},
                                   {QStringLiteral("at_seconds"), JSONValue(double(elapsed_))}}));
    lastBookmarkSeconds_ = elapsed_;
    bookmarks_ += 1;
    Q_EMIT changed();
}

QList<RecordingCoordinator::TranscriptHit> RecordingCoordinator::searchTranscript(const QString& query,
                                                                                  int limit) const {
    const QString trimmed = query.trimmed();
    if (phase_.kind() == Phase::Kind::idle || trimmed.size() < 2) return {};
    QHash<QString, QString> names;
    for (auto it = live_->speakerNames().cbegin(); it != live_->speakerNames().cend(); ++it)
        names.insert(it.key(), it.value());
    const QList<HUDTranscriptLine> lines = HUDTranscriptLine::buildLines(live_->utterances(), {}, names);
    QList<TranscriptHit> hits;
    for (auto it = lines.crbegin(); it != lines.crend() && hits.size() < limit; ++it) {
        if (!it->text.contains(trimmed, Qt::CaseInsensitive)) continue;
        hits.append({it->id, it->speaker, it->text, formatDuration(it->startMs / 1000)});
    }
    return hits;
}

void RecordingCoordinator::tick() {
    if (!startedAt_) return;
    const std::optional<qint64> pauseMarkBefore = pausedAtElapsed_;
    const std::optional<QString> noticeBefore = lastCaptureNotice_;
    elapsed_ = startedAt_->secsTo(clock_.now());
    if (uploader_) uploader_->setRecordingTime(elapsed_);
    syncPauseMark();
    refreshCaptureNotice();
    if (pausedAtElapsed_ != pauseMarkBefore || lastCaptureNotice_ != noticeBefore) Q_EMIT changed();
    Q_EMIT elapsedChanged();
}

void RecordingCoordinator::syncPauseMark() {
    if (phase_.kind() == Phase::Kind::live && isPaused()) {
        if (!pausedAtElapsed_) {
            pausedAtElapsed_ = elapsed_;
            announce(recordingText(method_ == CaptureMethod::notetaker ? "Notetaker paused" : "Capture paused"), false);
        }
        return;
    }
    if (pausedAtElapsed_) {
        pausedAtElapsed_.reset();
        if (phase_.kind() == Phase::Kind::live) announce(recordingText("Capture resumed"), false);
    }
}

QCoro::Task<void> RecordingCoordinator::slowReconnectWatch(QUuid generation, CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(kSlowReconnectDelay, token);
    if (!guard || token.isCancelled()) co_return;
    slowReconnectTask_.reset();
    if (sessionGeneration_ == generation && isLiveDegraded() && live_->reconnectExhausted()) live_->retry(false);
}

} // namespace pemmo
