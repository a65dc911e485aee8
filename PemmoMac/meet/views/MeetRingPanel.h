#pragma once
// The incoming-Meet panel: a small frameless card that hangs 12 px below the top of the usable
// area of the screen under the pointer, on top of everything, never focused, on every desktop and
// out of the taskbar. present() places it, fades it in over 0.18 s and (re)starts the ring: a
// chime and a 3 s wait, ten times, then the panel dismisses itself (at 30 s). The chime sounds only
// while the "Ring for Pemmo Meets" preference is on (read at every step); the panel shows and goes
// all the same. dismiss() stops the ring and hides the panel at once.
//
// It hosts the ring card (MeetRingView) of the ringing invitation.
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
class MeetRingView;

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
    MeetRingView* card() const { return card_; }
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
    MeetRingView* card_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    CancellationToken ringTask_;
};

} // namespace pemmo
