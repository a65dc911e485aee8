#include "capture/MeetingWindowPicker.h"

#include <QCoreApplication>

#include "capture/CaptureEngine.h"
#include "capture/ScreenContextCapture.h"
#include "capture/VideoWork.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

QStringList MeetingWindowPicker::meetingAppBundleIds(MeetingLink::Platform platform) {
    return CaptureEngine::bundleIdentifiers(platform);
}

const QStringList& MeetingWindowPicker::allMeetingAppBundleIds() {
    static const QStringList all = CaptureEngine::meetingApplications(std::nullopt);
    return all;
}

const QRegularExpression& MeetingWindowPicker::meetingTitlePattern() {
    return ScreenContextCapture::meetingTitlePattern();
}

const QString& MeetingWindowPicker::ownBundleId() {
    static const QString own = QStringLiteral("app.pemmo.mac");
    return own;
}

std::optional<MeetingWindowPicker::Pick> MeetingWindowPicker::pick(const std::vector<Window>& windows,
                                                                   std::optional<MeetingLink::Platform> platform,
                                                                   const QString& ownBundleId) {
    const QStringList platformIds = platform ? meetingAppBundleIds(*platform) : QStringList();
    // Without applications of its own (a meeting in a browser, or none known) any meeting
    // application may hold the meeting, but only a window whose title says so: an idle
    // application window must not beat the browser tab that holds the meeting.
    const bool anyApplication = platformIds.isEmpty();
    const QStringList& preferred = anyApplication ? allMeetingAppBundleIds() : platformIds;
    const QRegularExpression& pattern = meetingTitlePattern();
    std::optional<Pick> best;
    for (const Window& window : windows) {
        if (!window.onScreen || window.frame.width() < 320 || window.frame.height() < 200) continue;
        if (window.bundleId == ownBundleId || window.bundleId == QLatin1String("app.pemmo.mac")) continue;
        Kind kind;
        if (!window.bundleId.isEmpty() && preferred.contains(window.bundleId)) {
            if (window.title.toLower().contains(QLatin1String("share toolbar"))) continue;
            if (anyApplication && !pattern.match(window.title).hasMatch()) continue;
            kind = Kind::meetingApp;
        } else if (!window.bundleId.isEmpty() && allMeetingAppBundleIds().contains(window.bundleId)) {
            continue; // another platform's meeting application
        } else if (pattern.match(window.title).hasMatch()) {
            kind = Kind::browser;
        } else {
            continue;
        }
        if (!best) {
            best = Pick{window, kind};
            continue;
        }
        const bool upgrade = kind == Kind::meetingApp && best->kind == Kind::browser;
        const bool larger = kind == best->kind && window.frame.width() * window.frame.height() >
                                                      best->window.frame.width() * best->window.frame.height();
        if (upgrade || larger) best = Pick{window, kind};
    }
    return best;
}

std::vector<MeetingWindowPicker::Window> MeetingWindowPicker::windows(const ShareableContent& content) {
    const qint64 ownPid = QCoreApplication::applicationPid();
    std::vector<Window> out;
    out.reserve(content.windows.size());
    for (const ShareableWindow& w : content.windows) {
        Window window;
        window.id = w.windowID;
        if (w.owningApplication) {
            window.bundleId = w.owningApplication->pid == ownPid ? ownBundleId()
                                                                  : w.owningApplication->bundleIdentifier.value_or(QString());
        }
        window.title = w.title.value_or(QString());
        window.frame = QRectF(w.frame);
        window.onScreen = w.isOnScreen;
        out.push_back(std::move(window));
    }
    return out;
}

std::expected<std::vector<MeetingWindowPicker::Window>, PlatformError> MeetingWindowPicker::currentWindows() {
    auto content = ShareableContent::current(true);
    if (!content) return std::unexpected(content.error());
    return windows(*content);
}

QCoro::Task<std::optional<MeetingWindowPicker::Pick>> MeetingWindowPicker::find(std::optional<MeetingLink::Platform> platform) {
    std::function<std::optional<Pick>()> search = [platform]() -> std::optional<Pick> {
        auto listed = currentWindows();
        if (!listed) return std::nullopt;
        return pick(*listed, platform, ownBundleId());
    };
    co_return co_await videoWork<std::optional<Pick>>(videoWorkInPool(), std::move(search));
}

} // namespace pemmo
