#include "platform/audio/SoundClientWatcher.h"

#include <QPointer>
#include <algorithm>

#include "platform/Async.h"
#include "platform/audio/PulseContext.h"

namespace pemmo {

std::unique_ptr<SoundClientWatcher> SoundClientWatcher::start(PulseContext& context, std::function<void()> onChange) {
    return std::unique_ptr<SoundClientWatcher>(new SoundClientWatcher(context, std::move(onChange)));
}

SoundClientWatcher::SoundClientWatcher(PulseContext& context, std::function<void()> onChange)
    : context_(context), onChange_(std::move(onChange)) {
    QPointer<SoundClientWatcher> self(this);
    // The listener runs on the server thread for every change of the mirror; only a different set
    // of client processes reaches the owner's thread.
    listener_ = context_.addListener([this, self](const PulseContext::State& state) {
        if (!state->synced) return;
        std::vector<qint64> processes;
        processes.reserve(state->clients.size());
        for (const PulseClient& client : state->clients) {
            if (client.index == state->ownClient) continue;
            if (const auto pid = pulseProcessId(client.properties)) processes.push_back(*pid);
        }
        std::sort(processes.begin(), processes.end());
        processes.erase(std::unique(processes.begin(), processes.end()), processes.end());
        if (seen_ && processes == processes_) return;
        const bool first = !seen_;
        seen_ = true;
        processes_ = std::move(processes);
        // The first listing is what was there already: the owner looks at that on its own.
        if (first) return;
        postTo(this, [self] {
            if (self && self->onChange_) self->onChange_();
        });
    });
}

SoundClientWatcher::~SoundClientWatcher() {
    context_.removeListener(listener_);
}

} // namespace pemmo
