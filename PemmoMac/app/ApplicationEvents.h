#pragma once
// What reaches the application from outside and is dispatched to the routing: URLs handed over by
// a second start, the user's answers to the application's local notifications (whoever posted
// them), and the machine going to sleep and waking up.
//
// Sleep: logind gives a few seconds' delay, while stopping a capture can take much longer. So a
// capture on this computer is stopped at will-sleep, and the delay is released as soon as the
// capture engine has stopped (the audio is then in the spool), at the latest after 4 s, at once
// when nothing runs; the save finishes after wake. A notetaker session runs on: it is the
// service's notetaker in a meeting that goes on without this computer.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

#include <QCoroTask>

namespace pemmo {

class AppState;
class SleepInhibitor;
struct NotificationResponse;

class ApplicationEvents final : public QObject {
    Q_OBJECT

public:
    // How long will-sleep holds the machine awake for a capture to stop.
    static constexpr std::chrono::milliseconds kSleepParkLimit{4000};

    explicit ApplicationEvents(AppState& app, QObject* parent = nullptr);
    ~ApplicationEvents() override;

    // ---- URLs
    // Every URL in order, one routing call each.
    void openURLs(const QList<QUrl>& urls);
    // A URL in text (a hand-off): nothing when it is not a valid URL, or when it is a "pemmo:" link
    // whose host is not written as the URL reads it ("pemmo://OPEN"): destinations match exactly,
    // and only the text still shows the letters as written.
    void openURLText(const QString& text);

    // ---- Notification answers
    // One answer to a notification of this application, routed by its "kind".
    void didReceive(const NotificationResponse& response);

    // ---- Sleep and wake
    void willSleep();
    void didWake();
    // Follows the inhibitor's sleep and wake and takes its first delay. Without one, sleep and
    // wake come only through willSleep() and didWake().
    void attachSleepInhibitor(std::unique_ptr<SleepInhibitor> sleep);
    SleepInhibitor* sleepInhibitor() const { return sleep_.get(); }

private:
    QCoro::Task<void> reminderListen(QString eventId);
    QCoro::Task<void> parkForSleep(bool stopping);

    AppState& app_;
    std::unique_ptr<SleepInhibitor> sleep_;
    int sleepGeneration_ = 0;
};

} // namespace pemmo
