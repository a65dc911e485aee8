#include "popover/MenuBarView.h"

#include <QLocale>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PemmoUser.h"

namespace pemmo {

namespace {

// A localized text with one already formatted argument.
QString filled(const char* key, const QString& argument) {
    return L10n::format(L10n::string(QString::fromUtf8(key)), {argument});
}

} // namespace

QString MenuBarView::greeting(const PemmoUser& user, const QDateTime& now) {
    // The hour as the user's clock on the wall shows it.
    const int hour = now.toLocalTime().time().hour();
    const char* key = hour < 12 ? "Good morning, %@" : hour < 18 ? "Good afternoon, %@" : "Good evening, %@";
    return filled(key, user.firstName());
}

QString MenuBarView::eventStatusText(const PemmoUser& user, const std::optional<CalendarEvent>& event,
                                     const QDateTime& now) {
    if (!event) return greeting(user, now);
    if (event->startTime <= now) return L10n::string(QStringLiteral("Happening now"));
    return filled("Starts %@", formatRelativeTime(event->startTime, now));
}

QString MenuBarView::listenLabel(const std::optional<CalendarEvent>& event) {
    // QString::trimmed drops blanks and line breaks alike.
    const QString title = event ? event->title.trimmed() : QString();
    if (title.isEmpty()) return L10n::string(QStringLiteral("Listen"));
    return filled("Listen to %@", title);
}

QList<RecordingSummary> MenuBarView::recentMeetingRows(const QList<RecordingSummary>& reviews) {
    constexpr int kSavedShown = 5;
    QList<RecordingSummary> rows;
    for (const RecordingSummary& summary : reviews)
        if (!summary.isSaved()) rows.append(summary);
    int saved = 0;
    for (const RecordingSummary& summary : reviews) {
        if (!summary.isSaved()) continue;
        if (saved++ == kSavedShown) break;
        rows.append(summary);
    }
    return rows;
}

} // namespace pemmo
