#pragma once
// What the command bar's controller and its views share: the focus requests, the open layers
// (history, Pulse, keyboard help, file chooser, a confirmation), the dock and reveal state, and
// the sizes the controller computes for the screen. The controller owns the one instance and
// installs the callbacks; the views call them and write the flags they own.
//
// A confirmation cleared while a key event is being handled stamps that event's time, so that the
// Escape press that closed the confirmation does not also step the bar back. The stamp comes from
// `currentEventStamp` (the panel's key event being dispatched, none otherwise).
//
// Main thread only. `changed()` follows every change of a published field.
#include <QObject>
#include <QSizeF>
#include <functional>
#include <optional>

#include "ui/PemmoConfirm.h"

namespace pemmo {

class QuickCompanionUI final : public QObject {
    Q_OBJECT

public:
    explicit QuickCompanionUI(QObject* parent = nullptr);
    ~QuickCompanionUI() override;

    // ---- Published.
    int focusToken() const { return focusToken_; }
    void requestFocus();
    bool history() const { return history_; }
    void setHistory(bool value);
    bool pulse() const { return pulse_; }
    void setPulse(bool value);
    bool pinned() const { return pinned_; }
    void setPinned(bool value);
    bool showingKeyboardHelp() const { return showingKeyboardHelp_; }
    void setShowingKeyboardHelp(bool value);
    bool choosingAttachments() const { return choosingAttachments_; }
    void setChoosingAttachments(bool value);
    const std::optional<qreal>& cameraWidth() const { return cameraWidth_; }
    void setCameraWidth(std::optional<qreal> value);
    bool revealed() const { return revealed_; }
    void setRevealed(bool value);
    bool closing() const { return closing_; }
    void setClosing(bool value);
    const std::optional<PemmoConfirm>& confirm() const { return confirm_; }
    // Every write of the confirmation goes through here, so that a clearing is stamped.
    void setConfirm(std::optional<PemmoConfirm> value);
    qreal paneLimit() const { return paneLimit_; }
    void setPaneLimit(qreal value);
    qreal width() const { return width_; }
    void setWidth(qreal value);
    qreal readingHeight() const { return readingHeight_; }
    void setReadingHeight(qreal value);

    // ---- Not published.
    // Time (ms) of the key event during which the last confirmation was cleared; -1 when none.
    double confirmClosedStamp() const { return confirmClosedStamp_; }
    qreal chromeHeight() const { return chromeHeight_; }
    void setChromeHeight(qreal value) { chromeHeight_ = value; }

    std::function<void()> onDockDragBegin;
    std::function<void()> onDockDragEnd;
    std::function<void()> onDetach;
    std::function<void()> onEscape;
    std::function<void(const QSizeF& delta)> onResize;
    std::function<void()> onResizeEnd;
    std::function<std::optional<double>()> currentEventStamp;

Q_SIGNALS:
    void changed();
    // Only the keyboard help's flag, for the controller's check after it closes.
    void keyboardHelpChanged(bool showing);

private:
    void noteConfirmClosed(const std::optional<PemmoConfirm>& previous);
    template <typename T>
    void publish(T& field, T value);

    int focusToken_ = 0;
    bool history_ = false;
    bool pulse_ = false;
    bool pinned_ = false;
    bool showingKeyboardHelp_ = false;
    bool choosingAttachments_ = false;
    std::optional<qreal> cameraWidth_;
    bool revealed_ = false;
    bool closing_ = false;
    std::optional<PemmoConfirm> confirm_;
    double confirmClosedStamp_ = -1;
    qreal paneLimit_ = 460;
    qreal width_ = 680;
    qreal readingHeight_ = 440;
    qreal chromeHeight_ = 106;
};

} // namespace pemmo
