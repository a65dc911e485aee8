#pragma once
// A scripted machine and calendar for the meeting detector: what runs, which windows are on
// screen, whether they may be read, today's events and the workspace's readiness, all set by the
// test between polls.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>
#include <optional>
#include <vector>

#include "meetings/MeetingDetector.h"

namespace pemmo::test {

// 2026-01-05 at the given UTC time: the tests' day.
inline QDateTime detectorDay(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute, second), Qt::UTC);
}

struct ScriptedMachine {
    QList<CalendarEvent> today;
    std::optional<RecordingReadiness> readiness;
    bool granted = true;
    std::vector<RunningApplication> apps;
    // None: the window list cannot be read.
    std::optional<ShareableContent> windows = ShareableContent{};
    // Each read of the machine, and whether it asked for the windows.
    std::vector<bool> windowsAsked;

    // Inputs reading this object; it must outlive the detector.
    MeetingDetector::Inputs inputs() {
        MeetingDetector::Inputs inputs;
        inputs.todayEvents = [this] { return today; };
        inputs.readiness = [this] { return readiness; };
        inputs.screenRecordingGranted = [this] { return granted; };
        inputs.readMachine = [this](bool withWindows) -> QCoro::Task<MeetingDetector::Snapshot> {
            windowsAsked.push_back(withWindows);
            MeetingDetector::Snapshot snapshot;
            snapshot.applications = apps;
            if (withWindows) snapshot.windows = windows;
            co_return snapshot;
        };
        return inputs;
    }
};

inline RunningApplication runningApplication(qint64 pid, const QString& executable, std::optional<QString> bundle) {
    RunningApplication app;
    app.pid = pid;
    app.parentPid = 1;
    app.executable = executable;
    app.bundleIdentifier = std::move(bundle);
    return app;
}

} // namespace pemmo::test
