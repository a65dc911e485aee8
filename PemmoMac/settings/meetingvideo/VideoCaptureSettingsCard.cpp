#include "settings/meetingvideo/VideoCaptureSettingsCard.h"

#include <QEvent>
#include <QVBoxLayout>

#include "settings/meetingvideo/VideoScopeStrip.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "platform/Async.h"
#include "platform/x11/ShareableContent.h"
#include "settings/blocks/SettingsBlocks.h"
#include "ui/Tokens.h"

namespace pemmo {

VideoCaptureSettingsCard::VideoCaptureSettingsCard(CalendarService& calendar, bool screenRecordingGranted,
                                                   std::function<void()> onFixPermission, QWidget* parent)
    : QWidget(parent), calendar_(&calendar), screenRecordingGranted_(screenRecordingGranted), onFixPermission_(std::move(onFixPermission)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    card_ = new SettingsCard(L10n::string(QStringLiteral("Meeting video")), this);
    column->addWidget(card_);
    // The search scrolls to the card by its title.
    setProperty("settingsId", card_->id());

    toggle_ = new SettingsToggle(L10n::string(QStringLiteral("Also record video of the meeting window")),
                                 Binding<bool>{[this] { return isOn(); }, [this](const bool& on) { change(on); }});
    toggle_->setObjectName(QStringLiteral("recordVideo"));
    card_->addWidget(toggle_);
    strip_ = new VideoScopeStrip;
    card_->addWidget(strip_);
    // On Wayland the portal's dialog decides what is filmed: a whole screen may be picked, with
    // whatever is on it.
    if (ShareableContent::isWaylandSession()) {
        auto* picked = new SettingsNote(
            L10n::string(QStringLiteral("On Wayland the video shows the window or screen you pick in your desktop's sharing dialog.")),
            QStringLiteral("info.circle"));
        picked->setObjectName(QStringLiteral("videoScopeSession"));
        card_->addWidget(picked);
    }
    card_->addWidget(new SettingsNote(L10n::string(QStringLiteral(
        "The meeting app's window is saved as video with the recording, so everyone it shows appears in it, you included. Let them know. "
        "Pemmo never turns on your camera itself."))));
    card_->addWidget(new SettingsNote(L10n::string(QStringLiteral(
        "Applies when this Mac listens to the meeting. In a browser, video runs only while the meeting tab is in front. "
        "Recordings you make in Pemmo on the web use the same switch."))));

    permissionWarning_ = new QWidget;
    permissionWarning_->setObjectName(QStringLiteral("screenRecordingWarning"));
    // The desktop has no settings pane to send the user to: the warning stands alone, and the
    // permissions card of the privacy page asks for access.
    auto* warning = new QVBoxLayout(permissionWarning_);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->addWidget(new SettingsNote(
        L10n::string(QStringLiteral("Pemmo needs Screen Recording access to see the meeting window. Until then, recordings stay audio only.")),
        QStringLiteral("exclamationmark.triangle.fill"), Color::warning()));
    card_->addWidget(permissionWarning_);

    errorNote_ = new SettingsNote(saveErrorText(), QStringLiteral("exclamationmark.triangle.fill"), Color::warning());
    errorNote_->setObjectName(QStringLiteral("videoSaveError"));
    card_->addWidget(errorNote_);

    connect(&calendar, &CalendarService::changed, this, [this] { refresh(); });
    refresh();
}

bool VideoCaptureSettingsCard::isOffered(const std::optional<RecordingReadiness>& readiness) {
    return readiness && readiness->videoCapture && readiness->videoCapture->available;
}

bool VideoCaptureSettingsCard::switchValue(const std::optional<bool>& pending, const std::optional<RecordingReadiness>& readiness) {
    if (pending) return *pending;
    return readiness && readiness->videoCapture && readiness->videoCapture->preference;
}

QString VideoCaptureSettingsCard::saveErrorText() {
    return L10n::string(QStringLiteral("The video setting could not be saved. Try again."));
}

void VideoCaptureSettingsCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) refresh();
}

bool VideoCaptureSettingsCard::isOn() const {
    return switchValue(pending_, calendar_ ? calendar_->readiness() : std::nullopt);
}

void VideoCaptureSettingsCard::setScreenRecordingGranted(bool granted) {
    if (screenRecordingGranted_ == granted) return;
    screenRecordingGranted_ = granted;
    refresh();
}

void VideoCaptureSettingsCard::change(bool on) {
    if (pending_ || !calendar_) {
        // Ignored: the switch goes back to what is being saved.
        refresh();
        return;
    }
    pending_ = on;
    saveError_.reset();
    refresh();
    spawn(this, save(on), "video preference save");
}

QCoro::Task<void> VideoCaptureSettingsCard::save(bool on) {
    auto guard = guardOf(this);
    QPointer<CalendarService> calendar = calendar_;
    bool failed = false;
    try {
        if (savePreference) co_await savePreference(on);
        else co_await calendar->setRecordVideo(on);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    pending_.reset();
    if (failed) saveError_ = saveErrorText();
    refresh();
}

void VideoCaptureSettingsCard::refresh() {
    const std::optional<RecordingReadiness> none;
    const auto& readiness = calendar_ ? calendar_->readiness() : none;
    // Shown again only once placed: a visible widget without a parent would be a window.
    if (!isOffered(readiness)) hide();
    else if (isHidden() && parentWidget()) show();
    toggle_->refresh();
    toggle_->control()->setEnabled(!pending_);
    permissionWarning_->setVisible(isOn() && !screenRecordingGranted_);
    errorNote_->setVisible(saveError_.has_value());
    if (saveError_) errorNote_->setText(*saveError_);
}

} // namespace pemmo
