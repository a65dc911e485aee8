#include "panel/HUDNotetakerDetails.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/views/NotetakerJourney.h"
#include "meetings/views/NotetakerMark.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "platform/Clock.h"
#include "ui/HUDSectionLabel.h"
#include "ui/ReadingPreferences.h"
#include "ui/SwitchToggle.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

HUDNotetakerDetails::Facts HUDNotetakerDetails::factsOf(RecordingCoordinator& recorder, const HUDPrefs& prefs,
                                                        const QDateTime& now) {
    Facts f;
    f.bot = recorder.notetaker();
    f.waitingLong = HUDView::waitingLong(recorder.notetakerWaitingSince(), now);
    f.live = recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live;
    f.paused = recorder.isPaused();
    f.transcriptStatus = recorder.transcriptStatus();
    f.contextError = recorder.contextError();
    f.shareNotice = HUDView::screenShareNotice(prefs.hideFromScreenShare());
    f.privateMode = prefs.privateMode();
    f.size = prefs.size();
    return f;
}

HUDNotetakerDetails::HUDNotetakerDetails(HUDPrefs& prefs, std::function<void(bool)> setPrivateMode, QWidget* parent)
    : QWidget(parent), prefs_(prefs), setPrivateMode_(std::move(setPrivateMode)) {
    setObjectName(QStringLiteral("hudSection_notetakerDetails"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new HUDSectionLabel(L10n::string(QStringLiteral("Pemmo Notetaker")),
                                          QStringLiteral("person.wave.2.fill"), PanelStyle::accent()));
    auto* header = new QHBoxLayout;
    markRow_ = header;
    header->setSpacing(10);
    mark_ = new NotetakerMark(26, false, AdaptiveColor::fixed(PanelStyle::accent()));
    header->addWidget(mark_, 0, Qt::AlignVCenter);
    header_ = new QVBoxLayout;
    header_->setSpacing(2);
    name_ = HUDRows::plainLabel("hudNotetakerCallName");
    call_ = HUDRows::plainLabel("hudNotetakerCallLine");
    header_->addWidget(name_);
    header_->addWidget(call_);
    header->addLayout(header_, 1);
    layout->addLayout(header);
    journey_ = new NotetakerJourney(std::nullopt, false, true, true);
    layout->addWidget(journey_);
    seen_ = HUDRows::plainLabel("hudNotetakerSeen");
    layout->addWidget(seen_);
    transcript_ = new HUDSymbolLine(QStringLiteral("exclamationmark.triangle.fill"));
    layout->addWidget(transcript_);
    source_ = HUDRows::plainLabel("hudNotetakerSource");
    source_->setText(L10n::string(QStringLiteral(
        "The recording, transcript and notes come from the notetaker. Nothing is captured or uploaded from this Mac, and “Oru sees the screen” runs inside the notetaker.")));
    layout->addWidget(source_);
    contextError_ = new HUDSymbolLine(QStringLiteral("exclamationmark.circle.fill"));
    layout->addWidget(contextError_);
    shareNotice_ = HUDRows::plainLabel("hudShareNotice");
    layout->addWidget(shareNotice_);
    privateSwitch_ = new SwitchToggle(L10n::string(QStringLiteral("Hide private details")));
    privateSwitch_->setObjectName(QStringLiteral("hudPrivateSwitch"));
    connect(privateSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != facts_.privateMode && setPrivateMode_) setPrivateMode_(on);
    });
    layout->addWidget(privateSwitch_);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
    apply();
}

void HUDNotetakerDetails::follow(RecordingCoordinator& recorder, Clock& clock) {
    const auto refresh = [this, &recorder, &clock] { setFacts(factsOf(recorder, prefs_, clock.now())); };
    connect(&recorder, &RecordingCoordinator::changed, this, refresh);
    connect(&recorder, &RecordingCoordinator::elapsedChanged, this, refresh); // the long-wait look
    connect(&prefs_, &HUDPrefs::changed, this, refresh);
    refresh();
}

void HUDNotetakerDetails::setFacts(const Facts& facts) {
    if (applied_ && facts == facts_) return;
    facts_ = facts;
    apply();
}

QString HUDNotetakerDetails::nameText() const {
    return name_->text();
}

QString HUDNotetakerDetails::callText() const {
    return call_->text();
}

void HUDNotetakerDetails::apply() {
    applied_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const HUDPrefs::Size size = facts_.size;
    const int line = HUDView::textSize(13, 11, size);
    const QColor primary = PanelStyle::primaryText(environment);
    const QColor secondary = PanelStyle::secondaryText(environment);
    const QColor failure = PanelStyle::failure(environment);

    // The mark breathes only while the notetaker records.
    const bool animating = facts_.live && !facts_.paused;
    if (animating != markAnimating_) {
        markAnimating_ = animating;
        auto* next = new NotetakerMark(26, animating, AdaptiveColor::fixed(PanelStyle::accent()));
        markRow_->insertWidget(markRow_->indexOf(mark_), next, 0, Qt::AlignVCenter);
        markRow_->removeWidget(mark_);
        mark_->deleteLater();
        mark_ = next;
    }

    HUDRows::setText(name_, facts_.bot ? facts_.bot->botName : NotetakerBot::defaultBotName());
    HUDRows::setReadingFont(name_, HUDView::textSize(14, 12, size), FontWeight::Regular);
    HUDRows::setInk(name_, primary);
    HUDRows::setText(call_, facts_.paused
                                ? L10n::string(QStringLiteral("Paused · its tile shows paused in the meeting"))
                                : L10n::string(QStringLiteral("In the call as a visible participant · recording")));
    HUDRows::setReadingFont(call_, line, FontWeight::Regular);
    HUDRows::setInk(call_, secondary);

    journey_->setBot(facts_.bot, facts_.waitingLong);

    const std::optional<QString> seen = facts_.bot ? HUDView::seenInCall(*facts_.bot) : std::nullopt;
    HUDRows::setShown(seen_, seen.has_value());
    if (seen) HUDRows::setText(seen_, *seen);
    for (QLabel* label : {seen_, source_, shareNotice_}) {
        HUDRows::setReadingFont(label, line, FontWeight::Regular);
        HUDRows::setInk(label, secondary);
    }
    HUDRows::setText(shareNotice_, facts_.shareNotice);

    HUDRows::setShown(transcript_, facts_.transcriptStatus.has_value());
    if (facts_.transcriptStatus) {
        transcript_->setText(*facts_.transcriptStatus);
        transcript_->setTextSize(line);
        transcript_->setColors(PanelStyle::important(environment), primary);
    }
    HUDRows::setShown(contextError_, facts_.contextError.has_value());
    if (facts_.contextError) {
        contextError_->setText(*facts_.contextError);
        contextError_->setTextSize(HUDView::textSize(13, 12, size));
        contextError_->setColors(failure, failure);
    }
    if (privateSwitch_->isChecked() != facts_.privateMode) {
        const QSignalBlocker blocker(privateSwitch_);
        privateSwitch_->setChecked(facts_.privateMode);
        privateSwitch_->update();
    }
    privateSwitch_->setTitleFont(readingFont(privateSwitch_, line, FontWeight::Regular));
    HUDRows::setInk(privateSwitch_, primary);
}

} // namespace pemmo
