#pragma once
// The first-run card at the top of the signed-in popover: a starting point (set up call capture
// or see a sample meeting, use a meeting notetaker, ask the assistant) and a three-step sample
// meeting tour that shows, with made-up content and without recording anything, what happens
// before, during and after a call. The popover decides when it shows and runs its three actions;
// the card keeps only its tour position and writes the capture method "notetaker" when that
// choice is taken. The tour runs choices → 1 → 2 → 3 and ends through onDismiss; nothing leads
// back to the choices. Main thread only.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace pemmo {

class UserDefaults;

class CompanionWelcomeCard final : public QWidget {
    Q_OBJECT

public:
    struct Input {
        bool captureReady = false;       // microphone and screen recording both granted
        bool notetakerAvailable = false; // the notetaker choice is offered
        bool openSample = false;         // open straight into the tour
        QStringList titles;              // one per tour step
    };
    struct Actions {
        std::function<void()> onSetup;
        std::function<void()> onAsk;
        std::function<void()> onDismiss;
    };

    // "Make Pemmo yours" on the choices, else "Sample meeting · %lld of 3" with the step from one.
    static QString titleText(std::optional<int> step);

    CompanionWelcomeCard(Input input, Actions actions, UserDefaults& defaults, QWidget* parent = nullptr);

    std::optional<int> step() const { return step_; }
    bool sampleNotetaker() const { return sampleNotetaker_; }
    // The permission state may change while the card shows.
    void setCaptureReady(bool ready);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setStep(std::optional<int> step);
    void rebuild();
    void addChoices();
    void addTourStep(int step);

    Input input_;
    Actions actions_;
    UserDefaults& defaults_;
    std::optional<int> step_;
    bool sampleNotetaker_ = false;
    bool appeared_ = false;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace pemmo
