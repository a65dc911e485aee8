#pragma once
// The phone window's content: one pane at a time, picked from the engine's snapshot (paneFor):
// the dial pad while idle, the incoming call while one rings, the call from "preparing" to
// "ending" (its Call tab, or the assistant's pane on its Oru tab), the wrap-up while the call waits
// to be logged. Every pane is rebuilt from the next
// snapshot, so a command shows its effect only when the engine reports it.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "phone/PhoneSnapshot.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace pemmo {

class CallActionSheet;
class CallPane;
class DialPadView;
class IncomingView;
class OruPane;
class PhoneController;
class WrapUpView;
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
    // The dial pad's number field.
    QLineEdit* dialField() const;
    QLabel* title() const;
    RoundControl* control(const QString& name) const;
    DialPadView* dialPad() const { return dialPad_; }
    IncomingView* incomingView() const { return incomingView_; }
    CallPane* callPane() const { return callPane_; }
    CallActionSheet* sheet() const { return sheet_; }
    // The wrap-up while the engine wraps a call up (made when that starts, gone when it ends).
    WrapUpView* wrapUpView() const { return wrapUpView_; }
    OruPane* oruPane() const { return oruPane_; }
    void showTab(Tab tab);

    // The call pane's dial-tone keypad and audio settings.
    bool showKeypad() const { return showKeypad_; }
    void setShowKeypad(bool show);
    bool showAudio() const { return showAudio_; }
    void setShowAudio(bool show);
    // Shows `kind` as a modal card over the window (Escape or its close button dismisses it).
    void presentSheet(CallSheet kind);
    void dismissSheet();

private:
    void build();
    void applyEnvironment();
    QWidget* buildDialPad();
    QWidget* buildIncoming();
    QWidget* buildCall();
    QWidget* buildWrapUp();
    void send(const QString& action);
    void placeCall();
    void resizeEvent(QResizeEvent* event) override;
    void layoutSheet();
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
    DialPadView* dialPad_ = nullptr;
    IncomingView* incomingView_ = nullptr;
    CallPane* callPane_ = nullptr;
    CallActionSheet* sheet_ = nullptr;
    QWidget* sheetScrim_ = nullptr;
    bool showKeypad_ = false;
    bool showAudio_ = false;
    QWidget* wrapHost_ = nullptr;
    WrapUpView* wrapUpView_ = nullptr;
    bool makingWrapUp_ = false;
    OruPane* oruPane_ = nullptr;
    QPushButton* callTabButton_ = nullptr;
    QPushButton* oruTabButton_ = nullptr;
};

} // namespace pemmo
