#pragma once
// The phone window's content: one pane at a time, picked from the engine's snapshot (paneFor):
// the dial pad while idle, the incoming call while one rings, the call from "preparing" to
// "ending", the wrap-up while the call waits to be logged. Every pane is rebuilt from the next
// snapshot, so a command shows its effect only when the engine reports it.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "phone/PhoneSnapshot.h"

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace pemmo {

class PhoneController;
class RoundControl;

class PhoneView final : public QWidget {
    Q_OBJECT

public:
    enum class Pane { dialPad, incoming, call, wrapUp };
    enum class Tab { call, oru };
    // The sheets the call pane presents over the window.
    enum class CallSheet { transfer, voicemail, people };

    static Pane paneFor(const PhoneSnapshot& snapshot);

    explicit PhoneView(PhoneController& controller, QWidget* parent = nullptr);
    // A still view of `snapshot` with `draft` in the dial pad, for pictures: its controls do nothing.
    PhoneView(const PhoneSnapshot& snapshot, const QString& draft, QWidget* parent = nullptr);

    Pane pane() const { return pane_; }
    Tab tab() const { return tab_; }
    // Reads the controller (or the still snapshot) again.
    void refresh();

    // For tests.
    QLineEdit* dialField() const { return dialField_; }
    QLabel* title() const;
    RoundControl* control(const QString& name) const;

private:
    void build();
    void applyEnvironment();
    QWidget* buildDialPad();
    QWidget* buildIncoming();
    QWidget* buildCall();
    QWidget* buildWrapUp();
    void send(const QString& action);
    void placeCall();
    PhoneSnapshot snapshot() const;

    QPointer<PhoneController> controller_;
    PhoneSnapshot still_;
    QString stillDraft_;
    Pane pane_ = Pane::dialPad;
    Tab tab_ = Tab::call;
    QStackedLayout* stack_ = nullptr;
    QLabel* lineStatus_ = nullptr;
    QLabel* blocker_ = nullptr;
    QLineEdit* dialField_ = nullptr;
    RoundControl* dialButton_ = nullptr;
    QLabel* incomingName_ = nullptr;
    QLabel* incomingDetail_ = nullptr;
    QLabel* callName_ = nullptr;
    QLabel* callStatus_ = nullptr;
    QWidget* callTabPage_ = nullptr;
    QWidget* oruTabPage_ = nullptr;
    QLabel* wrapName_ = nullptr;
    QLabel* wrapDetail_ = nullptr;
};

} // namespace pemmo
