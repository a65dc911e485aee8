#include "popover/DetectedCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "popover/PopoverButtons.h"
#include "foundation/L10n.h"
#include "records/MeetingLink.h"
#include "ui/AccentButton.h"
#include "ui/IconButton.h"
#include "ui/InkText.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PlatformGlyph.h"

namespace pemmo {

namespace {
QString detectedText(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}
} // namespace

QString DetectedCard::title(const MeetingDetector::Detected& detected) {
    if (detected.event) return detected.event->title;
    return L10n::format(detectedText("%@ call in progress"), {MeetingLink::displayName(detected.platform)});
}

QString DetectedCard::subtitle(const MeetingDetector::Detected& detected, bool canSendNotetaker) {
    if (!detected.event) return detectedText("Not on your calendar — listen as a quick recording");
    if (canSendNotetaker) return detectedText("Just started — listen here, or send the notetaker in");
    return detectedText("Looks like this meeting just started");
}

DetectedCard::DetectedCard(MeetingDetector::Detected detected, bool canSendNotetaker, std::function<void()> onListen,
                           std::function<void()> onSendNotetaker, std::function<void()> onDismiss, QWidget* parent)
    : PopoverCardSurface(Kind::Prompt, parent), detected_(std::move(detected)), fullTitle_(title(detected_)) {
    // Without an event there is no meeting to send the notetaker to, whatever the caller says.
    const bool offerNotetaker = canSendNotetaker && detected_.event.has_value();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentMargins(QMargins(12, 8, 8, 12)));
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new PlatformGlyph(detected_.platform, 34, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = inktext::label(fullTitle_, 14, FontWeight::Semibold, inktext::Ink::primary, inktext::Face::reading, this);
    title_->setWordWrap(true);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    subtitle_ = inktext::label(subtitle(detected_, offerNotetaker), 12, FontWeight::Regular, inktext::Ink::secondary,
                               inktext::Face::reading, this);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    top->addLayout(texts, 1);
    dismiss_ = new IconButton(QStringLiteral("xmark"), Color::labelSecondary(), std::nullopt, 28,
                              detectedText("Not this one"), std::move(onDismiss), this);
    dismiss_->setObjectName(QStringLiteral("onDismiss"));
    top->addWidget(dismiss_, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (offerNotetaker) {
        notetaker_ = popoverSoftButton(QStringLiteral("person.wave.2.fill"), detectedText("Send notetaker"),
                                       detectedText("Send Pemmo Notetaker instead of listening on this Mac"),
                                       std::move(onSendNotetaker), this);
        KitAccessibility::setName(notetaker_, detectedText("Send Pemmo Notetaker"));
        notetaker_->setObjectName(QStringLiteral("onSendNotetaker"));
        actions->addWidget(notetaker_, 1);
    }
    listen_ = new AccentButton(detectedText("Listen"), QStringLiteral("waveform"), false, true, false, true,
                               std::move(onListen), this);
    listen_->setObjectName(QStringLiteral("onListen"));
    actions->addWidget(listen_, 1);
    column->addLayout(actions);

    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &DetectedCard::restyle);
    restyle();
}

QString DetectedCard::titleText() const {
    return title_->text();
}

QString DetectedCard::subtitleText() const {
    return subtitle_->text();
}

void DetectedCard::restyle() {
    inktext::restyle(this);
    layTitle();
}

void DetectedCard::layTitle() {
    // A long title wraps to two lines at most.
    const int width = title_->width();
    title_->setText(width > 0 ? inktext::elideToLines(fullTitle_, title_->font(), width, 2) : fullTitle_);
}

bool DetectedCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::Resize) layTitle();
    return PopoverCardSurface::eventFilter(watched, event);
}

} // namespace pemmo
