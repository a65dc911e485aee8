#include "meet/views/MeetView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "meet/views/MeetCallView.h"
#include "meet/views/MeetHomeView.h"
#include "meet/views/MeetLobbyView.h"
#include "meet/views/MeetStyle.h"
#include "ui/CallColors.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PrivacyPane.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace meetui;

namespace {

class Banner final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(14, 8, -14, -20);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        Kit::paintShadow(p, path, QColor(0, 0, 0, 102), 14, QPointF(0, 6));
        p.fillPath(path, Color::callSurfaceColor().resolve(this));
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        p.setPen(QPen(Color::callWashColor().resolve(this), 1));
        p.drawPath(edge);
    }
};

} // namespace

MeetView::MeetView(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("MeetView"));
    setMinimumSize(kMinimumSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    banner_ = new Banner(this);
    banner_->setObjectName(QStringLiteral("noticeBanner"));
    auto* row = new QHBoxLayout(banner_);
    // The shadow's room around the plate, then the plate's own padding.
    row->setContentsMargins(14 + 12, 8 + 8, 14 + 12, 20 + 8);
    row->setSpacing(8);
    auto* info = new SymbolIcon(QStringLiteral("info.circle"), 14, FontWeight::Regular, banner_);
    info->setForeground(Ink::warning);
    row->addWidget(info);
    bannerText_ = meetui::text(QString(), 13, FontWeight::Regular, Ink::primary, banner_);
    bannerText_->setObjectName(QStringLiteral("notice"));
    bannerText_->setWordWrap(true);
    bannerText_->setMaximumWidth(520);
    row->addWidget(bannerText_, 1);
    settings_ = new PemmoButton([this] {
        if (controller_.noticePane()) PrivacyPane::open(*controller_.noticePane());
    }, L10n::tr("Open System Settings"), banner_);
    settings_->setButtonStyle(compactSoftStyle());
    settings_->hide();
    row->addWidget(settings_);
    const bool contrast = ViewEnvironment::of(this).increaseContrast();
    dismiss_ = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(contrast ? 0.90 : 0.76), std::nullopt, 22,
                              L10n::tr("Dismiss"), [this] { dismissNotice(); }, banner_);
    dismiss_->setObjectName(QStringLiteral("dismiss"));
    row->addWidget(dismiss_);
    banner_->hide();
    bannerAnimation_ = new QVariantAnimation(this);
    bannerAnimation_->setDuration(200);
    bannerAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(bannerAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        bannerProgress_ = value.toReal();
        placeBanner();
    });
    connect(bannerAnimation_, &QVariantAnimation::finished, this, [this] {
        if (!bannerWanted_) banner_->hide();
    });

    connect(&controller_, &MeetController::changed, this, &MeetView::refresh);
    followEnvironment(this);
    refresh();
}

MeetHomeView* MeetView::home() const {
    return qobject_cast<MeetHomeView*>(screen_.data());
}

MeetLobbyView* MeetView::lobby() const {
    return qobject_cast<MeetLobbyView*>(screen_.data());
}

MeetCallView* MeetView::call() const {
    return qobject_cast<MeetCallView*>(screen_.data());
}

void MeetView::dismissNotice() {
    controller_.setNotice(std::nullopt);
}

void MeetView::refresh() {
    if (shownPhase_ != controller_.phase()) showScreen();
    refreshBanner();
}

void MeetView::showScreen() {
    const MeetPhase phase = controller_.phase();
    shownPhase_ = phase;
    // The old screen may be running the handler that changed the phase: it goes later. The stage
    // view moves to the new screen now.
    if (screen_) {
        screen_->hide();
        layout()->removeWidget(screen_);
        screen_->deleteLater();
    }
    QWidget* made = nullptr;
    switch (phase.kind) {
    case MeetPhase::Kind::home: made = new MeetHomeView(controller_, this); break;
    case MeetPhase::Kind::lobby: made = new MeetLobbyView(controller_, phase.conversationId, phase.title, phase.invite, this); break;
    case MeetPhase::Kind::inCall: made = new MeetCallView(controller_, this); break;
    }
    screen_ = made;
    layout()->addWidget(made);
    made->show();
    banner_->raise();
}

void MeetView::refreshBanner() {
    const auto& notice = controller_.notice();
    if (notice) bannerText_->setText(*notice);
    settings_->setVisible(controller_.noticePane().has_value() && PrivacyPane::canOpen(*controller_.noticePane()));
    const bool wanted = notice.has_value();
    if (wanted == bannerWanted_) {
        placeBanner();
        return;
    }
    bannerWanted_ = wanted;
    if (wanted) {
        banner_->show();
        banner_->raise();
    }
    const qreal target = wanted ? 1 : 0;
    bannerAnimation_->stop();
    if (!isVisible()) {
        bannerProgress_ = target;
        if (!wanted) banner_->hide();
        placeBanner();
        return;
    }
    bannerAnimation_->setStartValue(bannerProgress_);
    bannerAnimation_->setEndValue(target);
    bannerAnimation_->start();
}

void MeetView::placeBanner() {
    // At most the view's width less a margin; centred.
    QSize s = banner_->sizeHint();
    s.setWidth(std::min(s.width(), std::max(0, width() - 40)));
    s.setHeight(banner_->layout()->hasHeightForWidth() ? banner_->layout()->totalHeightForWidth(s.width()) : s.height());
    const bool reduceMotion = ViewEnvironment::of(this).reduceMotion();
    // Slides down from the top edge while it fades in; only fades under Reduce Motion.
    const int slide = reduceMotion ? 0 : int((1 - bannerProgress_) * (kBannerTop + s.height()));
    banner_->setGeometry((width() - s.width()) / 2, kBannerTop - 8 - slide, s.width(), s.height());
    // The fade needs an opacity effect only while it runs (a settled banner draws plainly).
    if (bannerProgress_ >= 1) {
        if (banner_->graphicsEffect()) banner_->setGraphicsEffect(nullptr);
    } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(banner_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(banner_);
            banner_->setGraphicsEffect(effect);
        }
        effect->setOpacity(bannerProgress_);
    }
}

void MeetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), meetCanvas(this));
}

void MeetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeBanner();
}

void MeetView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBanner();
}

} // namespace pemmo
