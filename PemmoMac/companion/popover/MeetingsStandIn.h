#pragma once
// A plain card that stands in a slot of the Meetings tab until its real card is placed there: a
// text and one button per action of the slot, so that the slot's actions are wired and can be
// tried before the card exists. Buttons carry the action's name as their object name. Main thread.
#include <QString>
#include <functional>
#include <optional>

#include "companion/popover/MeetingsSlots.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class PemmoButton;

class MeetingsStandIn : public MeetingsSlot {
    Q_OBJECT

public:
    explicit MeetingsStandIn(QWidget* parent = nullptr);

    // Shows `text` and drops the buttons; the slot then adds the ones that apply.
    void reset(const QString& text);
    PemmoButton* addAction(const QString& name, const QString& title, std::function<void()> action,
                           bool enabled = true);
    QString text() const;

    // Rebuilds only when `key` differs from the last one given; true when the caller should rebuild.
    bool changes(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
    std::optional<QString> key_;
};

} // namespace pemmo
