#include "companionviews/CompanionActivityDetail.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/AccentButton.h"
#include "ui/Glass.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

using Target = ActivityDetailButtons::Target;

// A hairline in the ink at the divider's opacity.
class ActivityDetailDivider final : public QWidget {
public:
    explicit ActivityDetailDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const qreal opacity = ViewEnvironment::of(this).increaseContrast() ? 0.36 : 0.1;
        painter.fillRect(rect(), Color::ink().opacity(opacity).resolve(this));
    }
};

void activityDetailColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

int activityDetailRound(double size) {
    return int(std::round(size)); // halves away from zero
}

} // namespace

ActivityDetailButtons activityDetailButtons(const CompanionActivity& activity, bool canJoin, CaptureMethod storedMethod) {
    ActivityDetailButtons buttons;
    buttons.primarySymbol = QStringLiteral("arrow.up.right");
    switch (activity.kind) {
    case CompanionActivity::Kind::Call:
        buttons.primaryTitle = L10n::string(QStringLiteral("Open dialer"));
        break;
    case CompanionActivity::Kind::Upcoming:
        if (canJoin) {
            buttons.primaryTitle = L10n::string(QString::fromUtf8(storedMethod == CaptureMethod::notetaker ? "Join & record" : "Join & listen"));
            buttons.primarySymbol = QStringLiteral("waveform");
            buttons.primary = Target::join;
            buttons.secondaryTitle = L10n::string(QStringLiteral("Open meeting plan"));
            buttons.secondary = Target::open;
        } else {
            buttons.primaryTitle = L10n::string(QStringLiteral("Open meeting plan"));
        }
        break;
    case CompanionActivity::Kind::Focus:
        buttons.primaryTitle = L10n::string(QStringLiteral("Open Pemmo"));
        buttons.secondaryTitle = L10n::string(QStringLiteral("End focus"));
        buttons.secondary = Target::endFocus;
        break;
    default:
        buttons.primaryTitle = L10n::string(QStringLiteral("Open Pemmo"));
        break;
    }
    return buttons;
}

ActivityDetailSizes activityDetailSizes(HUDPrefs::Size size) {
    const double scale = size == HUDPrefs::Size::compact ? 0.82 : size == HUDPrefs::Size::large ? 1.35 : 1.0;
    const int text = activityDetailRound(14 * scale);
    const int footer = activityDetailRound(13 * scale);
    return {std::max(text, 12) + 6, std::max(text, 12), std::max(footer, 11)};
}

CompanionActivityDetail::CompanionActivityDetail(CompanionActivity activity, Actions actions, HUDPrefs& prefs,
                                                 CaptureMethod storedMethod, Binding<AppearanceChoice> appearance,
                                                 QWidget* parent)
    : QWidget(parent), activity_(std::move(activity)), actions_(std::move(actions)), prefs_(&prefs),
      appearance_(std::move(appearance)) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Titles and statuses come from outside: never read as markup.
    title_ = new QLabel(activity_.title, content);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    column->addWidget(title_);
    status_ = new QLabel(activity_.status, content);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    column->addWidget(status_);

    const ActivityDetailButtons buttons = activityDetailButtons(activity_, bool(actions_.onJoin), storedMethod);
    auto* actionRow = new QHBoxLayout;
    primary_ = new AccentButton(buttons.primaryTitle, buttons.primarySymbol, false, true, false, false, actionFor(buttons.primary));
    actionRow->addWidget(primary_);
    if (buttons.secondaryTitle) {
        secondary_ = new PemmoButton(actionFor(buttons.secondary), *buttons.secondaryTitle);
        secondary_->setButtonStyle(PemmoSoftButtonStyle{});
        actionRow->addWidget(secondary_);
    }
    actionRow->addStretch(1);
    column->addLayout(actionRow);

    divider_ = new ActivityDetailDivider(content);
    column->addWidget(divider_);

    auto* footer = new QHBoxLayout;
    options_ = new QToolButton(content);
    options_->setAutoRaise(true);
    options_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    options_->setText(L10n::string(QStringLiteral("Panel options")));
    options_->setMinimumHeight(36);
    options_->setPopupMode(QToolButton::InstantPopup);
    // The label says what it is; the style's menu arrow would only crowd it.
    options_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    menu_ = new QMenu(options_);
    options_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &CompanionActivityDetail::syncMenu);
    footer->addWidget(options_);
    footer->addStretch(1);
    hideLabel_ = new QLabel(L10n::string(QStringLiteral("Hide panel")));
    hide_ = new PemmoButton(actions_.onHide ? actions_.onHide : Action([] {}), hideLabel_);
    hide_->setMinimumHeight(36);
    footer->addWidget(hide_);
    column->addLayout(footer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassPlate(content, 16, 0, std::nullopt, prefs));

    buildMenu();
    applyStyle();
    connect(&prefs, &HUDPrefs::changed, this, &CompanionActivityDetail::applyStyle);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &CompanionActivityDetail::applyStyle);
    connect(&ReadingPreferences::shared(), &ReadingPreferences::changed, this, &CompanionActivityDetail::applyStyle);
}

CompanionActivityDetail::Action CompanionActivityDetail::actionFor(Target target) const {
    Action action;
    switch (target) {
    case Target::open: action = actions_.onOpen; break;
    case Target::join: action = actions_.onJoin; break;
    case Target::endFocus: action = actions_.onEndFocus; break;
    }
    // An absent handler makes the control do nothing.
    return action ? action : Action([] {});
}

void CompanionActivityDetail::showEvent(QShowEvent* event) {
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &CompanionActivityDetail::applyStyle,
            Qt::UniqueConnection);
    applyStyle();
    QWidget::showEvent(event);
}

void CompanionActivityDetail::applyStyle() {
    if (!prefs_) return;
    const ActivityDetailSizes sizes = activityDetailSizes(prefs_->size());
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const qreal inkOpacity = environment.increaseContrast() ? 0.9 : 0.76;
    const QColor ink = Color::ink().opacity(inkOpacity).resolve(this);
    title_->setFont(readingFont(this, sizes.title, FontWeight::Medium));
    activityDetailColor(title_, Color::textPrimary().resolve(this));
    status_->setFont(readingFont(this, sizes.status, FontWeight::Regular));
    activityDetailColor(status_, activity_.phase == CompanionActivity::Phase::Warning ? Color::warning().resolve(this) : ink);
    const QFont footerFont = readingFont(this, sizes.footer, FontWeight::Regular);
    options_->setFont(footerFont);
    activityDetailColor(options_, ink);
    const qreal dpr = devicePixelRatioF();
    QPixmap icon = QPixmap::fromImage(Symbols::image(QStringLiteral("slider.horizontal.3"), sizes.footer, FontWeight::Regular, ink, dpr));
    icon.setDevicePixelRatio(dpr);
    options_->setIcon(QIcon(icon));
    options_->setIconSize(QSize(sizes.footer, sizes.footer));
    hideLabel_->setFont(footerFont);
    activityDetailColor(hideLabel_, ink);
    hide_->updateGeometry();
    divider_->update();
    update();
}

void CompanionActivityDetail::buildMenu() {
    menu_->addSection(L10n::string(QStringLiteral("Panel placement")));
    auto* placements = new QActionGroup(menu_);
    for (HUDPrefs::Placement placement : {HUDPrefs::Placement::automatic, HUDPrefs::Placement::floating}) {
        QAction* action = menu_->addAction(literalText(HUDPrefs::label(placement)));
        action->setCheckable(true);
        placements->addAction(action);
        placementActions_.append(action);
        connect(action, &QAction::triggered, this, [this, placement] {
            if (prefs_) prefs_->setPlacement(placement);
        });
    }
    menu_->addSeparator();
    upcomingAction_ = menu_->addAction(literalText(L10n::string(QStringLiteral("Show upcoming meetings"))));
    upcomingAction_->setCheckable(true);
    connect(upcomingAction_, &QAction::triggered, this, [this](bool on) {
        if (prefs_) prefs_->setShowUpcoming(on);
    });
    addAppearancePicker(*menu_, appearance_);
    syncMenu();
}

void CompanionActivityDetail::syncMenu() {
    if (!prefs_) return;
    placementActions_[0]->setChecked(prefs_->placement() == HUDPrefs::Placement::automatic);
    placementActions_[1]->setChecked(prefs_->placement() == HUDPrefs::Placement::floating);
    upcomingAction_->setChecked(prefs_->showUpcoming());
}

} // namespace pemmo
