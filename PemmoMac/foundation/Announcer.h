#pragma once
// Spoken announcements for screen-reader users: changes a sighted user would see happen (a
// recording started or ended, an item saved, a capture fault).
//
// The toolkit has no request for a spoken announcement, so the nearest it offers is used: an
// alert event on the speaking element (the focused window, else the first visible window, else the
// application), sent to the accessibility bridge. The event cannot carry the text itself; a screen
// reader that reacts to alerts reads the element. Nothing is posted while no assistive technology
// is listening.
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace pemmo {

inline constexpr int kAnnouncementPriorityHigh = 90;
inline constexpr int kAnnouncementPriorityMedium = 50;

// Returns at once; the announcement is posted later on the main thread. Empty text, or no screen
// reader running (checked on the caller's thread), does nothing.
void announce(const QString& text, bool highPriority);

namespace announcer {
// Tests only: whether a screen reader counts as running (absent: ask the toolkit), and a
// replacement for the posting itself (element, text, priority), called on the main thread.
void setScreenReaderActiveForTesting(std::optional<bool> active);
void setPosterForTesting(std::function<void(QObject* element, const QString& text, int priority)> poster);
} // namespace announcer

} // namespace pemmo
