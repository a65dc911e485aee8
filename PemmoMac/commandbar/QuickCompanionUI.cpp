#include "commandbar/QuickCompanionUI.h"

namespace pemmo {

QuickCompanionUI::QuickCompanionUI(QObject* parent) : QObject(parent) {}

QuickCompanionUI::~QuickCompanionUI() = default;

template <typename T>
void QuickCompanionUI::publish(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT changed();
}

void QuickCompanionUI::requestFocus() {
    focusToken_ += 1;
    Q_EMIT changed();
}

void QuickCompanionUI::setHistory(bool value) { publish(history_, value); }
void QuickCompanionUI::setPulse(bool value) { publish(pulse_, value); }
void QuickCompanionUI::setPinned(bool value) { publish(pinned_, value); }
void QuickCompanionUI::setChoosingAttachments(bool value) { publish(choosingAttachments_, value); }
void QuickCompanionUI::setCameraWidth(std::optional<qreal> value) { publish(cameraWidth_, value); }
void QuickCompanionUI::setRevealed(bool value) { publish(revealed_, value); }
void QuickCompanionUI::setClosing(bool value) { publish(closing_, value); }
void QuickCompanionUI::setPaneLimit(qreal value) { publish(paneLimit_, value); }
void QuickCompanionUI::setWidth(qreal value) { publish(width_, value); }
void QuickCompanionUI::setReadingHeight(qreal value) { publish(readingHeight_, value); }

void QuickCompanionUI::setShowingKeyboardHelp(bool value) {
    if (showingKeyboardHelp_ == value) return;
    showingKeyboardHelp_ = value;
    Q_EMIT changed();
    Q_EMIT keyboardHelpChanged(value);
}

void QuickCompanionUI::setConfirm(std::optional<PemmoConfirm> value) {
    std::optional<PemmoConfirm> previous = std::move(confirm_);
    const bool same = previous.has_value() == value.has_value() && (!value || previous->id == value->id);
    confirm_ = std::move(value);
    noteConfirmClosed(previous);
    if (!same) Q_EMIT changed();
}

void QuickCompanionUI::noteConfirmClosed(const std::optional<PemmoConfirm>& previous) {
    if (!previous || confirm_) return;
    const std::optional<double> stamp = currentEventStamp ? currentEventStamp() : std::nullopt;
    confirmClosedStamp_ = stamp.value_or(-1);
}

} // namespace pemmo
