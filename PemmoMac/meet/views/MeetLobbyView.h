#pragma once
// The device check before entering a Meet room: the stage's camera preview on the left (covered
// by the user's avatar until the preview runs), and on the right the room's name and code, the
// microphone and camera switches, the device pickers, the stage's error and Cancel / Join now.
//
// It keeps only the user's choices: the two switches are stored ("pemmo.meet.lobby.muted",
// "pemmo.meet.lobby.camera") and outlive it, the three device picks are forgotten with it.
// Devices, selections and errors come from the stage's state; actions go through the engine's
// commands and the controller. Shown: the stage loads, devices refresh, the preview is asked for
// when the camera is on; gone: the preview stops. A failed preview for "on" posts the camera
// notice, even after the lobby is gone. Return joins and Escape cancels while it shows.
// Main thread.
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

#include "notify/UserChatMessages.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace pemmo {

class CopyButton;
class MeetController;
class MeetEngine;
class MeetStageView;
class PemmoButton;
class RoundControl;
class SignalIcon;
class SymbolIcon;
struct MeetDevice;

class MeetLobbyView final : public QWidget {
    Q_OBJECT

public:
    static constexpr auto kMutedKey = "pemmo.meet.lobby.muted";

    MeetLobbyView(MeetController& controller, QString conversationId, std::optional<QString> title,
                  std::optional<HuddleInvite> invite, QWidget* parent = nullptr);
    ~MeetLobbyView() override;

    bool muted() const;
    bool cameraOn() const;
    void setMuted(bool muted);
    void setCameraOn(bool on);
    // A device picked in a row: an id sends the row's command; none ("System default") only
    // clears the pick.
    enum class Device { mic, camera, speaker };
    void pick(Device device, std::optional<QString> id);
    void joinNow();
    void cancel();
    void tryAgain();

    // ---- Parts, for checks.
    QLabel* heading() const { return heading_; }
    QLabel* placeholderText() const { return placeholderText_; }
    QWidget* placeholder() const { return placeholder_; }
    RoundControl* micControl() const { return micControl_; }
    RoundControl* cameraControl() const { return cameraControl_; }
    QLabel* micStatus() const { return micStatus_; }
    QLabel* cameraStatus() const { return cameraStatus_; }
    QComboBox* picker(Device device) const;
    QWidget* speakerRow() const { return speakerRow_; }
    QLabel* errorText() const { return errorText_; }
    PemmoButton* tryAgainButton() const { return tryAgain_; }
    PemmoButton* joinButton() const { return join_; }
    QLabel* joinLabel() const { return joinText_; }
    PemmoButton* cancelButton() const { return cancel_; }
    QWidget* linkRow() const { return linkRow_; }
    MeetStageView* stageView() const { return stage_; }

private:
    static QCoro::Task<void> requestPreview(MeetController* controller, bool on, std::optional<QString> device);
    void refresh();
    void fillPicker(QComboBox* box, const QList<MeetDevice>& devices, const std::optional<QString>& shown);

    MeetController& controller_;
    MeetEngine& engine_;
    QString conversationId_;
    std::optional<QString> title_;
    std::optional<HuddleInvite> invite_;
    std::optional<QString> mic_;
    std::optional<QString> camera_;
    std::optional<QString> speaker_;
    MeetStageView* stage_;
    QWidget* placeholder_;
    QLabel* placeholderText_;
    QLabel* heading_;
    QWidget* linkRow_;
    QLabel* linkCode_;
    RoundControl* micControl_;
    RoundControl* cameraControl_;
    QLabel* micStatus_;
    QLabel* cameraStatus_;
    QComboBox* micPicker_;
    QComboBox* cameraPicker_;
    QComboBox* speakerPicker_;
    QWidget* speakerRow_;
    QWidget* errorBox_;
    QLabel* errorText_;
    PemmoButton* tryAgain_;
    PemmoButton* cancel_;
    PemmoButton* join_;
    QLabel* joinText_;
    SymbolIcon* joinIcon_;
    SignalIcon* joinSignal_;
};

} // namespace pemmo
