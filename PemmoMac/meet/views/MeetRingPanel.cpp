#include "meet/views/MeetRingPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "foundation/L10n.h"
#include "notify/UserChatClient.h"
#include "platform/x11/FloatingWindows.h"
#include "platform/x11/TaskbarState.h"
#include "meet/views/MeetRingView.h"
#include "ui/Glass.h"
#include "ui/LocalizedRoot.h"
#include "ui/PemmoChime.h"
#include "ui/ReadingPreferences.h"

namespace pemmo {

// ---- MeetRingPanel

MeetRingPanel::MeetRingPanel(MeetController& controller, LanguageService& languages, ThemeStore& theme, Clock& clock,
                             QObject* parent)
    : QObject(parent), clock_(clock) {
    auto panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                        Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("MeetRingPanel"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    cutToPaintedShapeWithoutCompositor(panel.get());
    panel->setFixedSize(kSize);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<MeetRingPanel> self(this);
    layout->addWidget(new LocalizedRoot(languages, theme, ReadingPreferences::shared(), [this, &controller, self]() -> QWidget* {
        card_ = new MeetRingView(controller);
        card_->onDecline = [self] {
            if (self) self->dismiss();
        };
        return card_;
    }, panel.get()));
    panel_ = std::move(panel);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(180);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (windowOpacityApplies()) panel_->setWindowOpacity(value.toDouble());
    });
    playChime = [] { PemmoChime::play(PemmoChime::ringChime()); };
}

MeetRingPanel::~MeetRingPanel() {
    ringTask_.cancel();
}

QPoint MeetRingPanel::placement(const QRect& available) {
    return QPoint(available.center().x() + 1 - kSize.width() / 2, available.top() + kTopGap);
}

void MeetRingPanel::present() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) panel_->move(placement(screen->availableGeometry()));
    // On every desktop, like a call coming in.
    panel_->winId();
    setOnAllDesktops(panel_->windowHandle());
    if (windowOpacityApplies()) panel_->setWindowOpacity(0.0);
    panel_->show();
    panel_->raise();
    fade_->stop();
    fade_->start();
    ringTask_.cancel();
    ringTask_ = CancellationToken();
    spawn(this, ringLoop(ringTask_), "meet ring");
}

void MeetRingPanel::dismiss() {
    ringTask_.cancel();
    fade_->stop();
    panel_->hide();
}

QCoro::Task<void> MeetRingPanel::ringLoop(CancellationToken token) {
    auto guard = guardOf(this);
    for (int step = 0;; ++step) {
        if (!guard || token.isCancelled() || !panel_->isVisible()) co_return;
        if ((!ringEnabled || ringEnabled()) && playChime) playChime();
        try {
            co_await clock_.sleep(kStep, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || token.isCancelled()) co_return;
        if (step == kSteps - 1) {
            dismiss();
            co_return;
        }
    }
}

} // namespace pemmo
