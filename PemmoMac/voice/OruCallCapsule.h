#pragma once
// The one-row capsule of a telephone call with the assistant: which way the call goes, what it is
// doing, a pulsing dot while someone speaks or listens, the last line said, the running call time
// and a button that opens the call's conversation.
//
// Self-contained: built on the call monitor, it shows itself while the monitor has a current call
// and hides when it has none (through the ended call's linger), so a host only places it in a
// layout and says what `onOpen` does. Only the elapsed time repaints each second, and only while
// the capsule is shown and the call has not ended.
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "voice/OruCallMonitor.h"

class QLabel;
class QHBoxLayout;

namespace pemmo {

class Clock;
class PemmoButton;
class PulseDot;
class SymbolIcon;

class OruCallCapsule final : public QWidget {
    Q_OBJECT

public:
    OruCallCapsule(OruCallMonitor& monitor, Clock& clock, QWidget* parent = nullptr);
    ~OruCallCapsule() override;

    // What the open button runs; the hosts open the call's conversation
    // (OruCallMonitor::conversationURL of `call()`).
    std::function<void()> onOpen;
    // The capsule sits on a dark surface.
    void setOnDark(bool onDark);
    bool onDark() const { return onDark_; }

    const std::optional<OruLiveCall>& call() const { return call_; }

    // "Call with Oru ended", "Oru is calling you" or "On the phone with Oru".
    static QString statusTitle(const OruLiveCall& call);
    // Whole seconds from the start to the end (or to `at` while live), never below 0.
    static qint64 elapsedSeconds(const OruLiveCall& call, const QDateTime& at);
    // While someone speaks or listens.
    static bool showsPulse(OruCallState state);
    // The newest caption as shown: the user's between curly quotation marks.
    static QString captionLine(const OruCallCaption& caption);

    // For tests and the gallery: the parts as shown now.
    QString titleText() const;
    QString captionText() const;
    QString elapsedText() const;
    QString symbol() const;
    bool pulseShown() const;
    PemmoButton* openButton() const { return open_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class ElapsedText;
    class CaptionText;

    void follow();
    void rebuild();
    void updateTicking();

    OruCallMonitor& monitor_;
    Clock& clock_;
    std::optional<OruLiveCall> call_;
    bool onDark_ = false;
    QHBoxLayout* row_ = nullptr;
    SymbolIcon* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QHBoxLayout* statusRow_ = nullptr;
    PulseDot* pulse_ = nullptr;
    std::optional<OruCallState> pulseState_;
    CaptionText* caption_ = nullptr;
    ElapsedText* elapsed_ = nullptr;
    PemmoButton* open_ = nullptr;
};

} // namespace pemmo
