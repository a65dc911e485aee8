#pragma once
// The "Meeting video" card of the recording settings: the switch that asks the service to record
// video of the meeting window, the strip that says what such a video holds, the disclosure notes,
// and the warnings (Screen Recording access missing while the switch is on; the last failed save).
//
// The card shows only while the workspace offers meeting video (a readiness with a video
// configuration that is available) and follows the calendar service's readiness as it refreshes.
// A change of the switch shows at once and is saved with one request; while it is pending the
// switch is disabled and a further change is ignored. A failed save shows its note and the switch
// falls back to the stored preference; nothing is retried. Main thread only; the calendar service
// must outlive the card.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

namespace pemmo {

class CalendarService;
class SettingsCard;
class SettingsNote;
class SettingsToggle;
class VideoScopeStrip;
struct RecordingReadiness;

class VideoCaptureSettingsCard final : public QWidget {
    Q_OBJECT

public:
    VideoCaptureSettingsCard(CalendarService& calendar, bool screenRecordingGranted, std::function<void()> onFixPermission,
                             QWidget* parent = nullptr);

    // Whether the card shows for this readiness.
    static bool isOffered(const std::optional<RecordingReadiness>& readiness);
    // The switch's value: the pending one, else the stored preference (false without one).
    static bool switchValue(const std::optional<bool>& pending, const std::optional<RecordingReadiness>& readiness);
    static QString saveErrorText();

    void setScreenRecordingGranted(bool granted);
    // The user turned the switch to `on`.
    void change(bool on);

    // Saves the preference: the calendar service's save unless replaced (a sample view shows a save
    // that never ends or fails with it). Throws on failure.
    std::function<QCoro::Task<void>(bool on)> savePreference;

    const std::optional<bool>& pending() const { return pending_; }
    const std::optional<QString>& saveError() const { return saveError_; }
    bool isOn() const;

    // ---- What tests and the gallery look at.
    SettingsToggle* toggle() const { return toggle_; }
    VideoScopeStrip* strip() const { return strip_; }
    QWidget* permissionWarning() const { return permissionWarning_; }
    SettingsNote* errorNote() const { return errorNote_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> save(bool on);
    void refresh();

    QPointer<CalendarService> calendar_;
    bool screenRecordingGranted_;
    // The caller's request of Screen Recording access. The desktop has no settings pane for the
    // warning's button to open, so the card shows no button and never calls it.
    std::function<void()> onFixPermission_;
    std::optional<bool> pending_;
    std::optional<QString> saveError_;

    SettingsCard* card_ = nullptr;
    SettingsToggle* toggle_ = nullptr;
    VideoScopeStrip* strip_ = nullptr;
    QWidget* permissionWarning_ = nullptr;
    SettingsNote* errorNote_ = nullptr;
};

} // namespace pemmo
