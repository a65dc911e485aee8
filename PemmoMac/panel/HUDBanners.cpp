#include "panel/HUDBanners.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/Glass.h"
#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

QWidget* bannerHolder(QWidget* plate) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(plate);
    return holder;
}

PemmoButton* bannerButton(const QString& title, std::function<void()> action, const char* name) {
    auto* button = new PemmoButton(std::move(action), title);
    button->setObjectName(QString::fromLatin1(name));
    button->setButtonStyle(PemmoSoftButtonStyle{true, std::nullopt, false, std::nullopt});
    return button;
}

} // namespace

HUDBanners::HUDBanners(HUDPrefs& prefs, std::function<void()> onReconnect, std::function<void()> onReviewCapture,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("hudBanners"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* connection = new QWidget;
    auto* connectionLayout = new QHBoxLayout(connection);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    connectionLayout->setSpacing(8);
    connectionLine_ = new HUDSymbolLine(QStringLiteral("wifi.exclamationmark"));
    connectionLine_->label()->setObjectName(QStringLiteral("hudConnectionText"));
    connectionLayout->addWidget(connectionLine_, 1, Qt::AlignVCenter);
    reconnect_ = bannerButton(L10n::string(QStringLiteral("Reconnect")), std::move(onReconnect), "hudReconnect");
    connectionLayout->addWidget(reconnect_, 0, Qt::AlignVCenter);
    connectionRow_ = bannerHolder(new GlassPlate(connection, 12, 8, std::nullopt, prefs));
    connectionRow_->setObjectName(QStringLiteral("hudConnectionBanner"));
    layout->addWidget(connectionRow_);

    auto* capture = new QWidget;
    auto* captureLayout = new QHBoxLayout(capture);
    captureLayout->setContentsMargins(0, 0, 0, 0);
    captureLayout->setSpacing(8);
    captureLine_ = new HUDSymbolLine(QStringLiteral("exclamationmark.triangle.fill"));
    captureLine_->label()->setObjectName(QStringLiteral("hudCaptureText"));
    captureLayout->addWidget(captureLine_, 1, Qt::AlignTop);
    review_ = bannerButton(L10n::string(QStringLiteral("Review capture")), std::move(onReviewCapture),
                           "hudReviewCapture");
    captureLayout->addWidget(review_, 0, Qt::AlignTop);
    captureRow_ = bannerHolder(new GlassPlate(capture, 12, 8, std::nullopt, prefs));
    captureRow_->setObjectName(QStringLiteral("hudCaptureBanner"));
    layout->addWidget(captureRow_);

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
    apply();
}

void HUDBanners::setState(const State& state) {
    if (applied_ && state == state_) return;
    state_ = state;
    apply();
}

void HUDBanners::apply() {
    applied_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const int points = HUDView::textSize(13, 11, state_.size);
    const QColor primary = PanelStyle::primaryText(environment);
    const QColor warning = PanelStyle::important(environment);

    const bool connection = state_.degraded && state_.connectionText.has_value();
    HUDRows::setShown(connectionRow_, connection);
    if (connection) {
        connectionLine_->setText(*state_.connectionText);
        connectionLine_->setTextSize(points);
        connectionLine_->setColors(warning, primary);
        HUDRows::setShown(reconnect_, HUDView::canReconnect(state_.degraded, state_.reconnectExhausted));
    }
    HUDRows::setShown(captureRow_, state_.statusLine.has_value());
    if (state_.statusLine) {
        captureLine_->setText(*state_.statusLine);
        captureLine_->setTextSize(points);
        captureLine_->setColors(warning, primary);
    }
}

} // namespace pemmo
