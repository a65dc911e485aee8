#include "panel/HUDCaptureDetails.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "capture/CaptureEngine.h"
#include "capture/MicrophonePicker.h"
#include "capture/ScreenContextCapture.h"
#include "capture/VideoCaptureController.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/views/VideoCaptureStatusRow.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "platform/Clock.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/LevelMeter.h"
#include "ui/ReadingPreferences.h"
#include "ui/SwitchToggle.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kThumbnailHeight = 100;
constexpr int kThumbnailMaxWidth = 360;

QPixmap roundedThumbnail(const QImage& image, qreal devicePixelRatio) {
    if (image.isNull()) return {};
    // Scaled to fit, never up: at most 100 points high and as wide as the section allows.
    QSize logical = image.size();
    if (logical.height() > kThumbnailHeight || logical.width() > kThumbnailMaxWidth)
        logical = logical.scaled(QSize(kThumbnailMaxWidth, kThumbnailHeight), Qt::KeepAspectRatio);
    QPixmap pixmap(logical * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(logical)), 8, 8);
    p.setClipPath(clip);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(logical)), image);
    return pixmap;
}

} // namespace

bool HUDCaptureDetails::Facts::sameBesideLevels(const Facts& o) const {
    const bool sameThumbnail = thumbnail.has_value() == o.thumbnail.has_value() &&
                               (!thumbnail || thumbnail->cacheKey() == o.thumbnail->cacheKey());
    return sourceLabel == o.sourceLabel && micChoice == o.micChoice && micSilent == o.micSilent &&
           micError == o.micError && transcriptStatus == o.transcriptStatus && uploadStatus == o.uploadStatus &&
           localCopyProblem == o.localCopyProblem &&
           video == o.video && videoOff == o.videoOff && screenContextOn == o.screenContextOn &&
           screenContextChangeable == o.screenContextChangeable && screenContextStatus == o.screenContextStatus &&
           sameThumbnail && lastShared == o.lastShared && contextError == o.contextError &&
           shareNotice == o.shareNotice && privateMode == o.privateMode && size == o.size;
}

bool HUDCaptureDetails::showsTranscriptWarning(const std::optional<QString>& transcriptStatus,
                                               const std::optional<QString>& micSilent) {
    return transcriptStatus && (!micSilent || *micSilent != *transcriptStatus);
}

bool HUDCaptureDetails::screenContextChangeable(const std::optional<RecordingReadiness>& readiness) {
    return !readiness || readiness->screenContextAvailable != std::optional<bool>(false);
}

HUDCaptureDetails::Facts HUDCaptureDetails::factsOf(RecordingCoordinator& recorder, const HUDPrefs& prefs,
                                                    const QDateTime& now) {
    CaptureEngine& capture = recorder.capture();
    Facts f;
    f.sourceLabel = capture.sourceLabel();
    f.micLevel = capture.micLevel();
    f.meetingLevel = capture.meetingLevel();
    f.micChoice = capture.micChoiceLabel();
    f.micSilent = capture.micSilentMessage();
    f.micError = capture.micError();
    f.transcriptStatus = recorder.transcriptStatus();
    f.uploadStatus = recorder.uploadStatusText();
    f.localCopyProblem = recorder.localCopyProblem();
    f.video = recorder.video().liveState();
    if (recorder.video().liveWithoutShare())
        f.videoOff = L10n::string(QStringLiteral("Meeting video is off: the desktop did not share the screen. Choose Allow under Settings › Privacy to share it."));
    f.screenContextOn = recorder.screenContextEnabled();
    f.screenContextChangeable = screenContextChangeable(recorder.calendar().readiness());
    f.screenContextStatus = recorder.screenContextStatusText();
    if (ScreenContextCapture* screen = recorder.screen()) {
        f.thumbnail = screen->lastThumbnail();
        if (f.thumbnail && screen->lastUploadAt())
            f.lastShared = L10n::format(L10n::string(QStringLiteral("Last shared %@")),
                                        {formatRelativeTime(*screen->lastUploadAt(), now)});
    }
    f.contextError = recorder.contextError();
    f.shareNotice = HUDView::screenShareNotice(prefs.hideFromScreenShare());
    f.privateMode = prefs.privateMode();
    f.size = prefs.size();
    return f;
}

HUDCaptureDetails::HUDCaptureDetails(CaptureEngine& capture, HUDPrefs& prefs, Actions actions, QWidget* parent)
    : QWidget(parent), prefs_(prefs), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("hudSection_details"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        new HUDSectionLabel(L10n::string(QStringLiteral("Capture")), QStringLiteral("waveform"), PanelStyle::accent()));
    source_ = HUDRows::plainLabel("hudCaptureSource");
    layout->addWidget(source_);

    auto* levels = new QHBoxLayout;
    levels->setSpacing(6);
    micCaption_ = new HUDSymbolLine(QStringLiteral("mic"));
    micCaption_->setWrapping(false);
    micCaption_->setText(L10n::string(QStringLiteral("Microphone")));
    levels->addWidget(micCaption_);
    micMeter_ = new LevelMeter(0, AdaptiveColor::fixed(PanelStyle::accent()));
    micMeter_->setObjectName(QStringLiteral("hudMicMeter"));
    levels->addWidget(micMeter_);
    levels->addStretch(1);
    meetingCaption_ = new HUDSymbolLine(QStringLiteral("speaker.wave.2"));
    meetingCaption_->setWrapping(false);
    meetingCaption_->setText(L10n::string(QStringLiteral("Meeting")));
    levels->addWidget(meetingCaption_);
    meetingMeter_ = new LevelMeter(0, AdaptiveColor::fixed(PanelStyle::accent()));
    meetingMeter_->setObjectName(QStringLiteral("hudMeetingMeter"));
    levels->addWidget(meetingMeter_);
    layout->addLayout(levels);

    picker_ = new MicrophonePicker(capture, true);
    layout->addWidget(picker_);
    micLine_ = new HUDSymbolLine(QStringLiteral("exclamationmark.triangle.fill"));
    micLine_->label()->setObjectName(QStringLiteral("hudMicLine"));
    layout->addWidget(micLine_);
    micError_ = new HUDSymbolLine(QStringLiteral("exclamationmark.circle.fill"));
    layout->addWidget(micError_);
    transcriptLine_ = new HUDSymbolLine(QStringLiteral("exclamationmark.triangle.fill"));
    transcriptLine_->label()->setObjectName(QStringLiteral("hudTranscriptWarning"));
    layout->addWidget(transcriptLine_);
    upload_ = HUDRows::plainLabel("hudUploadStatus");
    layout->addWidget(upload_);
    localCopyLine_ = new HUDSymbolLine(QStringLiteral("exclamationmark.triangle.fill"));
    localCopyLine_->label()->setObjectName(QStringLiteral("hudLocalCopyWarning"));
    layout->addWidget(localCopyLine_);
    video_ = new VideoCaptureStatusRow;
    layout->addWidget(video_);
    videoOff_ = new HUDSymbolLine(QStringLiteral("video.slash.fill"));
    videoOff_->label()->setObjectName(QStringLiteral("hudVideoOffLine"));
    layout->addWidget(videoOff_);

    screenSwitch_ = new SwitchToggle(L10n::string(QStringLiteral("Screen context")), PanelStyle::accent());
    screenSwitch_->setObjectName(QStringLiteral("hudScreenContextSwitch"));
    connect(screenSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != facts_.screenContextOn && actions_.setScreenContext) actions_.setScreenContext(on);
    });
    layout->addWidget(screenSwitch_);
    screenStatus_ = HUDRows::plainLabel("hudScreenContextStatus");
    layout->addWidget(screenStatus_);
    thumbnail_ = new QLabel;
    thumbnail_->setObjectName(QStringLiteral("hudScreenThumbnail"));
    KitAccessibility::setName(thumbnail_, L10n::string(QStringLiteral("Last uploaded screen context")));
    layout->addWidget(thumbnail_, 0, Qt::AlignLeft);
    lastShared_ = HUDRows::plainLabel("hudLastShared");
    layout->addWidget(lastShared_);
    contextError_ = new HUDSymbolLine(QStringLiteral("exclamationmark.circle.fill"));
    layout->addWidget(contextError_);
    shareNotice_ = HUDRows::plainLabel("hudShareNotice");
    layout->addWidget(shareNotice_);
    privateSwitch_ = new SwitchToggle(L10n::string(QStringLiteral("Hide private details")));
    privateSwitch_->setObjectName(QStringLiteral("hudPrivateSwitch"));
    connect(privateSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != facts_.privateMode && actions_.setPrivateMode) actions_.setPrivateMode(on);
    });
    layout->addWidget(privateSwitch_);

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(true); });
    apply(true);
}

void HUDCaptureDetails::follow(RecordingCoordinator& recorder, Clock& clock) {
    const auto refresh = [this, &recorder, &clock] { setFacts(factsOf(recorder, prefs_, clock.now())); };
    connect(&recorder, &RecordingCoordinator::changed, this, refresh);
    connect(&recorder, &RecordingCoordinator::elapsedChanged, this, refresh); // "uploaded 2 min ago"
    connect(&recorder.capture(), &CaptureEngine::changed, this, refresh);
    connect(&recorder.calendar(), &CalendarService::changed, this, refresh);
    connect(&prefs_, &HUDPrefs::changed, this, refresh);
    refresh();
}

void HUDCaptureDetails::setFacts(const Facts& facts) {
    if (!applied_) {
        facts_ = facts;
        apply(true);
        return;
    }
    const bool full = !facts.sameBesideLevels(facts_);
    facts_ = facts;
    apply(full);
}

void HUDCaptureDetails::apply(bool full) {
    applied_ = true;
    // The hot path: levels arrive every 150 ms and move the two meters only.
    if (micMeter_->level() != facts_.micLevel) micMeter_->setLevel(facts_.micLevel);
    if (meetingMeter_->level() != facts_.meetingLevel) meetingMeter_->setLevel(facts_.meetingLevel);
    if (!full) return;

    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const HUDPrefs::Size size = facts_.size;
    const int line = HUDView::textSize(13, 11, size);
    const QColor primary = PanelStyle::primaryText(environment);
    const QColor secondary = PanelStyle::secondaryText(environment);
    const QColor warning = PanelStyle::important(environment);
    const QColor failure = PanelStyle::failure(environment);
    const auto secondaryLine = [&](QLabel* label, const QString& text) {
        HUDRows::setText(label, text);
        HUDRows::setReadingFont(label, line, FontWeight::Regular);
        HUDRows::setInk(label, secondary);
        HUDRows::setShown(label, !text.isEmpty());
    };
    const auto symbolLine = [&](HUDSymbolLine* row, const std::optional<QString>& text, const QColor& symbol,
                                const QColor& ink) {
        HUDRows::setShown(row, text.has_value());
        if (!text) return;
        row->setText(*text);
        row->setTextSize(line);
        row->setColors(symbol, ink);
    };

    HUDRows::setText(source_, facts_.sourceLabel);
    HUDRows::setReadingFont(source_, HUDView::textSize(14, 12, size), FontWeight::Regular);
    HUDRows::setInk(source_, primary);
    for (HUDSymbolLine* caption : {micCaption_, meetingCaption_}) {
        caption->setTextSize(line);
        caption->setColors(secondary, secondary);
    }
    // The picker's own label and menu carry fonts of their own, which the picker's would not reach.
    HUDRows::setReadingFont(picker_, line, FontWeight::Regular);
    if (auto* menu = picker_->findChild<QComboBox*>()) HUDRows::setReadingFont(menu, line, FontWeight::Regular);
    for (QLabel* caption : picker_->findChildren<QLabel*>()) {
        HUDRows::setReadingFont(caption, line, FontWeight::Regular);
        HUDRows::setInk(caption, secondary);
    }

    if (facts_.micSilent) {
        micLine_->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        symbolLine(micLine_, facts_.micSilent, warning, primary);
    } else {
        micLine_->setSymbol(QString()); // the microphone in use, a plain line
        symbolLine(micLine_, facts_.micChoice, secondary, secondary);
    }
    symbolLine(micError_, facts_.micError, failure, failure);
    symbolLine(transcriptLine_,
               showsTranscriptWarning(facts_.transcriptStatus, facts_.micSilent) ? facts_.transcriptStatus : std::nullopt,
               warning, primary);
    secondaryLine(upload_, facts_.uploadStatus);
    symbolLine(localCopyLine_, facts_.localCopyProblem, warning, primary);
    video_->setState(facts_.video);
    symbolLine(videoOff_, facts_.videoOff, warning, primary);

    if (screenSwitch_->isChecked() != facts_.screenContextOn) {
        const QSignalBlocker blocker(screenSwitch_);
        screenSwitch_->setChecked(facts_.screenContextOn);
        screenSwitch_->update();
    }
    screenSwitch_->setEnabled(facts_.screenContextChangeable);
    screenSwitch_->setTitleFont(readingFont(screenSwitch_, line, FontWeight::Regular));
    HUDRows::setInk(screenSwitch_, primary);
    secondaryLine(screenStatus_, facts_.screenContextStatus);

    HUDRows::setShown(thumbnail_, facts_.thumbnail.has_value());
    if (facts_.thumbnail) {
        const qint64 key = facts_.thumbnail->cacheKey();
        if (thumbnail_->property("imageKey").toLongLong() != key) {
            thumbnail_->setProperty("imageKey", key);
            thumbnail_->setPixmap(roundedThumbnail(*facts_.thumbnail, devicePixelRatioF()));
        }
    }
    secondaryLine(lastShared_, facts_.lastShared.value_or(QString()));
    symbolLine(contextError_, facts_.contextError, failure, failure);
    secondaryLine(shareNotice_, facts_.shareNotice);

    if (privateSwitch_->isChecked() != facts_.privateMode) {
        const QSignalBlocker blocker(privateSwitch_);
        privateSwitch_->setChecked(facts_.privateMode);
        privateSwitch_->update();
    }
    privateSwitch_->setTitleFont(readingFont(privateSwitch_, line, FontWeight::Regular));
    HUDRows::setInk(privateSwitch_, primary);
}

} // namespace pemmo
