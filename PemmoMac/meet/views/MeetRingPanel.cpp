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
#include "platform/x11/TaskbarState.h"
#include "ui/AccentButton.h"
#include "ui/LocalizedRoot.h"
#include "ui/PemmoChime.h"
#include "ui/ReadingPreferences.h"

namespace pemmo {

// ---- MeetRingCard

MeetRingCard::MeetRingCard(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("MeetRingCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    auto* heading = new QLabel(L10n::string(QStringLiteral("Incoming Meet")), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    layout->addWidget(summary_, 1);
    auto* buttons = new QHBoxLayout();
    QPointer<MeetRingCard> self(this);
    decline_ = new AccentButton(L10n::string(QStringLiteral("Decline")), std::nullopt, true, true, false, true, [self] {
        if (!self || !self->controller_.ring()) return;
        const QString conversation = self->controller_.ring()->conversationId;
        self->controller_.chat().declineHuddle(conversation);
        self->controller_.setRing(std::nullopt);
        if (self->onDecline) self->onDecline();
    }, this);
    join_ = new AccentButton(L10n::string(QStringLiteral("Join")), std::nullopt, false, true, false, true, [self] {
        if (!self || !self->controller_.ring()) return;
        self->controller_.joinInvite(*self->controller_.ring());
    }, this);
    buttons->addWidget(decline_);
    buttons->addWidget(join_);
    layout->addLayout(buttons);
    connect(&controller, &MeetController::changed, this, &MeetRingCard::refresh);
    refresh();
}

void MeetRingCard::refresh() {
    const auto& ring = controller_.ring();
    summary_->setText(ring ? ring->summary() : QString());
}

void MeetRingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(path, palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

// ---- MeetRingPanel

MeetRingPanel::MeetRingPanel(MeetController& controller, LanguageService& languages, ThemeStore& theme, Clock& clock,
                             QObject* parent)
    : QObject(parent), clock_(clock) {
    auto panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                        Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("MeetRingPanel"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setFixedSize(kSize);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<MeetRingPanel> self(this);
    layout->addWidget(new LocalizedRoot(languages, theme, ReadingPreferences::shared(), [this, &controller, self]() -> QWidget* {
        card_ = new MeetRingCard(controller);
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
        panel_->setWindowOpacity(value.toDouble());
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
    panel_->setWindowOpacity(0.0);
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
