// The cards of the Recording tab: capture and meeting start, the meeting video, audio and the
// meeting languages.
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "capture/CaptureEngine.h"
#include "capture/MicrophonePicker.h"
#include "settings/meetingvideo/VideoCaptureSettingsCard.h"
#include "foundation/LanguagePreferences.h"
#include "foundation/LanguageService.h"
#include "live/LiveSessionClient.h"
#include "meetings/CalendarService.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsPageRules.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"

namespace pemmo {

using SettingsParts::text;
namespace Rules = SettingsPageRules;

namespace {

// A text preference of the user defaults as a binding.
Binding<QString> storedText(UserDefaults* defaults, const char* key, const QString& fallback) {
    const QString name = QString::fromLatin1(key);
    return {[defaults, name, fallback] { return defaults->string(name).value_or(fallback); },
            [defaults, name](const QString& value) { defaults->set(name, value); }};
}

SettingsNote* warningNote(const QString& message, const char* symbol = "exclamationmark.triangle.fill") {
    return new SettingsNote(message, QString::fromLatin1(symbol), Color::warning());
}

} // namespace

QWidget* SettingsView::captureCard() {
    auto* card = new SettingsCard(text("Capture"));
    const Binding<QString> method = storedText(context_.defaults, kCaptureMethodKey, QStringLiteral("mac"));
    auto* choice = new SettingsChoice<QString>(text("Preferred capture"), {QStringLiteral("mac"), QStringLiteral("notetaker")}, method, true,
                                               [](const QString& raw) { return Rules::captureMethodLabel(raw); });
    choice->setObjectName(QStringLiteral("preferredCapture"));
    card->addWidget(choice);
    card->addWidget(new SettingsNote(text("The meeting cards in the menu bar start with this choice; switch it per meeting before you join. "
                                          "Sending the notetaker needs no microphone or screen permission, and Oru still follows the call in the panel.")));
    auto* notetaker = new SettingsNote(text("Pemmo Notetaker is not set up for your workspace yet."), QStringLiteral("info.circle"));
    notetaker->setObjectName(QStringLiteral("notetakerNote"));
    card->addWidget(notetaker);
    CalendarService* calendar = context_.calendar;
    onRefresh([choice, notetaker, calendar] {
        choice->refresh();
        notetaker->setVisible(calendar && Rules::showsNotetakerNote(calendar->readiness()));
    });
    return card;
}

QWidget* SettingsView::videoCard() {
    if (!context_.calendar) return nullptr;
    Permissions* permissions = context_.permissions;
    const auto granted = [permissions] { return permissions && permissions->screenRecording() == Permissions::Status::Granted; };
    auto* card = new VideoCaptureSettingsCard(*context_.calendar, granted(), [permissions] {
        if (permissions) permissions->requestScreenRecording();
    });
    card->setObjectName(QStringLiteral("meetingVideo"));
    onRefresh([card, granted] { card->setScreenRecordingGranted(granted()); });
    return card;
}

QWidget* SettingsView::notificationsButton() {
    Permissions* permissions = context_.permissions;
    const Permissions::Status status = permissions ? permissions->notifications() : Permissions::Status::Unknown;
    auto* button = SettingsParts::accentButton(Rules::notificationsButtonTitle(status).value_or(QString()), [this] { enableNotifications(); });
    button->setObjectName(QStringLiteral("notificationsButton"));
    onRefresh([button, permissions] {
        const auto title = Rules::notificationsButtonTitle(permissions ? permissions->notifications() : Permissions::Status::Unknown);
        button->setVisible(title.has_value());
        if (title) button->setTitle(*title);
    });
    return button;
}

void SettingsView::enableNotifications() {
    if (!context_.permissions) return;
    // The warning goes once the permission publishes granted.
    spawn(context_.permissions, context_.permissions->requestNotifications(), "notification request");
}

QWidget* SettingsView::meetingStartCard() {
    auto* card = new SettingsCard(text("Meeting detection"));
    MeetingDetector* detector = context_.detector;
    Permissions* permissions = context_.permissions;
    if (detector) {
        using Policy = MeetingDetector::Policy;
        const std::vector<SettingsParts::MenuItem> items{
            {text("Ask me with a notification"), MeetingDetector::rawValue(Policy::ask)},
            {text("Start listening automatically"), MeetingDetector::rawValue(Policy::automatic)},
            {text("Do nothing"), MeetingDetector::rawValue(Policy::off)}};
        QComboBox* picker = SettingsParts::menuPicker(text("When a meeting starts"), items, MeetingDetector::rawValue(detector->policy()),
                                                      [detector](const QString& raw) {
                                                          if (const auto policy = MeetingDetector::policyFromRaw(raw)) detector->setPolicy(*policy);
                                                      });
        picker->setObjectName(QStringLiteral("meetingStartPicker"));
        card->addWidget(new SettingsRow(text("When a meeting starts"), true, picker));

        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("notificationWarning"));
        auto* column = new QVBoxLayout(warning);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(warningNote(text("Notifications are off for Pemmo, so this prompt cannot reach you.")));
        column->addWidget(notificationsButton(), 0, Qt::AlignLeft);
        card->addWidget(warning);
        onRefresh([picker, warning, detector, permissions] {
            SettingsParts::selectTag(picker, MeetingDetector::rawValue(detector->policy()));
            warning->setVisible(Rules::showsNotificationWarning(detector->policy(),
                                                                permissions ? permissions->notifications() : Permissions::Status::Unknown));
        });
    }
    card->addWidget(new SettingsNote(text("Automatic start only applies to meetings your workspace policy marks eligible (external or all, from Recording readiness).")));
    return card;
}

QWidget* SettingsView::audioCard() {
    auto* card = new SettingsCard(text("Audio"));
    CaptureEngine* capture = context_.recorder ? &context_.recorder->capture() : nullptr;
    if (capture) {
        auto* picker = new MicrophonePicker(*capture, false);
        picker->setLabelHidden(true);
        picker->setObjectName(QStringLiteral("microphonePicker"));
        card->addWidget(new SettingsRow(text("Microphone"), false, picker));
    }
    card->addWidget(new SettingsNote(text("Automatic follows the system default but skips the built-in microphone while the lid is closed. "
                                          "Pick the same microphone your meeting app uses so your side of the call is transcribed.")));
    if (capture || context_.micSilentMessage) {
        auto* silent = warningNote(QString());
        silent->setObjectName(QStringLiteral("micSilent"));
        card->addWidget(silent);
        auto* listening = new SettingsValueRow(text("Listening on"), capture ? capture->micChoiceLabel() : QString(), true);
        listening->setObjectName(QStringLiteral("listeningOn"));
        card->addWidget(listening);
        const auto silentMessage = context_.micSilentMessage;
        onRefresh([silent, listening, capture, silentMessage] {
            const std::optional<QString> message = silentMessage ? silentMessage() : capture->micSilentMessage();
            // Exactly one of the two shows.
            silent->setVisible(message.has_value());
            listening->setVisible(!message);
            if (message) silent->setText(*message);
            if (capture) listening->valueLabel()->setText(capture->micChoiceLabel());
        });
    }
    UserDefaults* defaults = context_.defaults;
    const QString tapKey = CaptureEngine::kProcessTapKey;
    auto* tap = new SettingsToggle(text("Record only the meeting app’s audio when possible (macOS 14.2 or later)"),
                                   Binding<bool>{[defaults, tapKey] { return defaults->boolean(tapKey).value_or(true); },
                                                 [defaults, tapKey](const bool& on) { defaults->set(tapKey, on); }});
    tap->setObjectName(QStringLiteral("processTap"));
    card->addWidget(tap);
    card->addWidget(new SettingsNote(text("Off: Pemmo records everything this Mac plays except its own sounds.")));
    return card;
}

QWidget* SettingsView::languagesCard() {
    auto* card = new SettingsCard(text("Meeting languages"));
    LanguageService* languages = context_.languages;
    if (languages) {
        std::vector<SettingsParts::MenuItem> items{{Rules::accountDefaultItem(languages->preferences().spokenLanguage), QString()},
                                                   SettingsParts::MenuItem::separator()};
        for (const PemmoLanguages::Option& option : PemmoLanguages::transcript())
            items.push_back({Rules::readableLanguageLabel(option.code, option.label), option.code});
        QComboBox* transcript = SettingsParts::menuPicker(text("Transcript language"), items, languages->transcriptOverride().value_or(QString()),
                                                          [languages](const QString& code) {
                                                              languages->setTranscriptOverride(LanguageService::normalizeCode(code));
                                                              languages->saveTranscriptOverride();
                                                          });
        transcript->setObjectName(QStringLiteral("transcriptPicker"));
        card->addWidget(new SettingsRow(text("Transcript language"), false, transcript));
        card->addWidget(new SettingsNote(text("Only on this Mac. The account default comes from Settings → Language & voice in Pemmo.")));
        auto* response = new SettingsValueRow(text("AI responses and coaching"),
                                              Rules::responseLanguageValue(languages->preferences().responsePreference), true);
        response->setObjectName(QStringLiteral("responseLanguage"));
        card->addWidget(response);
        card->addWidget(new SettingsNote(text("Oru writes live coaching and notes in the language saved on your account, or in the language of the "
                                              "meeting when none is saved. It is never guessed from this Mac.")));
        onRefresh([transcript, languages] { SettingsParts::selectTag(transcript, languages->transcriptOverride().value_or(QString())); });
    }

    UserDefaults* defaults = context_.defaults;
    std::vector<SettingsParts::MenuItem> captionItems{{text("Match the meeting"), QString()}, SettingsParts::MenuItem::separator()};
    for (const PemmoLanguages::Option& option : PemmoLanguages::captions()) captionItems.push_back({option.label, option.code});
    const QString captionKey = QString::fromLatin1(kCaptionLanguageKey);
    QComboBox* captions = SettingsParts::menuPicker(text("Captions in"), captionItems, defaults->string(captionKey).value_or(QString()),
                                                    [this, defaults, captionKey](const QString& code) {
                                                        if (defaults->string(captionKey).value_or(QString()) == code) return;
                                                        defaults->set(captionKey, code);
                                                        captionLanguageChanged(code);
                                                    });
    captions->setObjectName(QStringLiteral("captionLanguage"));
    card->addWidget(new SettingsRow(text("Captions in"), false, captions));
    card->addWidget(new SettingsNote(text("Finished lines are translated for everyone in the room, about two seconds behind the speaker. "
                                          "Oru's coaching stays in your language. One credit per batch of lines.")));
    auto* display = new SettingsChoice<QString>(text("Captions on the panel"),
                                                {QStringLiteral("source"), QStringLiteral("translated"), QStringLiteral("both")},
                                                storedText(defaults, kCaptionDisplayKey, QStringLiteral("both")), true,
                                                [](const QString& raw) { return Rules::captionDisplayLabel(raw); });
    display->setObjectName(QStringLiteral("captionDisplay"));
    card->addWidget(display);
    return card;
}

void SettingsView::captionLanguageChanged(const QString& code) {
    if (!context_.recorder) return;
    context_.recorder->live().commands().setCaptionLanguage(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

} // namespace pemmo
