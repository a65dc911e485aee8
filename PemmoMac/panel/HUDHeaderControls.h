#pragma once
// The controls row at the foot of the open panel, leading to trailing: the options button, the
// anchor the opacity popover opens above, the size toggle, then (pushed to the trailing edge) the
// action of the phase ("Cancel notetaker" while the notetaker is on its way, "End & review" while
// a capture is under way, "Done" after the meeting), the link (the review link after the meeting,
// "Open Pemmo" before) and the resize grip.
//
// The row shows what setState gives it and hands every click to its owner's actions; main thread
// only. The armed "End & review" times out on the clock it is given.
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

#include "meetings/CaptureMethod.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {

class AccentButton;
class ArmedButton;
class Clock;
class IconButton;
class PanelResizeHandle;
class PemmoButton;

class HUDHeaderControls final : public QWidget {
    Q_OBJECT

public:
    using PhaseKind = RecordingCoordinator::Phase::Kind;

    struct State {
        PhaseKind phase = PhaseKind::idle;
        CaptureMethod method = CaptureMethod::mac;
        bool larger = false; // the stored panel size is above the standard one
        QString reviewLinkTitle;
        bool operator==(const State&) const = default;
    };
    struct Actions {
        std::function<void()> openOptions;
        std::function<void()> toggleSize;
        std::function<void()> stop; // "Cancel notetaker" and "End & review"
        std::function<void()> done;
        std::function<void()> openReviewLink;
        std::function<void()> openPemmo;
        std::function<void(QSizeF)> resizeBy;
        std::function<void()> endResize;
    };

    HUDHeaderControls(Actions actions, Clock* clock = nullptr, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }

    IconButton* optionsButton() const { return options_; }
    // The zero-size place the opacity popover points at.
    QWidget* opacityAnchor() const { return anchor_; }
    IconButton* sizeToggle() const { return sizeToggle_; }
    QString sizeToggleHelp() const;
    PemmoButton* cancelNotetakerButton() const { return cancel_; }
    ArmedButton* endButton() const { return end_; }
    PemmoButton* doneButton() const { return done_; }
    AccentButton* reviewLink() const { return reviewLink_; }
    PemmoButton* openPemmoButton() const { return openPemmo_; }
    PanelResizeHandle* grip() const { return grip_; }

private:
    void apply();

    Actions actions_;
    State state_;
    bool applied_ = false;
    IconButton* options_ = nullptr;
    QWidget* anchor_ = nullptr;
    IconButton* sizeToggle_ = nullptr;
    PemmoButton* cancel_ = nullptr;
    ArmedButton* end_ = nullptr;
    PemmoButton* done_ = nullptr;
    AccentButton* reviewLink_ = nullptr;
    PemmoButton* openPemmo_ = nullptr;
    PanelResizeHandle* grip_ = nullptr;
};

} // namespace pemmo
