#pragma once
// The assistant's pane of a call (the phone window's Oru tab): whether the assistant listens yet,
// the call's scorecard (not for a test call), the running summary with the topic, the suggested
// moves (handled or dismissed), the commitments to confirm, the last three things the assistant
// noticed that belong to no scorecard dimension, and "Flag this moment" while the call is live.
//
// It keeps nothing of its own: everything comes from the engine's snapshot (the call, its
// scorecard dimensions, the elapsed time) and the live session that follows the call, re-read
// whenever the phone controller or that session publishes a change. Its controls act through the
// live session's commands, which drop the item locally and send nothing without a socket.
// Main thread.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "live/LiveAssistState.h"
#include "live/LiveSessionTypes.h"
#include "phone/PhoneSnapshot.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class LiveSessionClient;
class PemmoButton;
class PhoneController;
class ScorecardTracker;
class SignalIcon;

class OruPane final : public QWidget {
    Q_OBJECT

public:
    // What the pane reads of the live session.
    struct Live {
        LiveSessionStatus status = LiveSessionStatus::idle();
        std::optional<QString> methodology;
        LiveAssistState assist;
    };

    // The nudges shown under "Oru noticed": those whose "dimension" names no key of `dims`
    // (ignoring case), the last three of them, in order.
    static QList<Nudge> noticedNudges(const QList<Nudge>& nudges, const QList<ScorecardDimension>& dims);
    // A severity drawn as a warning ("warn", "warning", "high", "important", any case).
    static bool warns(const QString& severity);

    // Follows the controller's engine and the live session of its current call.
    explicit OruPane(PhoneController& controller, QWidget* parent = nullptr);
    // A still pane for pictures: its controls do nothing.
    OruPane(const PhoneSnapshot& snapshot, Live live, QWidget* parent = nullptr);

    // Reads the snapshot and the live session again.
    void refresh();
    // The "Flag this moment" action (the button calls it).
    void flagMoment();

    // For tests.
    ScorecardTracker* tracker() const { return tracker_; }
    QLabel* statusLine() const { return statusText_; }

private:
    void build();
    void follow(LiveSessionClient* live);
    Live readLive() const;
    PhoneSnapshot snapshot() const;
    void rebuildAssist(const Live& live, const QList<ScorecardDimension>& dims);
    QWidget* heading(const char* key, QWidget* parent);

    QPointer<PhoneController> controller_;
    QPointer<LiveSessionClient> live_;
    PhoneSnapshot still_;
    Live stillLive_;
    std::optional<std::pair<LiveAssistState, QList<ScorecardDimension>>> shownAssist_;

    QVBoxLayout* column_ = nullptr;
    QWidget* status_ = nullptr;
    SignalIcon* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    ScorecardTracker* tracker_ = nullptr;
    QWidget* assist_ = nullptr;
    QVBoxLayout* assistColumn_ = nullptr;
    PemmoButton* flag_ = nullptr;
};

} // namespace pemmo
