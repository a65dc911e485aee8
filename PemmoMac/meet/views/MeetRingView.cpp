#include "meet/views/MeetRingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meet/MeetController.h"
#include "meet/views/MeetStyle.h"
#include "notify/UserChatClient.h"
#include "ui/Avatar.h"
#include "ui/CallColors.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using namespace meetui;

namespace {

// The caller's avatar inside a thin accent ring.
class CallerRing final : public QWidget {
public:
    CallerRing(const HuddleInvite& invite, QWidget* parent) : QWidget(parent) {
        setFixedSize(56, 56);
        auto* avatar = new Avatar(invite.startedByName.value_or(QStringLiteral("?")), invite.startedByImage, 46, this);
        avatar->setGeometry(5, 5, 46, 46);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = accentPrimary();
        ring.setAlphaF(0.35);
        p.setPen(QPen(ring, 2));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

MeetRingView::MeetRingView(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("MeetRingView"));
    setFixedSize(kSize);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 16, 16, 16);
    row_->setSpacing(14);
    connect(&controller, &MeetController::changed, this, &MeetRingView::refresh);
    followEnvironment(this);
    refresh();
}

void MeetRingView::decline() {
    if (!controller_.ring()) return;
    const QString conversation = controller_.ring()->conversationId;
    controller_.chat().declineHuddle(conversation);
    if (MeetRingHandle* panel = controller_.ringPanel()) panel->dismiss();
    controller_.setRing(std::nullopt);
    if (onDecline) onDecline();
}

void MeetRingView::refresh() {
    const auto& ring = controller_.ring();
    const QString id = ring ? ring->id() + QString::number(ring->participantCount) + ring->summary() : QString();
    if (ring.has_value() == shown_ && id == shownId_) return;
    shown_ = ring.has_value();
    shownId_ = id;
    clearLayout(row_);
    summary_ = count_ = nullptr;
    join_ = decline_ = nullptr;
    if (!ring) return;
    const HuddleInvite invite = *ring;
    row_->addWidget(new CallerRing(invite, this));
    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(4);
    auto* mark = new SymbolIcon(QStringLiteral("video.fill"), 11, FontWeight::Medium, this);
    mark->setForeground(Ink::accent);
    heading->addWidget(mark);
    heading->addWidget(meetui::text(L10n::tr("Pemmo Meet").toUpper(), 11, FontWeight::Medium, Ink::accent, this));
    heading->addStretch();
    lines->addLayout(heading);
    summary_ = meetui::text(invite.summary(), 14, FontWeight::Medium, Ink::primary, this);
    summary_->setWordWrap(true);
    // The lines a longer language needs: the card has room for three.
    lines->addWidget(summary_);
    count_ = meetui::text(L10n::format(L10n::tr("%lld in the Meet"), {QString::number(invite.participantCount)}), 12, FontWeight::Regular,
                  Ink::secondary, this);
    lines->addWidget(count_);
    row_->addLayout(lines, 1);

    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(8);
    QPointer<MeetRingView> self(this);
    auto* joinPlate = new Plate(-1, fixed(Color::callGreenColor()));
    auto* joinRow = new QHBoxLayout(joinPlate);
    joinRow->setContentsMargins(16, 0, 16, 0);
    joinRow->setSpacing(6);
    auto* video = new SymbolIcon(QStringLiteral("video.fill"), 13, FontWeight::Medium, joinPlate);
    video->setForeground(Qt::white);
    joinRow->addWidget(video);
    joinRow->addWidget(meetui::text(L10n::tr("Join"), 13, FontWeight::Medium, Ink::white, joinPlate));
    joinPlate->setFixedHeight(36);
    join_ = new PemmoButton([self, invite] {
        if (self) self->controller_.joinInvite(invite);
    }, joinPlate, this);
    join_->setObjectName(QStringLiteral("join"));
    buttons->addWidget(join_);
    auto* declinePlate = new Plate(-1, inkAt(0.08));
    auto* declineRow = new QHBoxLayout(declinePlate);
    declineRow->setContentsMargins(16, 0, 16, 0);
    declineRow->addWidget(meetui::text(L10n::tr("Decline"), 12, FontWeight::Medium, Ink::secondary, declinePlate), 0, Qt::AlignCenter);
    declinePlate->setFixedHeight(30);
    decline_ = new PemmoButton([self] {
        if (self) self->decline();
    }, declinePlate, this);
    decline_->setObjectName(QStringLiteral("decline"));
    buttons->addWidget(decline_);
    row_->addLayout(buttons);
    restyle(this);
}

void MeetRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, 20, 20);
    painter.fillPath(path, Color::callSurfaceColor().resolve(this));
    painter.setPen(QPen(Color::callWashColor().resolve(this), 1));
    painter.drawPath(path);
}

} // namespace pemmo
