#pragma once
// Screen context of a meeting: what the meeting window shows.
//
// findMeetingWindow picks a platform's meeting window out of the shareable windows; it needs no
// capture and serves the meeting detector as well, which reads the window's title.
#include <QRegularExpression>
#include <optional>

#include "meetings/records/MeetingLink.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

class ScreenContextCapture {
public:
    // Titles that look like a meeting in any program (browser tabs included), case-insensitive.
    static const QRegularExpression& meetingTitlePattern();

    // The meeting window of `platform` among the on-screen windows at least 320 × 200 in size: a
    // window of one of the platform's meeting applications (not its "share toolbar"), or a window
    // of any other program whose title matches the meeting title pattern (for a platform with
    // applications, the other platforms' meeting applications excepted). Of these the largest by
    // area; the earlier listed on a tie. None when no window counts.
    static std::optional<ShareableWindow> findMeetingWindow(const ShareableContent& content,
                                                            std::optional<MeetingLink::Platform> platform);
};

} // namespace pemmo
