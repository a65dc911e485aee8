#pragma once
// Chooses, among the windows another program may be shown, the one that shows the meeting: a
// window of the meeting application of the recording's platform when there is one, otherwise a
// window of another program (a browser tab, in practice) whose title names a meeting. Pure
// functions; the window list comes from ShareableContent.
#include <QCoroTask>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

#include "records/MeetingLink.h"
#include "platform/Failure.h"

namespace pemmo {

class ShareableContent;

class MeetingWindowPicker {
public:
    struct Window {
        quint32 id = 0;
        QString bundleId; // empty when the window has no owner or the owner no identifier
        QString title;    // empty when the window has none
        QRectF frame;
        bool onScreen = false;

        bool operator==(const Window&) const = default;
    };

    enum class Kind { meetingApp, browser };

    struct Pick {
        Window window;
        Kind kind = Kind::meetingApp;

        bool operator==(const Pick&) const = default;
    };

    // The meeting applications of one platform (none for meet and other).
    static QStringList meetingAppBundleIds(MeetingLink::Platform platform);
    // Every platform's meeting applications.
    static const QStringList& allMeetingAppBundleIds();
    // Titles that name a meeting, case-insensitive; the screen context uses the same pattern.
    static const QRegularExpression& meetingTitlePattern();
    // This application's own identifier.
    static const QString& ownBundleId();

    // The meeting window among `windows` (in list order), or none.
    static std::optional<Pick> pick(const std::vector<Window>& windows, std::optional<MeetingLink::Platform> platform,
                                    const QString& ownBundleId);
    // The content's windows in its order; windows of this process carry ownBundleId().
    static std::vector<Window> windows(const ShareableContent& content);
    // The on-screen windows of the desktop now, front to back; fails as ShareableContent::current
    // does. Waits on the X server: off the main thread.
    static std::expected<std::vector<Window>, PlatformError> currentWindows();
    // Lists the on-screen windows off the calling thread and picks; none when they cannot be read
    // (no display, Wayland). Resumes on the main thread.
    static QCoro::Task<std::optional<Pick>> find(std::optional<MeetingLink::Platform> platform);
};

} // namespace pemmo
