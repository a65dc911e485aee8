#pragma once
// The incoming-Meet panel: a small frameless card that hangs 12 px below the top of the usable
// area of the screen under the pointer, on top of everything, never focused, on every desktop and
// out of the taskbar. present() places it, fades it in over 0.18 s and (re)starts the ring: a
// chime and a 3 s wait, ten times, then the panel dismisses itself (at 30 s). The chime sounds only
// while the "Ring for Pemmo Meets" preference is on (read at every step); the panel shows and goes
// all the same. dismiss() stops the ring and hides the panel at once.
//
// The card shows the ringing invitation (MeetController::ring) with Join and Decline.
// Main thread; the ring loop runs on the clock and ends when cancelled or the panel is hidden.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

#include "meet/MeetController.h"
#include "platform/Async.h"
#include "platform/Clock.h"

class QLabel;
class QVariantAnimation;

namespace pemmo {

class LanguageService;
class ThemeStore;
class PemmoButton;

// The incoming-Meet card: who started it where, with Join and Decline.
class MeetRingCard final : public QWidget {
    Q_OBJECT

public:
    explicit MeetRingCard(MeetController& controller, QWidget* parent = nullptr);
    QLabel* summaryLabel() const { return summary_; }
    PemmoButton* joinButton() const { return join_; }
    PemmoButton* declineButton() const { return decline_; }
    // Run after Decline dismissed the ring (the panel hides itself through it).
    std::function<void()> onDecline;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    MeetController& controller_;
    QLabel* summary_;
    PemmoButton* join_;
    PemmoButton* decline_;
};

class MeetRingPanel final : public QObject, public MeetRingHandle {
    Q_OBJECT

public:
    static constexpr QSize kSize{380, 150};
    static constexpr int kTopGap = 12;
    static constexpr int kSteps = 10;
    static constexpr std::chrono::milliseconds kStep{3000};

    MeetRingPanel(MeetController& controller, LanguageService& languages, ThemeStore& theme, Clock& clock = Clock::system(),
                  QObject* parent = nullptr);
    ~MeetRingPanel() override;

    QWidget* panel() const { return panel_.get(); }
    MeetRingCard* card() const { return card_; }
    // Whether the chime sounds (the alert preference; always, unless set).
    std::function<bool()> ringEnabled;
    // Plays one chime (the kit's ring chime by default).
    std::function<void()> playChime;

    void present() override;
    void dismiss() override;
    // Where the panel goes on a screen whose usable area is `available`.
    static QPoint placement(const QRect& available);

private:
    QCoro::Task<void> ringLoop(CancellationToken token);

    Clock& clock_;
    std::unique_ptr<QWidget> panel_;
    MeetRingCard* card_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    CancellationToken ringTask_;
};

} // namespace pemmo
