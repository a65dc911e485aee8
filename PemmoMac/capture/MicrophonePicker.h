#pragma once
// The control with which the user chooses the microphone: "Automatic" followed by the connected
// input devices, real devices first and aggregate or virtual devices after them, each group set
// off by a divider. It shows the capture engine's device list and selection and hands the user's
// pick back to the engine (which stores it). Each time it is shown it asks the engine to refresh
// the device list. A label and a drop-down.
#include <QWidget>
#include <vector>

#include "capture/CaptureEngine.h"

class QComboBox;
class QLabel;

namespace pemmo {

class MicrophonePicker : public QWidget {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { item, divider };
        Kind kind = Kind::item;
        QString title; // shown as it stands (device names are not translated)
        QString tag;   // the device identifier; empty for "Automatic"
        bool operator==(const Row&) const = default;
    };

    // The menu's rows for `devices` (in the engine's order).
    static std::vector<Row> rows(const std::vector<AudioInputDevice>& devices);

    MicrophonePicker(CaptureEngine& capture, bool compact = false, QWidget* parent = nullptr);

    // The settings page shows the control without its label.
    void setLabelHidden(bool hidden);
    QComboBox* menu() const { return menu_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void syncSelection();

    CaptureEngine& capture_;
    QLabel* label_ = nullptr;
    QComboBox* menu_ = nullptr;
    std::vector<Row> shown_;
};

} // namespace pemmo
