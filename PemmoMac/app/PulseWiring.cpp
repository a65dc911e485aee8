#include "app/PulseWiring.h"

#include <QPointer>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "commandbar/QuickCompanion.h"
#include "companion/WorkspaceCompanion.h"
#include "platform/Async.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseNativeWorkspace.h"
#include "pulse/views/PulseWhisper.h"

namespace pemmo {

void wirePulseViews(AppState& app, QuickCompanion& bar) {
    QPointer<AppState> self(&app);
    QPointer<QuickCompanion> barRef(&bar);

    // Asking the assistant about a topic: the question goes into the bar's composer, ready to
    // send, and the bar leaves its Pulse view for the conversation.
    auto ask = [self, barRef](const QString& text) {
        if (!self || !barRef) return;
        self->workspaceCompanion().setQuestion(text.trimmed());
        barRef->show(false, false);
    };
    auto openURL = [self](const QUrl& url) {
        if (self) self->routing().handleURL(url);
    };
    // Only links of the web application itself are offered.
    auto webURL = [self](const QString& path) -> std::optional<QUrl> {
        if (!self) return std::nullopt;
        return self->workspaceCompanion().appURL(path);
    };

    bar.barHooks.pulseWhisper = [self](std::function<void()> onOpen) -> QWidget* {
        if (!self) return nullptr;
        return new PulseWhisper(self->pulse(), std::move(onOpen), true);
    };
    // In the bar an item opens in place, in the detail.
    bar.barHooks.pulseWorkspace = [self, ask, openURL, webURL]() -> QWidget* {
        if (!self) return nullptr;
        QPointer<PulseService> pulse(&self->pulse());
        auto openWork = [pulse](const QString& id) {
            if (pulse) spawn(pulse, pulse->loadWorkDetail(id), "pulse work detail");
        };
        return new PulseNativeWorkspace(self->pulse(), openWork, ask, openURL, webURL);
    };
    // The whisper's way to the feed: the bar's own Pulse view stands in for the workspace
    // companion's assistant tab, which has no window of its own yet.
    bar.barHooks.openOru = [barRef] {
        if (barRef) barRef->show(false, true);
    };
}

} // namespace pemmo
