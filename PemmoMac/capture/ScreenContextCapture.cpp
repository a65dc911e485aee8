#include "capture/ScreenContextCapture.h"

#include <QStringList>
#include <utility>

#include "capture/CaptureEngine.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace pemmo {

QString ScreenContextCapture::Status::name() const {
    switch (kind_) {
    case Kind::off: return QStringLiteral("off");
    case Kind::searching: return QStringLiteral("searching");
    case Kind::watching: return QStringLiteral("watching");
    case Kind::pausedPeopleOnly: return QStringLiteral("pausedPeopleOnly");
    case Kind::capped: return QStringLiteral("capped");
    case Kind::disabled: return QStringLiteral("disabled");
    case Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<ScreenContextCapture::BlurMode> ScreenContextCapture::blurModeFromRaw(const QString& raw) {
    if (raw == QLatin1String("smart")) return BlurMode::smart;
    if (raw == QLatin1String("full")) return BlurMode::full;
    return std::nullopt;
}

QString ScreenContextCapture::rawValue(BlurMode mode) {
    return mode == BlurMode::full ? QStringLiteral("full") : QStringLiteral("smart");
}

ScreenContextCapture::ScreenContextCapture(APIClient& api, QString eventId, std::optional<QString> liveSessionId,
                                           std::optional<MeetingLink::Platform> platform, BlurMode blur, Options options,
                                           QObject* parent)
    : QObject(parent), api_(api), eventId_(std::move(eventId)), liveSessionId_(std::move(liveSessionId)),
      platform_(platform), blur_(blur), options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : Clock::system()),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("app.pemmo.mac.screen"))), mask_(clock_.now()),
      startedAt_(clock_.monotonic()) {}

ScreenContextCapture::~ScreenContextCapture() {
    runToken_.cancel();
    stopStream(std::exchange(stream_, nullptr));
    // Joins the queue: no read posts to this object once it is gone.
    queue_.reset();
}

void ScreenContextCapture::setStatus(Status status) {
    if (status == status_) return;
    status_ = std::move(status);
    Q_EMIT changed();
}

const QRegularExpression& ScreenContextCapture::meetingTitlePattern() {
    // The dash class holds a hyphen-minus and an en dash ("Meet – abc-defg-hij").
    static const QRegularExpression pattern(QStringLiteral("(zoom meeting|microsoft teams|meet\\s[-\u2013]|google meet|webex)"),
                                            QRegularExpression::CaseInsensitiveOption);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

std::optional<ShareableWindow> ScreenContextCapture::findMeetingWindow(const ShareableContent& content,
                                                                       std::optional<MeetingLink::Platform> platform) {
    // Without a platform every meeting application is a target: its window counts whatever its
    // title ("Zoom"), as a window of the platform's application does.
    const QStringList targets = CaptureEngine::meetingApplications(platform);
    // The other platforms' applications: their windows are never this platform's meeting, even
    // when their titles look like one ("… | Microsoft Teams" while Zoom sits idle).
    QStringList others;
    if (platform && !targets.isEmpty()) {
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
