#pragma once
// The capture section of the open panel while this computer captures: the source, the microphone
// and meeting levels, the microphone picker and its line (a warning while the microphone is
// silent), the microphone error, the transcript warning (once, when it says the same as the silent
// microphone), the upload, the meeting video, the screen-context switch and its status with the
// last shared picture, the context error, the note on screen sharing and "Hide private details".
//
// It shows the Facts it is given and hands the two switches to its actions. follow() keeps it in
// step with a coordinator: a change of the levels alone (every 150 ms while capturing) moves only
// the two meters; everything else is compared field by field and touched only when it moved.
// Main thread only; the capture engine outlives the section.
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "capture/VideoRecorder.h"
#include "records/RecordingReadiness.h"
#include "panelmodel/HUDPrefs.h"

class QLabel;

namespace pemmo {

class CaptureEngine;
class Clock;
class HUDSymbolLine;
class LevelMeter;
class RecordingCoordinator;
class SwitchToggle;
class VideoCaptureStatusRow;

class HUDCaptureDetails final : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        QString sourceLabel;
        float micLevel = 0;
        float meetingLevel = 0;
        QString micChoice;
        std::optional<QString> micSilent;
        std::optional<QString> micError;
        std::optional<QString> transcriptStatus;
        QString uploadStatus;
        std::optional<QString> localCopyProblem; // the recording has no complete local copy
        VideoRecorder::State video;
        // Meeting video switched on, but no screen shared with Pemmo for this recording.
        std::optional<QString> videoOff;
        bool screenContextOn = false;
        bool screenContextChangeable = true;
        QString screenContextStatus;
        std::optional<QImage> thumbnail;
        std::optional<QString> lastShared; // "Last shared …", when the upload time is known
        std::optional<QString> contextError;
        QString shareNotice;
        bool privateMode = false;
        HUDPrefs::Size size = HUDPrefs::Size::regular;

        // Everything but the levels.
        bool sameBesideLevels(const Facts& other) const;
    };
    struct Actions {
        std::function<void(bool)> setScreenContext;
        std::function<void(bool)> setPrivateMode;
    };

    // The transcript warning shows unless it says what the silent-microphone line says already.
    static bool showsTranscriptWarning(const std::optional<QString>& transcriptStatus,
                                       const std::optional<QString>& micSilent);
    // The switch can be changed unless the workspace's readiness says screen context is unavailable.
    static bool screenContextChangeable(const std::optional<RecordingReadiness>& readiness);
    // What the section shows for a coordinator now.
    static Facts factsOf(RecordingCoordinator& recorder, const HUDPrefs& prefs, const QDateTime& now);

    HUDCaptureDetails(CaptureEngine& capture, HUDPrefs& prefs, Actions actions, QWidget* parent = nullptr);

    // Keeps the section in step with `recorder` (its capture engine, video, screen context and
    // calendar) and `prefs`, reading the time from `clock`.
    void follow(RecordingCoordinator& recorder, Clock& clock);

    void setFacts(const Facts& facts);
    const Facts& facts() const { return facts_; }

    LevelMeter* micMeter() const { return micMeter_; }
    LevelMeter* meetingMeter() const { return meetingMeter_; }
    HUDSymbolLine* micLine() const { return micLine_; }
    HUDSymbolLine* transcriptLine() const { return transcriptLine_; }
    VideoCaptureStatusRow* videoRow() const { return video_; }
    SwitchToggle* screenContextSwitch() const { return screenSwitch_; }
    SwitchToggle* privateSwitch() const { return privateSwitch_; }
    QLabel* thumbnail() const { return thumbnail_; }
    QLabel* lastSharedLine() const { return lastShared_; }

private:
    void apply(bool full);

    HUDPrefs& prefs_;
    Actions actions_;
    Facts facts_;
    bool applied_ = false;
    QLabel* source_ = nullptr;
    LevelMeter* micMeter_ = nullptr;
    LevelMeter* meetingMeter_ = nullptr;
    HUDSymbolLine* micCaption_ = nullptr;
    HUDSymbolLine* meetingCaption_ = nullptr;
    HUDSymbolLine* micLine_ = nullptr;
    HUDSymbolLine* micError_ = nullptr;
    HUDSymbolLine* transcriptLine_ = nullptr;
    QLabel* upload_ = nullptr;
    HUDSymbolLine* localCopyLine_ = nullptr;
    VideoCaptureStatusRow* video_ = nullptr;
    HUDSymbolLine* videoOff_ = nullptr;
    SwitchToggle* screenSwitch_ = nullptr;
    QLabel* screenStatus_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* lastShared_ = nullptr;
    HUDSymbolLine* contextError_ = nullptr;
    QLabel* shareNotice_ = nullptr;
    SwitchToggle* privateSwitch_ = nullptr;
    QWidget* picker_ = nullptr;
};

} // namespace pemmo
