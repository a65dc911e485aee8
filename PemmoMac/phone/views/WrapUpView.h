#pragma once
// The phone window's pane after a call: how it ended, one outcome from the workspace's list
// (seeded from the way the call ended), an optional qualification recap, the call notes, a
// follow-up task with an exact callback moment and zone, the do-not-call entry, and the log
// buttons. Logging is one awaited "logOutcome" request to the engine; the pane only learns true
// or false and stays while the engine stays in "wrapping_up". A pending save turns the pane into a
// retry form that never resends the follow-up.
//
// Contract: main thread. The view state (outcome, notes, follow-up, do-not-call, saving, the form
// error) lives as long as the pane; update() passes a newer snapshot and keeps it. The pane seeds
// once, when made. Notes go to the controller at every edit and to the engine 350 ms after the
// last edit (on the controller's clock) and at once on leave when the draft is dirty, only while
// the engine's current call is still this call. One "logOutcome" at a time.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <expected>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "phone/PhoneRecords.h"
#include "phone/PhoneSnapshot.h"
#include "phone/views/CallNotesSender.h"
#include "platform/Async.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class Clock;
class CoverageRing;
class FlowLayout;
class NotesEditor;
class PemmoButton;
class PhoneController;

class WrapUpView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds notesDelay = CallNotesSender::delay;

    // ---- Decisions.
    // The attempt outcomes followed by the follow-on ones.
    static QList<CallOutcome> outcomeList(const JSONValue& dispositions);
    // The last segment of a zone identifier with "_" as spaces ("America/New_York" → "New York").
    static QString timezoneLabel(const QString& identifier);
    // "UTC", the callback zone, the computer's zone and the contact's zone, each once, in order.
    static QStringList timezoneChoices(const QString& callbackZone, const QString& systemZone,
                                       const std::optional<QString>& contactZone = std::nullopt);
    // The "followUp" member, or the form error: a moment not after `now`, then a blank title.
    static std::expected<JSONValue, QString> followUpMember(const QString& title, const QDateTime& callbackAt,
                                                            const QString& zone, const QDateTime& now);
    // The "doNotCall" member: the scope ("number" without a contact record), the unsubscribe
    // flag (never for a number) and the trimmed reason when any is left.
    static JSONValue doNotCallMember(bool hasContactRecord, const QString& scope, bool unsubscribe, const QString& reason);
    // The outcome the pane opens with: none while a save is pending; the call's suggestion only
    // when the list offers it.
    static std::optional<QString> seededOutcome(const PhoneCall& call, const QList<CallOutcome>& outcomes, bool pending);
    // The wall-clock moment of `utc` in `zone` (the computer's zone when the system does not know
    // it), and back.
    static QDateTime wallClock(const QDateTime& utc, const QString& zone);
    static QDateTime fromWallClock(const QDateTime& wall, const QString& zone);

    // `controller` may be null for a still picture (then nothing is sent).
    WrapUpView(const PhoneCall& call, const PhoneSnapshot& snapshot, PhoneController* controller,
               const QList<ScorecardDimension>& dims, QWidget* parent = nullptr);
    ~WrapUpView() override;

    // A newer snapshot of the same wrap-up; the view state stays.
    void update(const PhoneCall& call, const PhoneSnapshot& snapshot, const QList<ScorecardDimension>& dims);

    // ---- Operations.
    void selectOutcome(const QString& value);
    // An edit of the notes (as typed).
    void editNotes(const QString& text);
    void addOpenItemsToNotes(const QString& text);
    QString primaryTitle() const;
    void save(bool completeStep, bool pauseSession);
    void finishLater();
    // Sends the pending notes; the phone view calls it when the pane goes away.
    void onLeave();
    bool followUpRequired() const;
    bool pending() const { return snapshot_.pendingSave; }

    // ---- View state (read by tests; the setters are for pictures and tests).
    const std::optional<QString>& outcome() const { return outcome_; }
    const QString& notes() const { return notes_; }
    bool saving() const { return saving_; }
    const std::optional<QString>& formError() const { return formError_; }
    const QDateTime& callbackAt() const { return callbackAt_; }
    void setCallbackAt(const QDateTime& at);
    const QString& callbackZone() const { return callbackZone_; }
    void setCallbackZone(const QString& zone);
    const QString& dncScope() const { return dncScope_; }
    void setFollowUp(bool on);
    void setRecapOpen(bool open);
    void setFormErrorForPicture(const QString& error);
    void setSavingForPicture(bool saving);

    // The visible primary log button (the do-not-call form is a button of its own).
    AccentButton* primaryButton() const;
    NotesEditor* notesEditor() const { return notesEditor_; }

private:
    void build();
    void applyPalette();
    QWidget* buildHeader();
    QWidget* buildOutcomes();
    QWidget* buildRecap();
    QWidget* buildDoNotCall();
    QWidget* buildFollowUp();
    QWidget* buildActions();
    void seed();
    void render();
    void renderChips();
    void renderRecap();
    void renderZones();
    void notesChanged(const QString& text);
    void shortcut();
    bool hasContactRecord() const;
    QCoro::Task<void> sendLog(JSONValue body);
    QCoro::Task<void> sendDismiss();
    Clock& clock() const;

    PhoneCall call_;
    PhoneSnapshot snapshot_;
    QPointer<PhoneController> controller_;
    QList<ScorecardDimension> dims_;

    // View state.
    std::optional<QString> outcome_;
    QString notes_;
    bool followUp_ = false;
    QString followUpTitle_;
    QDateTime callbackAt_;
    QString callbackZone_;
    QString dncScope_ = QStringLiteral("contact");
    QString dncReason_;
    bool dncUnsubscribe_ = false;
    bool saving_ = false;
    std::optional<QString> formError_;
    CallNotesSender notesSender_{this};
    bool left_ = false;

    QList<CallOutcome> shownOutcomes_;
    std::optional<QString> shownChipOutcome_;
    QList<ScorecardDimension> shownDims_;
    QStringList shownZones_;

    QVBoxLayout* column_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QWidget* outcomeGroup_ = nullptr;
    FlowLayout* chips_ = nullptr;
    QWidget* recap_ = nullptr;
    QToolButton* recapToggle_ = nullptr;
    QWidget* recapCard_ = nullptr;
    QVBoxLayout* recapColumn_ = nullptr;
    QWidget* dncCard_ = nullptr;
    QButtonGroup* scopeGroup_ = nullptr;
    QRadioButton* scopeContact_ = nullptr;
    QRadioButton* scopeNumber_ = nullptr;
    QRadioButton* scopeAccount_ = nullptr;
    QLabel* scopeFixed_ = nullptr;
    QLineEdit* reasonField_ = nullptr;
    QCheckBox* unsubscribe_ = nullptr;
    QLabel* pendingNotice_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    QCheckBox* followUpBox_ = nullptr;
    QWidget* followUpCard_ = nullptr;
    QLineEdit* followUpTitleField_ = nullptr;
    QDateTimeEdit* callbackEdit_ = nullptr;
    QComboBox* zonePicker_ = nullptr;
    NotesEditor* notesEditor_ = nullptr;
    AccentButton* saveNotes_ = nullptr;
    AccentButton* primary_ = nullptr;
    AccentButton* primaryDnc_ = nullptr;
    PemmoButton* saveAndPause_ = nullptr;
    PemmoButton* finish_ = nullptr;
    QLabel* finishLabel_ = nullptr;
    QLabel* pauseLabel_ = nullptr;
    QLabel* pickHint_ = nullptr;
    QShortcut* shortcut_ = nullptr;
};

} // namespace pemmo
