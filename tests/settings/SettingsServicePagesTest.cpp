// The Recording, Meeting panel, Notifications and Privacy pages: what they decide (tables), and
// their controls on real services — the meeting-video card against the development service.
#include <gtest/gtest.h>

#include <QFontDatabase>

#include <QComboBox>
#include <QSlider>
#include <utility>

#include "settings/meetingvideo/VideoCaptureSettingsCard.h"
#include "settings/meetingvideo/VideoScopeStrip.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Calendar.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "meetings/CalendarService.h"
#include "records/RecordingReadiness.h"
#include "settings/SettingsPageRules.h"
#include "settings/SettingsTestSupport.h"
#include "settings/blocks/MeetingPanelPreview.h"
#include "settings/blocks/SettingsRows.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

namespace Rules = SettingsPageRules;
using Status = Permissions::Status;
using Policy = MeetingDetector::Policy;

class SettingsServicePagesTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

RecordingReadiness readinessWith(std::optional<bool> notetaker, std::optional<bool> screenContext) {
    RecordingReadiness readiness;
    readiness.notetakerAvailable = notetaker;
    readiness.screenContextAvailable = screenContext;
    return readiness;
}

TEST_F(SettingsServicePagesTest, WarningsAndButtonsFollowPolicyAndPermission) {
    // The notification warning: only while asking and not granted; its button only while asking can help.
    const struct {
        Policy policy;
        Status status;
        bool warning;
        std::optional<QString> button;
    } cases[] = {
        {Policy::ask, Status::NotDetermined, true, QStringLiteral("Turn on notifications")},
        {Policy::ask, Status::Unknown, true, QStringLiteral("Turn on notifications")},
        {Policy::ask, Status::Denied, true, std::nullopt},
        {Policy::ask, Status::Granted, false, std::nullopt},
        {Policy::automatic, Status::Denied, false, std::nullopt},
        {Policy::off, Status::NotDetermined, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(Rules::showsNotificationWarning(c.policy, c.status), c.warning);
        if (c.warning) {
            EXPECT_EQ(Rules::notificationsButtonTitle(c.status), c.button);
        }
    }
    // Permission rows: "Allow" until granted, nothing to press once denied.
    EXPECT_EQ(Rules::permissionButtonTitle(Status::NotDetermined), QStringLiteral("Allow"));
    EXPECT_EQ(Rules::permissionButtonTitle(Status::Denied), std::nullopt);
    EXPECT_EQ(Rules::permissionButtonTitle(Status::Granted), std::nullopt);
    EXPECT_TRUE(Rules::showsRelaunch(Status::Denied, true));
    EXPECT_FALSE(Rules::showsRelaunch(Status::Granted, true));
    EXPECT_FALSE(Rules::showsRelaunch(Status::NotDetermined, false));
}

TEST_F(SettingsServicePagesTest, ReadinessLocksAndNotesOnlyWhenLoadedAndFalse) {
    const std::optional<RecordingReadiness> none;
    EXPECT_FALSE(Rules::showsNotetakerNote(none));
    EXPECT_FALSE(Rules::screenContextLocked(none));
    EXPECT_FALSE(Rules::showsNotetakerNote(readinessWith(std::nullopt, std::nullopt)));
    EXPECT_FALSE(Rules::screenContextLocked(readinessWith(std::nullopt, true)));
    EXPECT_TRUE(Rules::showsNotetakerNote(readinessWith(false, std::nullopt)));
    EXPECT_TRUE(Rules::screenContextLocked(readinessWith(std::nullopt, false)));
}

TEST_F(SettingsServicePagesTest, LabelsAndLines) {
    const std::pair<QString, QString> nudges[] = {{QStringLiteral("all"), QStringLiteral("All")},
                                                  {QStringLiteral("important"), QStringLiteral("Important only")},
                                                  {QStringLiteral("off"), QStringLiteral("Off")},
                                                  {QStringLiteral("Important"), QStringLiteral("Off")},
                                                  {QString(), QStringLiteral("Off")}};
    for (const auto& [raw, label] : nudges) EXPECT_EQ(Rules::nudgeLabel(raw), label) << raw.toStdString();
    EXPECT_EQ(Rules::dialerLine(true), QStringLiteral("Ready · incoming calls ring here"));
    EXPECT_EQ(Rules::dialerLine(false), QStringLiteral("Ready for outbound calls"));
    EXPECT_EQ(Rules::captureMethodLabel(QStringLiteral("bot")), QStringLiteral("bot"));
    EXPECT_EQ(Rules::captionDisplayLabel(QStringLiteral("both")), QStringLiteral("Both"));
    // An account language no table knows is shown by its code.
    EXPECT_EQ(Rules::accountDefaultItem(QStringLiteral("xx-YY")), QStringLiteral("Account default · xx-YY"));
    EXPECT_EQ(Rules::accountDefaultItem(QStringLiteral("de-DE")), QStringLiteral("Account default · Deutsch"));
    // A name in a script no installed font draws reads in English instead.
    EXPECT_EQ(Rules::readableLanguageLabel(QStringLiteral("ja-JP"), QStringLiteral("日本語")),
              QFontDatabase::families(QFontDatabase::Japanese).isEmpty() ? QStringLiteral("Japanese") : QStringLiteral("日本語"));
    EXPECT_EQ(Rules::readableLanguageLabel(QStringLiteral("hi-IN"), QStringLiteral("हिन्दी")),
              QFontDatabase::families(QFontDatabase::Devanagari).isEmpty() ? QStringLiteral("Hindi") : QStringLiteral("हिन्दी"));
    EXPECT_EQ(Rules::readableLanguageLabel(QStringLiteral("fr-FR"), QStringLiteral("Français")), QStringLiteral("Français"));
    EXPECT_EQ(Rules::responseLanguageValue(std::nullopt), QStringLiteral("Follows the conversation"));
    // The output warning needs a chosen device that is the system's output, as plain strings.
    EXPECT_TRUE(Rules::showsOutputWarning(QStringLiteral("sink.a"), QStringLiteral("sink.a")));
    EXPECT_FALSE(Rules::showsOutputWarning(QString(), QString()));
    EXPECT_FALSE(Rules::showsOutputWarning(QStringLiteral("sink.a"), std::nullopt));
    EXPECT_FALSE(Rules::showsOutputWarning(QStringLiteral("sink.a"), QStringLiteral("sink.b")));
    EXPECT_TRUE(Rules::showsAccessibilityWarning(true, false));
    EXPECT_FALSE(Rules::showsAccessibilityWarning(false, false));
    EXPECT_EQ(PemmoLanguages::captions().size(), 6);
    EXPECT_EQ(PemmoLanguages::label(QStringLiteral("pt")), QStringLiteral("Português"));
}

TEST_F(SettingsServicePagesTest, PanelPageStoresSizesAndOpacityPerMeetingApp) {
    SettingsFixture f;
    f.section = QStringLiteral("panel");
    SettingsView& view = f.make();
    auto* size = f.find<PanelSizeChoice>(QStringLiteral("panelSize"));
    ASSERT_NE(size, nullptr);
    click(size->choice()->segment(1));
    EXPECT_EQ(f.layout.size(PanelLayout::Surface::Hud), QSizeF(680, 560));

    // While a Zoom meeting is active the slider changes Zoom's opacity, not Meet's.
    f.hud.setActivePlatform(MeetingLink::Platform::meet);
    f.hud.setOpacity(0.9);
    f.hud.setActivePlatform(MeetingLink::Platform::zoom);
    auto* slider = f.find<OpacitySliderRow>(QStringLiteral("panelOpacity"));
    ASSERT_NE(slider, nullptr);
    slider->slider()->setValue(slider->slider()->minimum());
    EXPECT_DOUBLE_EQ(f.hud.opacity(), 0.2);
    f.hud.setActivePlatform(MeetingLink::Platform::meet);
    EXPECT_DOUBLE_EQ(f.hud.opacity(), 0.9);

    // Large text grows the preview's sample line.
    auto* preview = view.page()->findChild<MeetingPanelPreview*>();
    ASSERT_NE(preview, nullptr);
    const qreal regular = preview->sampleLabel()->font().pointSizeF() + preview->sampleLabel()->font().pixelSize();
    auto* textSize = f.find<SettingsChoiceBase>(QStringLiteral("panelTextSize"));
    ASSERT_NE(textSize, nullptr);
    click(textSize->segment(2));
    EXPECT_EQ(f.hud.size(), HUDPrefs::Size::large);
    EXPECT_GT(preview->sampleLabel()->font().pointSizeF() + preview->sampleLabel()->font().pixelSize(), regular);
}

TEST_F(SettingsServicePagesTest, SilenceSwapsListeningRowForTheWarningAndCaptionsStoreTheirLanguage) {
    SettingsFixture f;
    f.section = QStringLiteral("recording");
    std::optional<QString> silence;
    LanguageService languages(nullptr, f.defaults);
    languages.setTranscriptOverride(QStringLiteral("de-DE"));
    SettingsContext context = f.context();
    context.languages = &languages;
    context.micSilentMessage = [&silence] { return silence; };
    SettingsView& view = f.make(context);
    auto* warning = f.find<SettingsNote>(QStringLiteral("micSilent"));
    auto* listening = f.find<QWidget>(QStringLiteral("listeningOn"));
    ASSERT_TRUE(warning && listening);
    EXPECT_TRUE(warning->isHidden());
    EXPECT_FALSE(listening->isHidden());
    silence = QStringLiteral("No sound from USB mic.");
    view.refreshPage();
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(listening->isHidden());
    EXPECT_EQ(warning->text(), *silence);

    // The account default clears the override and stores the empty text.
    auto* transcript = f.find<QComboBox>(QStringLiteral("transcriptPicker"));
    ASSERT_NE(transcript, nullptr);
    EXPECT_EQ(transcript->currentData().toString(), QStringLiteral("de-DE"));
    transcript->activated(0);
    EXPECT_EQ(languages.transcriptOverride(), std::nullopt);
    EXPECT_EQ(f.defaults.string(QStringLiteral("pemmo.language")), QString());

    // Nothing stored: the captions match the meeting; a choice is stored as its code.
    auto* captions = f.find<QComboBox>(QStringLiteral("captionLanguage"));
    ASSERT_NE(captions, nullptr);
    EXPECT_EQ(captions->currentText(), QStringLiteral("Match the meeting"));
    captions->setCurrentIndex(captions->findData(QStringLiteral("fr")));
    captions->activated(captions->currentIndex());
    EXPECT_EQ(f.defaults.string(QString::fromLatin1(SettingsView::kCaptionLanguageKey)), QStringLiteral("fr"));
}

TEST_F(SettingsServicePagesTest, OutputDevicesAreReadAgainWhenThePickerOpensAndTheSystemOutputWarns) {
    SettingsFixture f;
    f.section = QStringLiteral("panel");
    std::vector<AudioOutputDevice> devices{{QStringLiteral("sink.speakers"), QStringLiteral("Speakers"), 1}};
    SettingsContext context = f.context();
    context.outputDevices = [&devices] { return devices; };
    context.systemOutputDevice = [] { return std::optional<QString>(QStringLiteral("sink.speakers")); };
    f.make(context);
    auto* picker = f.find<QComboBox>(QStringLiteral("outputDevice"));
    auto* warning = f.find<QWidget>(QStringLiteral("outputWarning"));
    ASSERT_TRUE(picker && warning);
    EXPECT_EQ(picker->count(), 2);
    EXPECT_TRUE(warning->isHidden());
    devices.push_back({QStringLiteral("sink.headset"), QStringLiteral("Headset"), 2});
    picker->showPopup();
    picker->hidePopup();
    ASSERT_EQ(picker->count(), 3);
    // The system's own output warns; a headset, or Off, does not.
    for (const auto& [index, warns] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}}) {
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
        EXPECT_EQ(!warning->isHidden(), warns) << index;
    }
    EXPECT_EQ(f.defaults.string(QString::fromLatin1(SettingsView::kWhisperDeviceKey)), QString());
}

TEST_F(SettingsServicePagesTest, NarrowStripStacksItsChips) {
    VideoScopeStrip strip;
    EXPECT_FALSE(strip.stacksAt(600));
    EXPECT_TRUE(strip.stacksAt(150));
    EXPECT_EQ(strip.heightForWidth(600), VideoScopeStrip::kChipHeight);
    EXPECT_EQ(strip.heightForWidth(150), 3 * VideoScopeStrip::kChipHeight + 2 * VideoScopeStrip::kSpacing);
    strip.resize(150, strip.heightForWidth(150));
    const auto frames = strip.chipFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].left(), frames[2].left());
    EXPECT_LT(frames[0].bottom(), frames[1].top());
    EXPECT_EQ(strip.accessibleName(), QStringLiteral("Recorded: Meeting window, Not recorded: Pemmo panels, Not recorded: Rest of your screen"));
}

// ---- The meeting-video card on the development service.

class VideoCardTest : public SettingsServicePagesTest {
protected:
    VideoCardTest() {
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(), [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
            [this]() -> QCoro::Task<bool> { co_return false; });
        calendar = std::make_unique<CalendarService>(*api);
    }
    dev::CalendarModule& module() { return *dev::CalendarModule::of(dev.service()); }
    bool load() {
        calendar->refresh();
        return waitUntil([&] { return calendar->readiness().has_value() && !calendar->isLoading(); });
    }

    dev::DevServiceTestHarness dev;
    QString token;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<CalendarService> calendar;
};

TEST_F(VideoCardTest, OneSavePerChangeWhileTheSwitchWaitsAndAFailureFallsBack) {
    ASSERT_TRUE(load());
    QWidget host;
    auto* card = new VideoCaptureSettingsCard(*calendar, false, [] {}, &host);
    host.show();
    ASSERT_TRUE(card->isVisible());
    EXPECT_FALSE(card->isOn());
    EXPECT_TRUE(card->permissionWarning()->isHidden());

    module().holdPreferences = true;
    click(card->toggle()->control());
    EXPECT_TRUE(card->isOn());
    EXPECT_FALSE(card->toggle()->control()->isEnabled());
    // Without access the warning shows as soon as the switch is on.
    EXPECT_FALSE(card->permissionWarning()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return module().heldPreferenceRequests() == 1; }));
    // A second change while the first is saved is ignored.
    card->change(false);
    EXPECT_TRUE(card->isOn());
    module().holdPreferences = false;
    module().releaseHeldPreferences();
    ASSERT_TRUE(waitUntil([&] { return !card->pending(); }));
    EXPECT_EQ(module().preferenceUpdates(), 1);
    EXPECT_TRUE(card->isOn());
    EXPECT_TRUE(card->toggle()->control()->isEnabled());
    EXPECT_TRUE(card->errorNote()->isHidden());

    // A refused save shows its text and the switch goes back to the stored preference.
    module().preferenceFailure = 500;
    click(card->toggle()->control());
    ASSERT_TRUE(waitUntil([&] { return !card->pending(); }));
    EXPECT_EQ(module().preferenceUpdates(), 2);
    EXPECT_TRUE(card->isOn());
    EXPECT_EQ(card->saveError(), VideoCaptureSettingsCard::saveErrorText());
    EXPECT_FALSE(card->errorNote()->isHidden());
    EXPECT_EQ(card->errorNote()->text(), QStringLiteral("The video setting could not be saved. Try again."));
}

// On Wayland the person's pick in the desktop's dialog decides what is filmed, and the card says so.
TEST_F(VideoCardTest, OnWaylandTheCardSaysThePickDecidesWhatIsFilmed) {
    ASSERT_TRUE(load());
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    for (const bool wayland : {false, true}) {
        if (wayland) qputenv("WAYLAND_DISPLAY", "wayland-test");
        else qunsetenv("WAYLAND_DISPLAY");
        QWidget host;
        auto* card = new VideoCaptureSettingsCard(*calendar, true, [] {}, &host);
        auto* note = card->findChild<SettingsNote*>(QStringLiteral("videoScopeSession"));
        EXPECT_EQ(note != nullptr, wayland);
        if (note) {
            EXPECT_EQ(note->text(),
                      QStringLiteral("On Wayland the video shows the window or screen you pick in your desktop's sharing dialog."));
        }
        // The chips say what is filmed: there the pick, with Pemmo's panels on it.
        auto* strip = card->findChild<VideoScopeStrip*>();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->accessibleName(),
                  wayland ? QStringLiteral("Recorded: The window or screen you pick, Recorded: Pemmo panels on it")
                          : QStringLiteral("Recorded: Meeting window, Not recorded: Pemmo panels, Not recorded: Rest of your screen"));
    }
    if (saved.isNull()) qunsetenv("WAYLAND_DISPLAY");
    else qputenv("WAYLAND_DISPLAY", saved);
}

TEST_F(VideoCardTest, FollowsTheOfferAndThePreferenceOfTheReadiness) {
    module().applyReadinessVariant(dev::CalendarModule::ReadinessVariant::videoPreferred);
    ASSERT_TRUE(load());
    QWidget host;
    auto* card = new VideoCaptureSettingsCard(*calendar, true, [] {}, &host);
    host.show();
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->isOn());
    EXPECT_TRUE(card->permissionWarning()->isHidden());
    // Not offered any more: the card goes, even though the preference is still on.
    module().applyReadinessVariant(dev::CalendarModule::ReadinessVariant::videoUnavailable);
    calendar->refresh();
    ASSERT_TRUE(waitUntil([&] { return !card->isVisible(); }));
    EXPECT_TRUE(VideoCaptureSettingsCard::switchValue(std::nullopt, calendar->readiness()));
}

} // namespace
} // namespace pemmo::test
