#include "panel/HUDNotetakerForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meetings/views/NotetakerJourney.h"
#include "meetings/views/NotetakerMark.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/AccentButton.h"
#include "ui/Chip.h"
#include "ui/Glass.h"
#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

const QString kPermissionDenied = QStringLiteral("recording_permission_denied");

} // namespace

bool HUDNotetakerForm::detailWarns(bool waitingLong, const NotetakerBot& bot) {
    return waitingLong || bot.status == kPermissionDenied;
}

HUDNotetakerForm::HUDNotetakerForm(HUDPrefs& prefs, std::function<void(const QUrl&)> onOpenMeeting,
                                   std::function<void()> onOpenPemmo, QWidget* parent)
    : QWidget(parent), prefs_(prefs), onOpenMeeting_(std::move(onOpenMeeting)) {
    setObjectName(QStringLiteral("hudNotetakerStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    identity_ = new QHBoxLayout;
    identity_->setSpacing(12);
    mark_ = new NotetakerMark(34, true, AdaptiveColor::fixed(PanelStyle::accent()));
    identity_->addWidget(mark_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    name_ = HUDRows::plainLabel("hudNotetakerName");
    name_->setWordWrap(false);
    stage_ = HUDRows::plainLabel("hudNotetakerStage");
    stage_->setWordWrap(false);
    names->addWidget(name_);
    names->addWidget(stage_);
    identity_->addLayout(names, 1);
    layout->addLayout(identity_);

    journeyCompact_ = prefs.size() == HUDPrefs::Size::compact;
    journey_ = new NotetakerJourney(std::nullopt, false, true, journeyCompact_);
    layout->addWidget(journey_);

    auto* detail = new QWidget;
    auto* detailLayout = new QHBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(8);
    detailSymbol_ = QStringLiteral("info.circle");
    detailIcon_ = new SymbolIcon(detailSymbol_, 14, FontWeight::Medium);
    detailLayout->addWidget(detailIcon_, 0, Qt::AlignTop);
    detail_ = HUDRows::plainLabel("hudNotetakerDetail");
    detailLayout->addWidget(detail_, 1);
    detailRow_ = new GlassPlate(detail, 10, 10, std::nullopt, prefs);
    detailRow_->setObjectName(QStringLiteral("hudNotetakerDetailRow"));
    layout->addWidget(detailRow_);

    error_ = new HUDSymbolLine(QStringLiteral("exclamationmark.circle.fill"));
    error_->label()->setObjectName(QStringLiteral("hudNotetakerError"));
    layout->addWidget(error_);

    auto* hints = new QHBoxLayout;
    hints->setSpacing(10);
    openMeeting_ = new AccentButton(L10n::string(QStringLiteral("Open meeting")), QStringLiteral("arrow.up.right"), false,
                                    true, false, false, [this] {
                                        if (state_.meetingLink && onOpenMeeting_) onOpenMeeting_(*state_.meetingLink);
                                    });
    openMeeting_->setObjectName(QStringLiteral("hudOpenMeeting"));
    hints->addWidget(openMeeting_);
    auto* pemmoLabel = HUDRows::plainLabel("hudOpenPemmoText");
    pemmoLabel->setWordWrap(false);
    // On the row's centre line, as the buttons beside it.
    pemmoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pemmoLabel->setText(L10n::string(QStringLiteral("Open Pemmo")));
    openPemmo_ = new PemmoButton(std::move(onOpenPemmo), pemmoLabel);
    openPemmo_->setObjectName(QStringLiteral("hudNotetakerOpenPemmo"));
    openPemmo_->setMinimumHeight(36);
    hints->addWidget(openPemmo_);
    hint_ = HUDRows::plainLabel("hudNotetakerHint");
    // At most two lines, the second ending in an ellipsis where a longer language needs more.
    inktext::keepToLines(hint_, L10n::string(QStringLiteral("Oru's transcript and cues appear here the moment it records.")), 2);
    hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hints->addWidget(hint_, 1);
    layout->addLayout(hints);

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
    apply();
}

void HUDNotetakerForm::setState(const State& state) {
    if (applied_ && state == state_) return;
    state_ = state;
    apply();
}

QString HUDNotetakerForm::nameText() const {
    return name_->text();
}

QString HUDNotetakerForm::stageText() const {
    return stage_->text();
}

QString HUDNotetakerForm::detailSymbol() const {
    return detailSymbol_;
}

QString HUDNotetakerForm::detailText() const {
    return detail_->text();
}

void HUDNotetakerForm::apply() {
    applied_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const HUDPrefs::Size size = state_.size;
    const QColor primary = PanelStyle::primaryText(environment);
    const QColor secondary = PanelStyle::secondaryText(environment);
    const auto& bot = state_.bot;

    HUDRows::setText(name_, bot ? bot->botName : NotetakerBot::defaultBotName());
    HUDRows::setReadingFont(name_, HUDView::textSize(14, 12, size) + 2, FontWeight::Medium);
    HUDRows::setInk(name_, primary);
    HUDRows::setText(stage_, HUDView::stageLine(bot, state_.platform));
    HUDRows::setReadingFont(stage_, HUDView::textSize(13, 11, size), FontWeight::Regular);
    HUDRows::setInk(stage_, secondary);

    // "Sent by": only for an adopted notetaker whose dispatcher has a name.
    QString chipText;
    if (state_.adopted && bot && bot->dispatchedByName && !bot->dispatchedByName->isEmpty())
        chipText = L10n::format(L10n::string(QStringLiteral("Sent by %@")), {*bot->dispatchedByName});
    if (chipText != chipText_) {
        chipText_ = chipText;
        if (chip_) {
            identity_->removeWidget(chip_);
            chip_->deleteLater();
            chip_ = nullptr;
        }
        if (!chipText.isEmpty()) {
            chip_ = new Chip(chipText, Color::info(), QStringLiteral("person.2"));
            chip_->setObjectName(QStringLiteral("hudSentByChip"));
            identity_->addWidget(chip_, 0, Qt::AlignVCenter);
        }
    }

    const bool compact = size == HUDPrefs::Size::compact;
    if (compact != journeyCompact_) {
        journeyCompact_ = compact;
        auto* layout = static_cast<QVBoxLayout*>(this->layout());
        const int at = layout->indexOf(journey_);
        auto* next = new NotetakerJourney(bot, state_.waitingLong, true, compact);
        layout->insertWidget(at, next);
        layout->removeWidget(journey_);
        journey_->deleteLater();
        journey_ = next;
    } else {
        journey_->setBot(bot, state_.waitingLong);
    }

    const std::optional<QString> detail = bot ? bot->statusDetail(state_.waitingLong) : std::nullopt;
    HUDRows::setShown(detailRow_, detail.has_value());
    if (detail && bot) {
        const bool warns = detailWarns(state_.waitingLong, *bot);
        const QString symbol = warns ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("info.circle");
        const int points = HUDView::textSize(14, 12, size) - 1;
        if (symbol != detailSymbol_) {
            detailSymbol_ = symbol;
            auto* row = static_cast<QHBoxLayout*>(detail_->parentWidget()->layout());
            auto* icon = new SymbolIcon(symbol, 14, FontWeight::Medium);
            row->insertWidget(0, icon, 0, Qt::AlignTop);
            row->removeWidget(detailIcon_);
            detailIcon_->deleteLater();
            detailIcon_ = icon;
        }
        detailIcon_->setForeground(warns ? PanelStyle::important(environment) : PanelStyle::themeAccent(environment));
        HUDRows::setText(detail_, *detail);
        HUDRows::setReadingFont(detail_, points, FontWeight::Regular);
        HUDRows::setInk(detail_, primary);
    }

    HUDRows::setShown(error_, state_.error.has_value());
    if (state_.error) {
        error_->setText(*state_.error);
        error_->setTextSize(HUDView::textSize(13, 12, size));
        const QColor failure = PanelStyle::failure(environment);
        error_->setColors(failure, failure);
    }

    HUDRows::setShown(openMeeting_, state_.meetingLink.has_value());
    HUDRows::setReadingFont(openPemmo_->label(), 12, FontWeight::Medium);
    HUDRows::setInk(openPemmo_->label(), PanelStyle::themeAccent(environment));
    HUDRows::setReadingFont(hint_, HUDView::textSize(11, 11, size), FontWeight::Medium);
    HUDRows::setInk(hint_, secondary);
}

} // namespace pemmo
