#pragma once
// The meeting panel's model fed by a real recording coordinator: a notetaker meeting against the
// development service on the test clock, whose live session the test pushes messages into. The
// model and the meeting companion run on the same clock, so the flash, note and undo timers move
// only when the test moves it.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDViewModel.h"
#include "recording/NotetakerLives.h"

namespace pemmo::test {

class PanelFeedsHarness {
public:
    PanelFeedsHarness();
    ~PanelFeedsHarness();

    RecordingCoordinator& coordinator() { return lives.coordinator(); }
    // Sends a notetaker to a new meeting and waits until it is live; it stays live to the end.
    bool goLive();
    // Pushes messages on the open live session, in order, then runs the event loop until `done`.
    bool push(const QList<QJsonObject>& messages, const std::function<bool()>& done);
    // Runs the event loop (the clock stands still) until `done`.
    static bool settle(const std::function<bool()>& done);
    // The inbox's item ids, in order.
    QStringList inboxIds() const;

    // Messages as the service sends them.
    static QJsonObject prompt(const QString& id, const QString& text, const QString& by = QString());
    static QJsonObject nudges(const QList<QJsonObject>& nudges);
    static QJsonObject nudge(const QString& id, const QString& severity, const QStringList& supersedes = {});
    static QJsonObject flare(const QString& id, const QString& note);
    static QJsonObject line(const QString& id, const QString& text);

    NotetakerLives lives;
    std::unique_ptr<MeetingCompanion> companion;
    std::unique_ptr<HUDViewModel> model;
    int attentionCalls = 0;
};

} // namespace pemmo::test
