#pragma once
// The panes of a call: the incoming call (answer with Return, decline with Escape) and the call
// in progress (consent line, company, conversation guide, the hand-off banner, live notes, dial
// tones, audio settings, connection error, extra participants), with the small views they embed.
//
// Contract: main thread. Both panes are rebuilt from the engine's latest snapshot. The call pane's
// notes go to the controller at every edit and to the engine 350 ms after the last edit (on the
// controller's clock) and at once when the pane goes away, only while the engine's current call
// is still the pane's call. While the keypad shows, an application event filter takes tone keys
// typed into the phone window (not into a text field) during a connected call.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "phone/PhoneSnapshot.h"
#include "phone/views/CallNotesSender.h"
#include "platform/Async.h"

class QLabel;
class QKeyEvent;
class QPlainTextEdit;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class PemmoButton;
class PhoneController;
class PhoneEngine;

// A warm transfer or voicemail drop in progress, read from the call's "activeControl".
struct CallHandOff {
    QString kind;
    std::optional<QString> state;
    QString operationId;
    bool targetAnswered = false;

    static std::optional<CallHandOff> read(const JSONValue& activeControl);
    QString bannerText() const;
    // "Complete handoff" and "Return to contact" show.
    bool offersButtons() const;
    // "Complete handoff" is enabled.
    bool canComplete() const { return targetAnswered; }
};

// A multi-line notes field with a placeholder while it is empty.
class NotesEditor final : public QWidget {
    Q_OBJECT

public:
    NotesEditor(const QString& placeholder, int minHeight, QWidget* parent = nullptr);

    QString text() const;
    // Does not emit edited().
    void setText(const QString& text);
    QPlainTextEdit* editor() const { return editor_; }
    bool placeholderShown() const;

Q_SIGNALS:
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* editor_;
    QLabel* placeholder_;
    bool quiet_ = false;
};

class AudioSettings final : public QWidget {
    Q_OBJECT

public:
    AudioSettings(const PhoneSnapshot& snapshot, PhoneEngine* engine, QWidget* parent = nullptr);
    // "setMic" / "setSpeaker" with the device id, or null for the system default.
    static void sendDevice(PhoneEngine* engine, const QString& command, const std::optional<QString>& id);
};

class ParticipantsList final : public QWidget {
    Q_OBJECT

public:
    ParticipantsList(const QList<PhoneSnapshot::Participant>& participants, PhoneEngine* engine, bool busy,
                     QWidget* parent = nullptr);
    static QString stateText(const QString& status);
    // A participant whose line has not ended can be hung up.
    static bool hasHangUp(const QString& status);
};

class IncomingView final : public QWidget {
    Q_OBJECT

public:
    // `controller` may be null for a still picture.
    IncomingView(const PhoneCall& call, PhoneController* controller, QWidget* parent = nullptr);

    void setCall(const PhoneCall& call);
    void answer();
    void decline();
    bool answering() const { return answering_; }
    void setAnsweringForPicture(bool answering);
    QString hintText() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();

    PhoneCall call_;
    QPointer<PhoneController> controller_;
    bool answering_ = false;
    QLabel* name_ = nullptr;
    QLabel* counterpart_ = nullptr;
    QLabel* calledLine_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* answerTitle_ = nullptr;
    QWidget* ring_ = nullptr;
    class Avatar* avatar_ = nullptr;
};

class CallPane final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds notesDelay = CallNotesSender::delay;
    static constexpr int keptTones = 24;

    // The tones heading after `key`: the last 24 characters, the new key included.
    static QString tonesAfter(const QString& tones, const QString& key);
    // Whether the key filter takes a key press as a dial tone.
    struct KeyPress {
        bool inPhoneWindow = false;
        bool focusIsText = false;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString state; // the engine's call state
    };
    static bool takesTone(const KeyPress& press);

    // `controller` may be null for a still picture (then `snapshot` is all it shows).
    CallPane(const PhoneSnapshot& snapshot, PhoneController* controller, QWidget* parent = nullptr);
    ~CallPane() override;

    void setSnapshot(const PhoneSnapshot& snapshot);
    bool showKeypad() const { return showKeypad_; }
    void setShowKeypad(bool show);
    bool showAudio() const { return showAudio_; }
    void setShowAudio(bool show);

    void appendTone(const QString& key);
    void completeHandoff();
    void returnToContact();
    // Sends pending notes; the phone view calls it when the pane stops showing.
    void onLeave();

    const QString& tones() const { return tones_; }
    QString notes() const;
    NotesEditor* notesEditor() const { return notesEditor_; }
    void setTonesForPicture(const QString& tones) { tones_ = tones; render(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void seedNotes();
    void notesChanged(const QString& text);
    void installKeyMonitor();
    void removeKeyMonitor();
    void render();

    PhoneSnapshot snapshot_;
    PhoneCall call_;
    QPointer<PhoneController> controller_;
    bool showKeypad_ = false;
    bool showAudio_ = false;
    QString tones_;
    std::optional<std::optional<QString>> seededFor_;
    CallNotesSender notesSender_{this};
    bool keyMonitor_ = false;
    bool left_ = false;

    QVBoxLayout* column_ = nullptr;
    QWidget* top_ = nullptr;
    NotesEditor* notesEditor_ = nullptr;
    QWidget* bottom_ = nullptr;
};

} // namespace pemmo
