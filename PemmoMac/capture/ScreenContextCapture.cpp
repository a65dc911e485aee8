#include "capture/ScreenContextCapture.h"

#include <QStringList>

#include "capture/CaptureEngine.h"

namespace pemmo {

const QRegularExpression& ScreenContextCapture::meetingTitlePattern() {
    // The dash class holds a hyphen-minus and an en dash ("Meet – abc-defg-hij").
    static const QRegularExpression pattern(QStringLiteral("(zoom meeting|microsoft teams|meet\\s[-\u2013]|google meet|webex)"),
                                            QRegularExpression::CaseInsensitiveOption);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

std::optional<ShareableWindow> ScreenContextCapture::findMeetingWindow(const ShareableContent& content,
                                                                       std::optional<MeetingLink::Platform> platform) {
    const QStringList targets = CaptureEngine::bundleIdentifiers(platform);
    // The other platforms' applications: their windows are never this platform's meeting, even
    // when their titles look like one ("… | Microsoft Teams" while Zoom sits idle).
    QStringList others;
    if (!targets.isEmpty()) {
        for (MeetingLink::Platform other : MeetingLink::allPlatforms())
            if (other != platform) others += CaptureEngine::bundleIdentifiers(other);
    }
    const ShareableWindow* best = nullptr;
    qint64 bestArea = -1;
    for (const ShareableWindow& window : content.windows) {
        if (!window.isOnScreen || window.frame.width() < 320 || window.frame.height() < 200) continue;
        const QString bundle = window.owningApplication ? window.owningApplication->bundleIdentifier.value_or(QString())
                                                        : QString();
        const QString title = window.title.value_or(QString());
        bool candidate = false;
        if (!targets.isEmpty() && !bundle.isEmpty() && targets.contains(bundle))
            candidate = !title.toLower().contains(QLatin1String("share toolbar"));
        else if (bundle.isEmpty() || !others.contains(bundle))
            candidate = meetingTitlePattern().match(title).hasMatch();
        if (!candidate) continue;
        const qint64 area = qint64(window.frame.width()) * window.frame.height();
        if (area > bestArea) {
            best = &window;
            bestArea = area;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

} // namespace pemmo
