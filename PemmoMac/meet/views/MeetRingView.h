#pragma once
// The card of an incoming Meet ring (380 × 150): who started it where and how many are in, with
// Join and Decline. It has no state of its own and redraws from MeetController::ring; with no
// ring it shows only its background and edge. Decline tells the service, stops any ring panel
// and clears the ring, also when no panel exists. Main thread.
#include <QSize>
#include <QWidget>
#include <functional>

class QLabel;
class QHBoxLayout;

namespace pemmo {

class MeetController;
class PemmoButton;

class MeetRingView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{380, 150};

    explicit MeetRingView(MeetController& controller, QWidget* parent = nullptr);
    // Null while no ring shows.
    QLabel* summaryLabel() const { return summary_; }
    QLabel* countLabel() const { return count_; }
    PemmoButton* joinButton() const { return join_; }
    PemmoButton* declineButton() const { return decline_; }
    // Run after Decline (the hosting panel hides itself through it).
    std::function<void()> onDecline;
    void decline();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    MeetController& controller_;
    QHBoxLayout* row_;
    QLabel* summary_ = nullptr;
    QLabel* count_ = nullptr;
    PemmoButton* join_ = nullptr;
    PemmoButton* decline_ = nullptr;
    QString shownId_;
    bool shown_ = false;
};

} // namespace pemmo
