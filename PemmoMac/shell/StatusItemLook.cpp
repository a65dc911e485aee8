#include "shell/StatusItemLook.h"

#include <QLocale>
#include <QStringList>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo {

StatusItemLook statusItemLook(const StatusItemState& state) {
    StatusItemLook look;
    const auto& activity = state.activity;

    if (state.notice) look.title = u' ' + *state.notice;
    else if (activity && activity->seconds) look.title = u' ' + formatDuration(*activity->seconds);

    if (!state.signedIn) {
        look.tooltip = L10n::string(QStringLiteral("Pemmo is signed out"));
    } else if (activity) {
        look.tooltip = QStringLiteral("Pemmo · ") + activity->status;
    } else if (state.unread >= 1) {
        const QString count = QLocale(L10n::language()).toString(state.unread);
        look.tooltip = L10n::format(L10n::string(QStringLiteral("Pemmo — %lld unread")), {count});
    } else {
        look.tooltip = QStringLiteral("Pemmo");
    }

    using Kind = CompanionActivity::Kind;
    look.badges.live = activity && activity->kind == Kind::Meeting && activity->phase == CompanionActivity::Phase::Live;
    look.badges.call = activity && activity->kind == Kind::Call;
    look.badges.news = state.unread > 0 || state.pulseNews || (activity && activity->phase == CompanionActivity::Phase::Warning);
    look.isTemplate = !look.badges.any();
    return look;
}

QString StatusItemLook::trayToolTip() const {
    const QString lead = title.trimmed();
    return lead.isEmpty() ? tooltip : lead + QStringLiteral(" · ") + tooltip;
}

} // namespace pemmo
