// The cards of the Meeting panel tab under its preview: layout, transparency, what the panel
// shows and Oru in the meeting.
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "voice/PushToTalkMonitor.h"
#include "voice/WhisperPlayer.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/UserDefaults.h"
#include "platform/audio/PulseContext.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsPageRules.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "settings/blocks/SettingsRows.h"
#include "shell/HotKeys.h"
#include "ui/PanelLayout.h"

namespace pemmo {

using SettingsParts::text;
namespace Rules = SettingsPageRules;

namespace {

// Runs `shown` each time the watched widget comes on screen.
class ShowWatcher final : public QObject {
public:
    ShowWatcher(QWidget* watched, std::function<void()> shown) : QObject(watched), shown_(std::move(shown)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && shown_) shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};

// The sound server's default output, when it is known.
std::optional<QString> soundServerDefaultOutput() {
    const PulseContext::State state = PulseContext::shared().state();
    if (!state || !state->connected || state->defaultSink.isEmpty()) return std::nullopt;
    if (const auto device = audioOutputDevice(PulseContext::shared(), state->defaultSink)) return device->id;
    return std::nullopt;
}

} // namespace

QWidget* SettingsView::layoutCard() {
    auto* card = new SettingsCard(text("Layout"));
    HUDPrefs* hud = &hud_;
    using Placement = HUDPrefs::Placement;
    const std::vector<SettingsParts::MenuItem> items{{HUDPrefs::label(Placement::automatic), QStringLiteral("automatic")},
                                                     {HUDPrefs::label(Placement::floating), QStringLiteral("floating")}};
    const auto tagOf = [](Placement placement) { return placement == Placement::floating ? QStringLiteral("floating") : QStringLiteral("automatic"); };
    QComboBox* placement = SettingsParts::menuPicker(text("Placement"), items, tagOf(hud->placement()), [hud](const QString& tag) {
        hud->setPlacement(tag == QLatin1String("floating") ? Placement::floating : Placement::automatic);
    });
    placement->setObjectName(QStringLiteral("placement"));
    card->addWidget(new SettingsRow(text("Placement"), true, placement));
    if (QWidget* note = SettingsParts::sessionNote("On Wayland the desktop places the panel, not at the top of the screen.", "placementSession", {placement}))
        card->addWidget(note);

    auto* size = new PanelSizeChoice(text("Size"), PanelLayout::Surface::Hud, layout_);
    size->setObjectName(QStringLiteral("panelSize"));
    card->addWidget(size);

    using Size = HUDPrefs::Size;
    auto* textSize = new SettingsChoice<Size>(
        text("Text size"), {Size::compact, Size::regular, Size::large},
        Binding<Size>{[hud] { return hud->size(); }, [hud](const Size& value) { hud->setSize(value); }}, true, [](const Size& value) {
            switch (value) {
            case Size::compact: return text("Compact");
            case Size::regular: return text("Regular");
            case Size::large: return text("Large");
            }
            return QString();
        });
    textSize->setObjectName(QStringLiteral("panelTextSize"));
    card->addWidget(textSize);
    auto* pinned = new SettingsToggle(text("Keep the panel expanded"),
                                      Binding<bool>{[hud] { return hud->pinned(); }, [hud](const bool& on) { hud->setPinned(on); }});
    pinned->setObjectName(QStringLiteral("pinned"));
    card->addWidget(pinned);
    // On Wayland the panel hears no clicks in other programs and cannot be dragged off a dock the
    // compositor does not give: the note promises neither.
    card->addWidget(new SettingsNote(SettingsParts::sessionAllows()
                                         ? text("Click to expand. Escape or click another app to collapse. Drag to detach from the notch.")
                                         : text("Click to expand. Escape collapses it again.")));
    onRefresh([placement, tagOf, hud, textSize, pinned] {
        SettingsParts::selectTag(placement, tagOf(hud->placement()));
        textSize->refresh();
        pinned->refresh();
    });
    return card;
}

QWidget* SettingsView::transparencyCard() {
    auto* card = new SettingsCard(text("Transparency"));
    HUDPrefs* hud = &hud_;
    auto* slider = new OpacitySliderRow(text("Meeting panel"),
                                        Binding<double>{[hud] { return hud->opacity(); }, [hud](const double& value) { hud->setOpacity(value); }}, 0.2);
    slider->setObjectName(QStringLiteral("panelOpacity"));
    card->addWidget(slider);
    if (QWidget* note = SettingsParts::sessionNote(SettingsParts::kSolidOnWayland, "panelOpacitySession", {slider})) card->addWidget(note);
    card->addWidget(new SettingsNote(text("Below 100% the meeting shows through, blurred. Pemmo remembers this per meeting app, so the panel can be thin "
                                          "over a Zoom screen share and solid over a Meet video grid.")));
    onRefresh([slider] { slider->refresh(); });
    return card;
}

QWidget* SettingsView::panelContentCard() {
    auto* card = new SettingsCard(text("What the panel shows"));
    HUDPrefs* hud = &hud_;
    using GlanceMode = HUDPrefs::GlanceMode;
    using Detail = HUDPrefs::Detail;
    auto* glance = new SettingsChoice<GlanceMode>(
        text("Compact panel"), {GlanceMode::captions, GlanceMode::coaching},
        Binding<GlanceMode>{[hud] { return hud->glanceMode(); }, [hud](const GlanceMode& value) { hud->setGlanceMode(value); }}, true,
        [](const GlanceMode& value) { return HUDPrefs::label(value); });
    glance->setObjectName(QStringLiteral("glanceMode"));
    card->addWidget(glance);
    auto* detail = new SettingsChoice<Detail>(
        text("Insights"), {Detail::focused, Detail::detailed},
        Binding<Detail>{[hud] { return hud->detail(); }, [hud](const Detail& value) { hud->setDetail(value); }}, true,
        [](const Detail& value) { return HUDPrefs::label(value); });
    detail->setObjectName(QStringLiteral("detail"));
    card->addWidget(detail);
    auto* upcoming = new SettingsToggle(text("Show upcoming meetings"), Binding<bool>{[hud] { return hud->showUpcoming(); },
                                                                                       [hud](const bool& on) { hud->setShowUpcoming(on); }});
    upcoming->setObjectName(QStringLiteral("showUpcoming"));
    card->addWidget(upcoming);
    auto* important = new SettingsToggle(text("Open important cues automatically"),
                                         Binding<bool>{[hud] { return hud->autoExpandImportant(); },
                                                       [hud](const bool& on) { hud->setAutoExpandImportant(on); }});
    important->setObjectName(QStringLiteral("autoExpandImportant"));
    card->addWidget(important);
    onRefresh([glance, detail, upcoming, important] {
        glance->refresh();
        detail->refresh();
        upcoming->refresh();
        important->refresh();
    });
    if (CaptureHotKeys* hotKeys = context_.captureHotKeys) {
        // The title names the keys that work now (through the portal, those the desktop bound).
        auto* toggle = new SettingsToggle(hotKeys->settingTitle(),
                                          Binding<bool>{[hotKeys] { return hotKeys->enabled(); }, [hotKeys](const bool& on) { hotKeys->setEnabled(on); }});
        toggle->setObjectName(QStringLiteral("captureHotKeys"));
        card->addWidget(toggle);
        auto* error = new SettingsNote(hotKeys->error(), std::nullopt, Color::warning());
        error->setObjectName(QStringLiteral("captureHotKeysError"));
        card->addWidget(error);
        onRefresh([toggle, error, hotKeys] {
            toggle->refresh();
            toggle->setTitle(hotKeys->settingTitle());
            error->setVisible(!hotKeys->error().isEmpty());
            error->setText(hotKeys->error());
        });
    }
    return card;
}

QWidget* SettingsView::oruInMeetingCard() {
    auto* card = new SettingsCard(text("Oru in the meeting"));
    UserDefaults* defaults = context_.defaults;
    const QString nudgesKey = QString::fromLatin1(kNudgesKey);
    // A stored level other than these reads as Off, so the choice selects it.
    const auto storedLevel = [defaults, nudgesKey] {
        const QString raw = defaults->string(nudgesKey).value_or(QStringLiteral("all"));
        return raw == QLatin1String("all") || raw == QLatin1String("important") ? raw : QStringLiteral("off");
    };
    auto* nudges = new SettingsChoice<QString>(text("Nudges on the panel"), {QStringLiteral("all"), QStringLiteral("important"), QStringLiteral("off")},
                                               Binding<QString>{storedLevel, [defaults, nudgesKey](const QString& value) { defaults->set(nudgesKey, value); }},
                                               true, [](const QString& raw) { return Rules::nudgeLabel(raw); });
    nudges->setObjectName(QStringLiteral("nudges"));
    card->addWidget(nudges);
    card->addWidget(new SettingsNote(text("A nudge level chosen in your Pemmo meeting settings applies here too.")));

    if (PushToTalkMonitor* pushToTalk = context_.pushToTalk) {
        const QString trigger = pushToTalk->assignedTrigger();
        auto* hold = new SettingsToggle(trigger.isEmpty() ? text("Hold the right ⌥ key to ask Oru privately during a meeting")
                                                          : L10n::format(text("Hold %@ to ask Oru privately during a meeting"), {trigger}),
                                        Binding<bool>{[pushToTalk] { return pushToTalk->enabled(); },
                                                      [pushToTalk](const bool& on) { pushToTalk->setEnabled(on); }});
        hold->setObjectName(QStringLiteral("holdKey"));
        card->addWidget(hold);
        // No settings pane grants the key here: the note says what it needs, without a button.
        auto* trust = new SettingsNote(text("The ⌥ hold works from other apps once Pemmo is allowed under Accessibility. The Oru button on the pill works without it."),
                                       QStringLiteral("exclamationmark.triangle.fill"), Color::warning());
        trust->setObjectName(QStringLiteral("accessibilityWarning"));
        card->addWidget(trust);
        const QString inFront = trust->text();
        onRefresh([hold, trust, pushToTalk, inFront] {
            hold->refresh();
            const QString trigger = pushToTalk->assignedTrigger();
            hold->setTitle(trigger.isEmpty() ? text("Hold the right ⌥ key to ask Oru privately during a meeting")
                                             : L10n::format(text("Hold %@ to ask Oru privately during a meeting"), {trigger}));
            // Where the desktop answered and left the key out, the note says how to have it bound.
            trust->setText(pushToTalk->refusedByDesktop() ? hotKeysNotBoundText({text("the right Alt key")}) : inFront);
            trust->setVisible(Rules::showsAccessibilityWarning(pushToTalk->enabled(), pushToTalk->trusted()));
        });
    }

    auto* outputRow = new SettingsRow(text("Oru speaks to me through"), false, outputDevicePicker());
    outputRow->setObjectName(QStringLiteral("outputRow"));
    new ShowWatcher(outputRow, [this] { refreshOutputDevices(); });
    card->addWidget(outputRow);
    auto* outputWarning = new SettingsNote(text("This is also the system output. If your meeting app plays through it, the other side may hear Oru. Pick a headset instead."),
                                           QStringLiteral("exclamationmark.triangle.fill"), Color::warning());
    outputWarning->setObjectName(QStringLiteral("outputWarning"));
    card->addWidget(outputWarning);
    card->addWidget(new SettingsNote(text("Oru's spoken answers go to this device only, never while you are talking. Off keeps the answer on the pill.")));
    const QString deviceKey = QString::fromLatin1(kWhisperDeviceKey);
    const auto systemOutput = context_.systemOutputDevice;
    onRefresh([nudges, outputWarning, defaults, deviceKey, systemOutput] {
        nudges->refresh();
        const QString chosen = defaults->string(deviceKey).value_or(QString());
        // Any failure to tell the system's output means no warning.
        const std::optional<QString> system = chosen.isEmpty() ? std::nullopt : systemOutput ? systemOutput() : soundServerDefaultOutput();
        outputWarning->setVisible(Rules::showsOutputWarning(chosen, system));
    });
    return card;
}

QWidget* SettingsView::outputDevicePicker() {
    UserDefaults* defaults = context_.defaults;
    const QString deviceKey = QString::fromLatin1(kWhisperDeviceKey);
    std::vector<SettingsParts::MenuItem> items{{text("Off"), QString()}};
    for (const AudioOutputDevice& device : outputDevices_) items.push_back({device.name, device.id});
    QComboBox* picker = SettingsParts::menuPicker(text("Oru speaks to me through"), items, defaults->string(deviceKey).value_or(QString()),
                                                  [this, defaults, deviceKey](const QString& id) {
                                                      defaults->set(deviceKey, id);
                                                      refreshPage();
                                                  },
                                                  // A headset plugged in since the tab was shown is offered too.
                                                  [this] { refreshOutputDevices(); });
    picker->setObjectName(QStringLiteral("outputDevice"));
    onRefresh([this, picker, defaults, deviceKey] {
        // The list as last read, the stored device selected (none when it is gone).
        const QSignalBlocker block(picker);
        while (picker->count() > 1) picker->removeItem(1);
        for (const AudioOutputDevice& device : outputDevices_) picker->addItem(device.name, device.id);
        SettingsParts::selectTag(picker, defaults->string(deviceKey).value_or(QString()));
    });
    return picker;
}

void SettingsView::refreshOutputDevices() {
    outputDevices_ = context_.outputDevices ? context_.outputDevices() : audioOutputDevices();
    if (context_.pushToTalk) context_.pushToTalk->refreshTrust();
    refreshPage();
}

void SettingsView::requestAccessibility() {
    // Whether the keys of every window can be read is the display session's answer; reading it
    // again is all there is to ask.
    if (!context_.pushToTalk) return;
    context_.pushToTalk->refreshTrust();
    context_.pushToTalk->installMonitors();
}

} // namespace pemmo
