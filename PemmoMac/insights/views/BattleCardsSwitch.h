#pragma once
// The small capsule switch in the meeting panel's tab row that says whether battle cards are on
// for the current meeting and flips them with one click (BattleCardMatcher::toggleForMeeting). Its
// tool tip explains the state, the automatic switch-off for internal meetings included. The knob
// slides and the hover fill fades over the kit's quick curve unless Reduce Motion is on.
#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>

namespace pemmo {

class BattleCardMatcher;

class BattleCardsSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit BattleCardsSwitch(BattleCardMatcher& matcher, QWidget* parent = nullptr);

    // On means battle cards are on (the matcher is not muted for the meeting).
    bool isOn() const;
    bool isHovered() const { return hover_; }
    // How far the hover fill has faded in: 0 resting, 1 hovered.
    qreal hoverAmount() const { return hoverAmount_; }
    // The tool tip for the matcher's state, localized.
    QString noticeText() const;
    // 1 when the knob rests at the trailing end (on), 0 at the leading end; in between while it slides.
    qreal knobPosition() const { return knob_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void sync(bool animated);
    void fadeHover(bool hovered);

    QPointer<BattleCardMatcher> matcher_;
    bool hover_ = false;
    qreal knob_ = 1;
    qreal hoverAmount_ = 0; // 0 resting, 1 hovered; eased between
    QVariantAnimation slide_;
    QVariantAnimation hoverFade_;
};

} // namespace pemmo
