#pragma once
// The call screen's bottom row: microphone and camera (each with its device menu), screen share,
// raise hand and React (wide layout only; the More menu holds them when compact), captions, the
// notes pill, More, and Leave at the trailing end.
//
// Every control sends a command to the stage, flips a flag of the call view (captions rail,
// reaction picker) or asks the controller for the leave confirmation; the row shows only what the
// stage reports. Microphone, camera and screen read the state at the click and send its opposite.
// Ctrl+Shift+M, E, S and L act as clicks on their control while the Meet window is active, and
// not at all while that control is disabled. Main thread.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "meet/MeetState.h"
#include "meet/views/MeetCallView.h"

#include <QMenu>

namespace pemmo {

class MeetController;
class MeetDeviceMenu;
class MeetNotesControl;
class PemmoButton;
class RoundControl;

class MeetCallToolbar final : public QWidget {
    Q_OBJECT

public:
    explicit MeetCallToolbar(MeetController& controller, QWidget* parent = nullptr);

    void apply(const MeetState& state, std::optional<MeetCallView::Rail> rail, bool showReactions, bool compact);

    // The call view's flags.
    std::function<void()> onToggleCaptions;
    std::function<void()> onToggleReactions;

    // The keys shown after a control's help ("Ctrl+Shift+M").
    static QString keysText(int key);

    RoundControl* micControl() const { return mic_; }
    RoundControl* cameraControl() const { return camera_; }
    RoundControl* screenControl() const { return screen_; }
    RoundControl* handControl() const { return hand_; }
    RoundControl* reactControl() const { return react_; }
    RoundControl* captionsControl() const { return captions_; }
    MeetDeviceMenu* micMenu() const { return micMenu_; }
    MeetDeviceMenu* cameraMenu() const { return cameraMenu_; }
    MeetNotesControl* notesControl() const { return notes_; }
    PemmoButton* moreButton() const { return more_; }
    PemmoButton* leaveButton() const { return leave_; }
    // A new More menu as a click would show it (the caller owns it), and the open one.
    QMenu* makeMoreMenu(QWidget* parent = nullptr) const;
    QMenu* openMoreMenu() const { return openMore_; }

private:
    void send(const QString& action, const QVariantMap& args = {});

    MeetController& controller_;
    bool compact_ = false;
    RoundControl* mic_;
    MeetDeviceMenu* micMenu_;
    RoundControl* camera_;
    MeetDeviceMenu* cameraMenu_;
    RoundControl* screen_;
    RoundControl* hand_;
    RoundControl* react_;
    RoundControl* captions_;
    MeetNotesControl* notes_;
    PemmoButton* more_;
    PemmoButton* leave_;
    QPointer<QMenu> openMore_;
};

} // namespace pemmo
