#include "panel/PanelFeedsHarness.h"

#include <QCoreApplication>
#include <QJsonArray>

#include "support/TestSupport.h"

namespace pemmo::test {

using Phase = RecordingCoordinator::Phase;

PanelFeedsHarness::PanelFeedsHarness() {
    companion = std::make_unique<MeetingCompanion>(lives.harness->auth->api(), *lives.defaults, lives.clock);
    model = std::make_unique<HUDViewModel>(lives.coordinator(), *companion, lives.clock);
    model->onAttention = [this] { attentionCalls += 1; };
    // The first delivery: the idle state.
    QCoreApplication::processEvents();
}

PanelFeedsHarness::~PanelFeedsHarness() {
    model.reset();
    companion.reset();
}

bool PanelFeedsHarness::goLive() {
    if (!lives.harness->signedIn()) return false;
    lives.notetakers().sendScript = {lives.step("joining_call"), lives.step("in_call_recording")};
    if (!lives.send(lives.makeEvent())) return false;
    if (!lives.nextPoll()) return false;
    if (!lives.reachPhase(Phase::Kind::live)) return false;
    // The session is open on the service's side and the model has seen the phase.
    return lives.drive([&] { return !lives.live().sessions().isEmpty() && coordinator().live().sessionId(); }) &&
           settle([&] { return model->statusText().startsWith(QStringLiteral("Pemmo Notetaker · ")); });
}

bool PanelFeedsHarness::push(const QList<QJsonObject>& messages, const std::function<bool()>& done) {
    for (const QJsonObject& message : messages)
        if (lives.live().push(message) == 0) return false;
    return settle(done);
}

bool PanelFeedsHarness::settle(const std::function<bool()>& done) {
    return waitUntil(done);
}

QStringList PanelFeedsHarness::inboxIds() const {
    QStringList ids;
    for (const HUDInbox::Item& item : model->inbox().items) ids.append(item.id);
    return ids;
}

QJsonObject PanelFeedsHarness::prompt(const QString& id, const QString& text, const QString& by) {
    QJsonObject message{{"type", "host_prompt"}, {"id", id}, {"text", text}};
    if (!by.isEmpty()) message.insert(QStringLiteral("by"), QJsonObject{{"user_id", "host-1"}, {"name", by}});
    return message;
}

QJsonObject PanelFeedsHarness::nudges(const QList<QJsonObject>& list) {
    QJsonArray array;
    for (const QJsonObject& n : list) array.append(n);
    return QJsonObject{{"type", "live_assist_update"}, {"nudges", array}};
}

QJsonObject PanelFeedsHarness::nudge(const QString& id, const QString& severity, const QStringList& supersedes) {
    return QJsonObject{{"id", id},
                       {"text", QString(QStringLiteral("Nudge ") + id)},
                       {"severity", severity},
                       {"supersedes", QJsonArray::fromStringList(supersedes)}};
}

QJsonObject PanelFeedsHarness::flare(const QString& id, const QString& note) {
    return QJsonObject{{"type", "cockpit_flare"},
                       {"id", id},
                       {"note", note},
                       {"lines", QJsonArray{}},
                       {"by", QJsonObject{{"user_id", "teammate-1"}, {"name", "Sam"}}}};
}

QJsonObject PanelFeedsHarness::line(const QString& id, const QString& text) {
    return QJsonObject{{"type", "live_transcript"}, {"result_id", id}, {"speaker", "Guest"}, {"source", "meeting"},
                       {"text", text}, {"start_ms", 1000}, {"end_ms", 2000}, {"is_partial", false}};
}

} // namespace pemmo::test
