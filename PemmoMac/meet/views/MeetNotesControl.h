#pragma once
// The toolbar's pill that turns the assistant's notes for the Meet on and off. It shows what the
// stage last reported: off (grey "Oru notes"), starting (disabled, the signal moving), on (lime
// "Notes on") or taken by someone else (disabled, the help naming them). A click asks for the
// opposite of the `enabled` it shows; nothing changes until the stage reports back. Main thread.
#include <QString>
#include <functional>
#include <optional>

#include "meet/MeetState.h"
#include "ui/PemmoButton.h"

class QLabel;

namespace pemmo {

class SignalIcon;

class MeetNotesControl final : public PemmoButton {
    Q_OBJECT

public:
    // `send` gets the "notes" command's arguments.
    explicit MeetNotesControl(std::function<void(const QVariantMap&)> send, QWidget* parent = nullptr);

    void apply(const std::optional<MeetNotes>& notes);
    bool on() const { return enabled_; }
    QLabel* title() const { return title_; }
    SignalIcon* signal() const { return signal_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshLook();

    std::function<void(const QVariantMap&)> send_;
    bool enabled_ = false;
    std::optional<MeetNotes> shown_;
    bool applied_ = false;
    SignalIcon* signal_;
    QLabel* title_;
};

} // namespace pemmo
