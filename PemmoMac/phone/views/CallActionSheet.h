#pragma once
// The small forms over a running call: transfer it (to a number or a teammate, directly or
// introduced first on a conference bridge), leave a saved voicemail recording, or add a person.
// The sheet loads what its form needs when it is shown, sends one request at a time, closes
// itself when the request succeeds and keeps the form with the failure text otherwise.
//
// Contract: main thread. The controller must outlive the sheet; a request still running when the
// sheet closes completes, and its answer is dropped if the sheet is gone.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "phone/PhoneRecords.h"
#include "phone/views/PhoneView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class PhoneController;

class CallActionSheet final : public QWidget {
    Q_OBJECT

public:
    using Kind = PhoneView::CallSheet;

    // A transfer destination or a person to add: a number that dials.
    static bool acceptsNumber(const QString& typed);
    static QString title(Kind kind);

    CallActionSheet(Kind kind, PhoneController* controller, std::function<void()> onClose, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void loadOptions();
    void submitTransfer();
    void dropRecording();
    void addPerson();
    bool isConference() const;

    // ---- State (tests and pictures).
    QString mode = QStringLiteral("cold");
    QString targetKind = QStringLiteral("phone");
    QString target;
    QString teammate;
    QList<Teammate> teammates;
    QList<VoicemailTemplate> templates;
    QString templateId;
    bool greetingFinished = false;
    QString person;
    bool busy = false;
    std::optional<QString> error;
    bool loadingOptions = false;
    std::optional<QString> optionsError;
    bool optionsLoaded = false;
    // For pictures: a conference call without a controller.
    bool conferenceForPicture = false;

    bool transferEnabled() const;
    bool dropEnabled() const;
    bool dialEnabled() const;
    // Rebuilds the form from the state.
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> runLoad();
    QWidget* transferForm();
    QWidget* voicemailForm();
    QWidget* peopleForm();

    Kind kind_;
    QPointer<PhoneController> controller_;
    std::function<void()> onClose_;
    void refreshEnables();

    QVBoxLayout* body_ = nullptr;
    QPointer<AccentButton> action_;
    bool shownOnce_ = false;
};

} // namespace pemmo
