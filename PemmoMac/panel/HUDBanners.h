#pragma once
// The two status banners at the top of the meeting form. The connection banner shows while the
// live session has failed during a live recording and the coordinator words it; "Reconnect" joins
// it only once reconnecting on its own has given up. The capture banner shows the coordinator's
// status line (a capture problem) with "Review capture", which opens the capture details.
//
// The banners show what setState gives them and keep no state of their own; main thread only.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "panelmodel/HUDPrefs.h"

namespace pemmo {

class HUDSymbolLine;
class PemmoButton;

class HUDBanners final : public QWidget {
    Q_OBJECT

public:
    struct State {
        std::optional<QString> connectionText;
        bool degraded = false;
        bool reconnectExhausted = false;
        std::optional<QString> statusLine;
        HUDPrefs::Size size = HUDPrefs::Size::regular;
        bool operator==(const State&) const = default;
    };

    HUDBanners(HUDPrefs& prefs, std::function<void()> onReconnect, std::function<void()> onReviewCapture,
               QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }

    QWidget* connectionRow() const { return connectionRow_; }
    QWidget* captureRow() const { return captureRow_; }
    HUDSymbolLine* connectionLine() const { return connectionLine_; }
    HUDSymbolLine* captureLine() const { return captureLine_; }
    PemmoButton* reconnectButton() const { return reconnect_; }
    PemmoButton* reviewCaptureButton() const { return review_; }

private:
    void apply();

    State state_;
    bool applied_ = false;
    QWidget* connectionRow_ = nullptr;
    HUDSymbolLine* connectionLine_ = nullptr;
    PemmoButton* reconnect_ = nullptr;
    QWidget* captureRow_ = nullptr;
    HUDSymbolLine* captureLine_ = nullptr;
    PemmoButton* review_ = nullptr;
};

} // namespace pemmo
