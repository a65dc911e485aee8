#pragma once
// The status area's card of a meeting the detector found running while nothing is recorded: the
// meeting's calendar title (or the meeting application's name), one line on what the user can do,
// and the choices to listen on this computer, to send the service's notetaker instead (when that
// is possible) or to say it is not a meeting to record.
//
// The card keeps no state: its owner builds a new one for each detection. Main thread only.
#include <QString>
#include <functional>

#include "popover/PopoverCardSurface.h"
#include "meetings/MeetingDetector.h"

class QLabel;

namespace pemmo {

class PemmoButton;

class DetectedCard final : public PopoverCardSurface {
    Q_OBJECT

public:
    // The event's title; else "%@ call in progress" with the platform's name (not translated).
    static QString title(const MeetingDetector::Detected& detected);
    // Not on the calendar, the notetaker possible, or neither.
    static QString subtitle(const MeetingDetector::Detected& detected, bool canSendNotetaker);

    DetectedCard(MeetingDetector::Detected detected, bool canSendNotetaker, std::function<void()> onListen,
                 std::function<void()> onSendNotetaker, std::function<void()> onDismiss, QWidget* parent = nullptr);

    const MeetingDetector::Detected& detected() const { return detected_; }
    // The controls, for checks: the notetaker button is null when not offered.
    PemmoButton* listenButton() const { return listen_; }
    PemmoButton* notetakerButton() const { return notetaker_; }
    PemmoButton* dismissButton() const { return dismiss_; }
    QString titleText() const;
    QString subtitleText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void layTitle();

    MeetingDetector::Detected detected_;
    QString fullTitle_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    PemmoButton* listen_ = nullptr;
    PemmoButton* notetaker_ = nullptr;
    PemmoButton* dismiss_ = nullptr;
};

} // namespace pemmo
