#pragma once
// The card shown once a focus session has ended: a badge that pops in with a burst of confetti,
// "Focus session done" with the session's length, "Go again" and a dismiss button. Every action
// is a closure of the host. The burst starts when the card is made and is drawn over the card's
// window, so it may spill past the card's edges; it goes with the card. Main thread.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "glance/DayService.h"
#include "ui/ConfettiBurst.h"

class QLabel;
class QVariantAnimation;

namespace pemmo {

class IconButton;
class PemmoButton;

class FocusEndCard final : public QWidget {
    Q_OBJECT

public:
    FocusEndCard(DayService::FocusSession session, std::function<void()> again, std::function<void()> dismiss,
                 QWidget* parent = nullptr);
    ~FocusEndCard() override;

    // The detail line under the title.
    QString detail() const;
    // The badge's scale now: 0.4 until the card appears, then popping past 1 and settling at 1
    // (1 from the start under Reduce Motion).
    qreal badgeScale() const;
    bool popped() const { return popped_; }
    PemmoButton* againButton() const { return again_; }
    IconButton* dismissButton() const { return dismiss_; }
    ConfettiBurst* confetti() const { return confetti_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void placeConfetti();

    DayService::FocusSession session_;
    bool popped_ = false;
    qreal scale_ = 0.4;
    QWidget* badge_ = nullptr;
    QLabel* detail_ = nullptr;
    PemmoButton* again_ = nullptr;
    IconButton* dismiss_ = nullptr;
    QPointer<ConfettiBurst> confetti_;
    QVariantAnimation* pop_ = nullptr;
};

} // namespace pemmo
