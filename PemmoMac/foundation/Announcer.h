#pragma once
// Spoken announcements for screen-reader users: changes a sighted user would see happen (a
// recording started or ended, an item saved, a capture fault).
//
// The toolkit (Qt 6.4) has no request for a spoken announcement, so the announcement is an object
// of its own in the accessibility tree, under the speaking element (the focused window, else the
// first visible window, else the application): its name is the text and its role says how urgent
// it is (high priority: an alert, read at once; medium: a notification, read in turn). It is
// shown to assistive technology as it is made ("showing" on AT-SPI), which is what screen readers
// read; it stays in the tree until the next announcement or half a minute, so that a reader can
// still ask for its name. Nothing is posted while no assistive technology is listening.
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
