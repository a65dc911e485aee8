#include <QLocale>
#include <QStringList>
#include <cmath>

#include "foundation/L10n.h"
#include "insights/CompanionRecords.h"
#include "panel/HUDView.h"

// The decisions of the controls row, the options menu and the notetaker rows, as plain functions.

namespace pemmo {

QString HUDView::reviewLinkTitle(bool debriefAvailable, std::optional<HUDViewModel::ReviewPage> page,
                                 const std::optional<DebriefPreview>& debrief) {
    using Page = HUDViewModel::ReviewPage;
    if (!debriefAvailable) return L10n::string(QStringLiteral("Open meeting"));
    if (!page) return L10n::string(QStringLiteral("Open full review"));
    switch (*page) {
    case Page::notes: return L10n::string(QStringLiteral("Edit meeting notes"));
    case Page::nextSteps: return L10n::string(QStringLiteral("Manage next steps"));
    case Page::followup: {
        const bool sent = debrief && debrief->followup && debrief->followup->status == QLatin1String("sent");
        return L10n::string(sent ? QStringLiteral("View sent email") : QStringLiteral("Edit & send email"));
    }
    case Page::conversation: return L10n::string(QStringLiteral("Open full analysis"));
    }
    return L10n::string(QStringLiteral("Open full review"));
}

bool HUDView::sizeToggleLarger(QSizeF stored) {
    return stored.width() > 441 || stored.height() > 341;
}

int HUDView::opacityPercent(double opacity) {
    if (!std::isfinite(opacity)) return 100;
    return int(std::lround(opacity * 100));
}

QStringList HUDView::shortcutLines(const QString& assistantShortcut, const QString& captureShortcuts) {
    const auto line = [](const QString& keys, const char* description) -> QString {
        return keys + QStringLiteral("  ") + L10n::string(QString::fromUtf8(description));
    };
    return {line(L10n::keys(QStringLiteral("Ctrl+Shift+P")), "Pause or resume capture"),
            line(L10n::keys(QStringLiteral("Ctrl+Shift+B")), "Bookmark this moment"),
            line(captureShortcuts.isEmpty() ? L10n::keys(QStringLiteral("Ctrl+Alt+P · Ctrl+Alt+B")) : captureShortcuts, "The same from any app"),
            line(QStringLiteral("Esc"), "Collapse the panel"), line(assistantShortcut, "Open the Oru bar")};
}

std::optional<QString> HUDView::seenInCall(const NotetakerBot& bot) {
    QStringList names;
    for (const auto& participant : bot.participants)
        if (!participant.left) names << participant.name;
    if (names.isEmpty()) return std::nullopt;
    return L10n::format(L10n::string(QStringLiteral("Seen in the call: %@")), {names.join(QStringLiteral(", "))});
}

QString HUDView::stageLine(const std::optional<NotetakerBot>& bot, std::optional<MeetingLink::Platform> platform) {
    if (!bot) return L10n::string(QStringLiteral("Sending Pemmo Notetaker…"));
    const QString place = platform ? MeetingLink::displayName(*platform) : L10n::string(QStringLiteral("the meeting"));
    return L10n::format(L10n::string(QStringLiteral("Heading into %@")), {place});
}

HUDView::ActionSlot HUDView::actionSlot(PhaseKind phase) {
    if (phase == PhaseKind::waiting) return ActionSlot::cancelNotetaker;
    if (isCaptureUnderWay(phase)) return ActionSlot::endAndReview;
    if (phase == PhaseKind::done) return ActionSlot::done;
    return ActionSlot::none;
}

} // namespace pemmo
