#include "panel/HUDHeaderControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "foundation/L10n.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/AccentButton.h"
#include "ui/ArmedButton.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PanelResizeHandle.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The "Cancel notetaker" pill: its label on a soft capsule that is also its hit shape.
class CancelNotetakerPill final : public PemmoButton {
public:
    CancelNotetakerPill(std::function<void()> action, QWidget* label) : PemmoButton(std::move(action), label) {
        setMinimumHeight(36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Color::ink().resolve(ViewEnvironment::of(this));
        fill.setAlphaF(0.10f + 0.06f * float(hoverAmount()));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

QWidget* cancelNotetakerLabel() {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    auto* icon = new SymbolIcon(QStringLiteral("xmark"), 11, FontWeight::Medium);
    icon->setForeground(Color::textPrimary());
    row->addWidget(icon);
    auto* text = HUDRows::plainLabel("hudCancelNotetakerText");
    text->setWordWrap(false);
    text->setText(L10n::string(QStringLiteral("Cancel notetaker")));
    HUDRows::setReadingFont(text, 12, FontWeight::Medium);
    row->addWidget(text);
    return label;
}

} // namespace

HUDHeaderControls::HUDHeaderControls(Actions actions, Clock* clock, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("hudHeaderControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The controls of different heights share one centre line (a box layout would put a control
    // that cannot fill the row at its top).
    const auto run = [this](std::function<void()> Actions::*member) {
        return [this, member] {
            if (actions_.*member) (actions_.*member)();
        };
    };

    options_ = new IconButton(QStringLiteral("slider.horizontal.3"), Color::textPrimary(), std::nullopt, 24,
                              L10n::string(QStringLiteral("Panel options")), run(&Actions::openOptions));
    options_->setObjectName(QStringLiteral("hudOptionsButton"));
    KitAccessibility::setName(options_, L10n::string(QStringLiteral("Panel options")));
    options_->setFixedSize(36, 36);
    row->addWidget(options_, 0, Qt::AlignVCenter);
    anchor_ = new QWidget;
    anchor_->setObjectName(QStringLiteral("hudOpacityAnchor"));
    anchor_->setFixedSize(0, 0);
    row->addWidget(anchor_, 0, Qt::AlignTop);
    sizeToggle_ = new IconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), Color::textPrimary(), std::nullopt,
                                 24, QString(), run(&Actions::toggleSize));
    sizeToggle_->setObjectName(QStringLiteral("hudSizeToggle"));
    row->addWidget(sizeToggle_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    cancel_ = new CancelNotetakerPill(run(&Actions::stop), cancelNotetakerLabel());
    cancel_->setObjectName(QStringLiteral("hudCancelNotetaker"));
    cancel_->setToolTip(L10n::string(QStringLiteral("Call the notetaker back before it joins")));
    row->addWidget(cancel_, 0, Qt::AlignVCenter);
    end_ = new ArmedButton(L10n::string(QStringLiteral("End & review")), L10n::string(QStringLiteral("End now?")),
                           QStringLiteral("stop.fill"), QString(), 3, run(&Actions::stop), clock);
    end_->setObjectName(QStringLiteral("hudEndAndReview"));
    row->addWidget(end_, 0, Qt::AlignVCenter);
    done_ = new PemmoButton(run(&Actions::done), L10n::string(QStringLiteral("Done")));
    done_->setObjectName(QStringLiteral("hudDone"));
    done_->setButtonStyle(PemmoSoftButtonStyle{true, std::nullopt, false, std::nullopt});
    done_->setToolTip(L10n::string(QStringLiteral("Close this meeting on your Mac. The review stays under Recent meetings.")));
    row->addWidget(done_, 0, Qt::AlignVCenter);

    reviewLink_ = new AccentButton(QString(), QStringLiteral("arrow.up.right"), false, true, false, false,
                                   run(&Actions::openReviewLink));
    reviewLink_->setObjectName(QStringLiteral("hudReviewLink"));
    row->addWidget(reviewLink_, 0, Qt::AlignVCenter);
    auto* pemmoLabel = HUDRows::plainLabel("hudOpenPemmoText");
    pemmoLabel->setWordWrap(false);
    // On the row's centre line, as the buttons beside it.
    pemmoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pemmoLabel->setText(L10n::string(QStringLiteral("Open Pemmo")));
    openPemmo_ = new PemmoButton(run(&Actions::openPemmo), pemmoLabel);
    openPemmo_->setObjectName(QStringLiteral("hudOpenPemmo"));
    openPemmo_->setMinimumHeight(28);
    row->addWidget(openPemmo_, 0, Qt::AlignVCenter);

    grip_ = new PanelResizeHandle;
    grip_->setObjectName(QStringLiteral("hudResizeGrip"));
    grip_->setFixedSize(22, 22);
    grip_->setToolTip(L10n::string(QStringLiteral("Drag to resize")));
    KitAccessibility::setName(grip_, QString());
    grip_->onResize = [this](QSizeF delta) {
        if (actions_.resizeBy) actions_.resizeBy(delta);
    };
    grip_->onEnd = run(&Actions::endResize);
    row->addWidget(grip_, 0, Qt::AlignBottom);

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
    apply();
}

void HUDHeaderControls::setState(const State& state) {
    if (applied_ && state == state_) return;
    state_ = state;
    apply();
}

QString HUDHeaderControls::sizeToggleHelp() const {
    return sizeToggle_->toolTip();
}

void HUDHeaderControls::apply() {
    applied_ = true;
    // The row's reading font at 12 points, in the panel's secondary ink.
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    HUDRows::setInk(this, PanelStyle::secondaryText(environment));
    HUDRows::setReadingFont(openPemmo_->label(), 12, FontWeight::Regular);
    HUDRows::setInk(openPemmo_->label(), PanelStyle::secondaryText(environment));
    if (auto* text = cancel_->findChild<QLabel*>()) HUDRows::setInk(text, PanelStyle::primaryText(environment));
    sizeToggle_->setSymbol(state_.larger ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                         : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    const QString help = state_.larger ? L10n::string(QStringLiteral("Restore panel size"))
                                       : L10n::string(QStringLiteral("Make the panel larger"));
    if (sizeToggle_->toolTip() != help) {
        sizeToggle_->setToolTip(help);
        KitAccessibility::setName(sizeToggle_, help);
    }

    const HUDView::ActionSlot slot = HUDView::actionSlot(state_.phase);
    HUDRows::setShown(cancel_, slot == HUDView::ActionSlot::cancelNotetaker);
    HUDRows::setShown(end_, slot == HUDView::ActionSlot::endAndReview);
    HUDRows::setShown(done_, slot == HUDView::ActionSlot::done);
    end_->setToolTip(state_.method == CaptureMethod::notetaker
                         ? L10n::string(QStringLiteral("The notetaker leaves the meeting and the review opens"))
                         : L10n::string(QStringLiteral("Stop capture and open the review")));

    const bool done = state_.phase == PhaseKind::done;
    HUDRows::setShown(reviewLink_, done);
    HUDRows::setShown(openPemmo_, !done);
    if (done && reviewLink_->title() != state_.reviewLinkTitle) reviewLink_->setTitle(state_.reviewLinkTitle);
}

} // namespace pemmo
