#include "panel/NowTabRules.h"

#include <algorithm>

#include "foundation/L10n.h"
#include "panel/HUDView.h"

namespace pemmo::now {

namespace {

QString ntrTr(const char* key) { return L10n::string(QString::fromUtf8(key)); }

int ntrArrayCount(const JSONValue::Object& object, const QString& key) {
    const JSONValue value = object.value(key);
    const JSONValue::Array* array = value.asArray();
    return array ? int(array->size()) : 0;
}

} // namespace

int addressedGoalCount(const QStringList& goals, const JSONValue::Object& progress) {
    return HUDView::goalsAddressed(progress, int(goals.size()));
}

std::optional<QString> nextMeetingGoal(const QStringList& goals, const JSONValue::Object& progress) {
    for (int i = 0; i < goals.size(); ++i)
        if (!HUDView::isGoalAddressed(progress, i)) return goals[i];
    return std::nullopt;
}

QStringList focusableIds(const std::optional<HUDInbox::Item>& active, const QList<Suggestion>& moves,
                         const QList<Commitment>& commitments) {
    QStringList ids;
    ids.reserve(moves.size() + commitments.size() + 1);
    if (active) ids.append(QStringLiteral("cue:") + active->id);
    for (const Suggestion& move : moves) ids.append(QStringLiteral("move:") + move.id);
    for (const Commitment& commitment : commitments) ids.append(QStringLiteral("commitment:") + commitment.id);
    return ids;
}

std::optional<QString> effectiveFocus(const std::optional<QString>& stored, const QStringList& focusable) {
    if (stored && focusable.contains(*stored)) return stored;
    if (focusable.isEmpty()) return std::nullopt;
    return focusable.first();
}

std::optional<HUDInbox::Item> bannerCue(const std::optional<HUDInbox::Item>& active,
                                        const std::optional<QString>& focus, const QList<HUDInbox::Item>& waiting) {
    if (active && active->important && focus != QStringLiteral("cue:") + active->id) return active;
    for (auto it = waiting.crbegin(); it != waiting.crend(); ++it)
        if (it->important) return *it;
    return std::nullopt;
}

WaitingRows waitingRows(int n) {
    if (n <= 0) return {};
    return {std::max(0, n - kWaitingRowsShown), std::max(0, n - kWaitingRowsShown)};
}

StartFailureBanner startFailureBanner(RecordingCoordinator::StartFailure failure, const QString& message,
                                      bool canOfferNotetaker, bool canOpenPrivacySettings) {
    using Failure = RecordingCoordinator::StartFailure;
    StartFailureBanner banner;
    bool permission = false;
    switch (failure) {
    case Failure::microphonePermission:
        banner.title = ntrTr("Pemmo can’t use the microphone");
        banner.explanation =
            ntrTr("macOS is blocking the microphone for Pemmo. Allow it in System Settings, then try again.");
        banner.symbol = QStringLiteral("mic.slash");
        permission = true;
        break;
    case Failure::screenPermission:
        banner.title = ntrTr("Pemmo can’t hear the meeting");
        banner.explanation = ntrTr("macOS is blocking Screen & System Audio Recording for Pemmo. Allow it in System "
                                   "Settings. macOS applies it once Pemmo reopens.");
        banner.symbol = QStringLiteral("speaker.slash");
        permission = true;
        break;
    case Failure::network:
        banner.title = ntrTr("Pemmo could not be reached");
        banner.explanation = ntrTr("Nothing was recorded. Check your connection, then try again.");
        banner.symbol = QStringLiteral("wifi.exclamationmark");
        break;
    case Failure::notetaker:
        banner.title = ntrTr("The notetaker did not record this meeting");
        banner.explanation = message;
        banner.symbol = QStringLiteral("person.wave.2");
        break;
    case Failure::other:
        banner.title = ntrTr("Could not start recording");
        banner.explanation = message;
        banner.symbol = QStringLiteral("exclamationmark.triangle");
        break;
    }
    if (!message.isEmpty() && message != banner.explanation) banner.detail = message;
    banner.sendNotetaker = canOfferNotetaker;
    banner.openSettings = permission && canOpenPrivacySettings;
    banner.softRetry = permission;
    banner.accentRetry = !permission;
    return banner;
}

QString notesCountsText(const JSONValue::Object& assist) {
    const int actions = ntrArrayCount(assist, QStringLiteral("action_items"));
    const int questions = ntrArrayCount(assist, QStringLiteral("open_questions"));
    QStringList parts;
    if (actions > 0)
        parts.append(actions == 1 ? ntrTr("1 action")
                                  : L10n::format(ntrTr("%lld actions"), {QString::number(actions)}));
    if (questions > 0)
        parts.append(questions == 1 ? ntrTr("1 open question")
                                    : L10n::format(ntrTr("%lld open questions"), {QString::number(questions)}));
    return parts.join(QStringLiteral(" · "));
}

} // namespace pemmo::now
