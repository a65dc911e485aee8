#pragma once
// The meeting-window video of a recording-e2e run (--video): a test meeting window on the current
// display, the service wanting video, and what the run must find afterwards (the video assembled
// by the service, attached to the saved recording, readable by ffprobe).
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo::dev {
class DevService;
}

namespace pemmo::test {

struct RecordingHarness;
class TestWindows;
class WindowManager;

class E2EVideo {
public:
    E2EVideo();
    ~E2EVideo();

    // Whether this build's desktop makes meeting videos; the exit code of a run that cannot.
    static bool videoBuilt();
    static constexpr int kNotBuilt = 77;

    // Opens the meeting window (a window manager first when none runs) and makes the service's
    // readiness want MP4 video. The reason when that fails.
    std::optional<QString> prepare(dev::DevService& service);
    // The meeting window stops changing once filmed for a while (a shared slide, a quiet gallery):
    // becomeStill() draws it once more and never again.
    bool still = false;
    bool becomeStill();
    // Loads the readiness into the harness's calendar; false when video never became wanted.
    static bool awaitReadiness(RecordingHarness& harness);
    // Waits until the recording's video films the meeting window; otherwise the reason, with the
    // windows this process sees on the display.
    static std::optional<QString> awaitFilming(RecordingCoordinator& coordinator);
    // Notes the coordinator's video states as they change.
    void watch(RecordingCoordinator& coordinator);
    // The service opened no video upload (for another user's start, say).
    static bool noUploads(dev::DevService& service);
    // After the recording `summary` is done: waits until its video has ended in one of
    // `finalStates` and writes the service's assembled file to DIR/video.mp4, which ffprobe must
    // read as H.264; `whole` (a recording that was not interrupted) also wants AAC, the index
    // first and the recording's decoded length within 1 s. The report's "video" object; `failure`
    // set when something is wrong.
    QJsonObject finish(RecordingCoordinator& coordinator, const RecordingCoordinator::Summary& summary,
                       dev::DevService& service, const QString& out, std::optional<double> recordingSeconds,
                       const QStringList& finalStates, bool whole, QString* failure);

private:
    std::unique_ptr<WindowManager> windowManager_;
    std::unique_ptr<TestWindows> windows_;
    QStringList liveStates_;
    QMap<QString, QStringList> savedStates_;
};

} // namespace pemmo::test
