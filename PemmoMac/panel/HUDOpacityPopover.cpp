#include "panel/HUDOpacityPopover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSlider>
#include <cmath>

#include "foundation/L10n.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/Glass.h"
#include "ui/KitAccessibility.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
constexpr int kPopoverWidth = 300;
constexpr int kPopoverGap = 6;
} // namespace

HUDOpacityPopover::HUDOpacityPopover(HUDPrefs& prefs, bool popup, QWidget* parent)
    : QWidget(parent, popup ? Qt::WindowFlags(Qt::Popup | Qt::FramelessWindowHint) : Qt::WindowFlags(Qt::Widget)), prefs_(prefs) {
    setObjectName(QStringLiteral("hudOpacityPopover"));
    setAttribute(Qt::WA_TranslucentBackground, popup);
    if (popup) cutToPaintedShapeWithoutCompositor(this);
    setFixedWidth(kPopoverWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(10);
    auto* icon = new SymbolIcon(QStringLiteral("circle.lefthalf.filled"), 11, FontWeight::Regular);
    row->addWidget(icon);
    caption_ = HUDRows::plainLabel("hudOpacityCaption");
    caption_->setWordWrap(false);
    caption_->setText(L10n::string(QStringLiteral("Opacity")));
    row->addWidget(caption_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("hudOpacitySlider"));
    slider_->setRange(HUDView::opacityPercent(HUDPrefs::kMinOpacity), HUDView::opacityPercent(HUDPrefs::kMaxOpacity));
    slider_->setSingleStep(1);
    slider_->setPageStep(10);
    slider_->setToolTip(L10n::string(QStringLiteral("Panel opacity")));
    KitAccessibility::setName(slider_, L10n::string(QStringLiteral("Panel opacity")));
    row->addWidget(slider_, 1);
    percent_ = HUDRows::plainLabel("hudOpacityPercent");
    percent_->setWordWrap(false);
    percent_->setFixedWidth(34);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent_);

    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        const double opacity = value / 100.0;
        if (HUDView::opacityPercent(prefs_.opacity()) != value) prefs_.setOpacity(opacity);
        follow();
    });
    connect(&prefs_, &HUDPrefs::changed, this, [this] { follow(); });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { restyle(); });
    follow();
    restyle();
}

QString HUDOpacityPopover::percentText() const {
    return percent_->text();
}

void HUDOpacityPopover::showAbove(const QWidget* anchor) {
    adjustSize();
    const QPoint bottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    move(bottom.x() - width() / 2 + 60, bottom.y() - height() - kPopoverGap);
    show();
    slider_->setFocus(Qt::PopupFocusReason);
}

void HUDOpacityPopover::follow() {
    const int percent = HUDView::opacityPercent(prefs_.opacity());
    if (slider_->value() != percent) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(percent);
    }
    const QLocale locale(L10n::language());
    HUDRows::setText(percent_, locale.toString(percent) + u'%');
    KitAccessibility::setDescription(slider_, 
        L10n::format(L10n::string(QStringLiteral("%lld percent")), {locale.toString(percent)}));
}

void HUDOpacityPopover::restyle() {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QColor ink = PanelStyle::secondaryText(environment);
    HUDRows::setReadingFont(caption_, 11, FontWeight::Regular);
    HUDRows::setInk(caption_, ink);
    const QFont numbers = Font::brand(11, FontWeight::Regular);
    if (percent_->font() != numbers) percent_->setFont(numbers);
    HUDRows::setInk(percent_, ink);
    QPalette palette = slider_->palette();
    palette.setColor(QPalette::Highlight, PanelStyle::accent());
    slider_->setPalette(palette);
    for (auto* icon : findChildren<SymbolIcon*>()) icon->setForeground(ink);
    update();
}

void HUDOpacityPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HUDOpacityPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClosed) onClosed();
}

void HUDOpacityPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QColor fill = Color::canvas().resolve(environment);
    fill.setAlphaF(0.97f);
    QColor edge = Color::ink().resolve(environment);
    edge.setAlphaF(0.12f);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace pemmo
