#pragma once
// The Meet window's root content: one screen by the controller's phase (home, lobby or call),
// made fresh each time the phase is entered, on the Meet canvas, and the notice banner floating
// at the top for whatever notice the controller publishes, from any screen. The banner slides
// and fades in and out (fades only under Reduce Motion); its close button clears the notice and
// its pane. It keeps no meeting state of its own. Main thread.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "meet/MeetController.h"

class QLabel;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace pemmo {

class IconButton;
class MeetCallView;
class MeetHomeView;
class MeetLobbyView;
class PemmoButton;

class MeetView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{760, 520};
    static constexpr int kBannerTop = 44;

    explicit MeetView(MeetController& controller, QWidget* parent = nullptr);

    QWidget* screen() const { return screen_; }
    MeetHomeView* home() const;
    MeetLobbyView* lobby() const;
    MeetCallView* call() const;
    QWidget* banner() const { return banner_; }
    QLabel* bannerText() const { return bannerText_; }
    PemmoButton* settingsButton() const { return settings_; }
    IconButton* dismissButton() const { return dismiss_; }
    void dismissNotice();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showScreen();
    void refreshBanner();
    void placeBanner();

    MeetController& controller_;
    std::optional<MeetPhase> shownPhase_;
    QPointer<QWidget> screen_;
    QWidget* banner_;
    QLabel* bannerText_;
    PemmoButton* settings_;
    IconButton* dismiss_;
    QVariantAnimation* bannerAnimation_;
    qreal bannerProgress_ = 0;
    bool bannerWanted_ = false;
};

} // namespace pemmo
