#pragma once
// The small capsule copy button: the caller's title with a link symbol; a press runs the caller's
// copy action and, when it copied something, shows "Copied" with a check mark for 1.4 s. Each
// press starts its own reset and none is cancelled, so a second press during the confirmation
// does not lengthen it. An action that copied nothing gives no feedback at all.
// Main thread; the reset waits on the given clock.
#include <QString>
#include <chrono>
#include <functional>

#include "ui/PemmoButton.h"

class QLabel;

namespace pemmo {

class Clock;
class SymbolIcon;

class CopyButton final : public PemmoButton {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kConfirmation{1400};

    // `title` is shown as given (already localized).
    CopyButton(const QString& title, std::function<bool()> copyAction, Clock& clock, QWidget* parent = nullptr);
    bool copied() const { return copied_; }
    QString shownText() const;
    // The press: copy, and confirm when something was copied.
    void copy();

private:
    void setCopied(bool copied);

    QString title_;
    std::function<bool()> copyAction_;
    Clock& clock_;
    bool copied_ = false;
    QLabel* text_;
    SymbolIcon* link_;
    SymbolIcon* check_;
};

} // namespace pemmo
