#include "companion/CompanionActivityStore.h"

#include <algorithm>

namespace pemmo {

CompanionActivityStore::CompanionActivityStore(QObject* parent) : QObject(parent) {}

std::optional<CompanionActivity> CompanionActivityStore::choose(const QList<CompanionActivity>& candidates,
                                                                const std::optional<QString>& shownId) {
    if (candidates.isEmpty()) return std::nullopt;
    int best = candidates.first().rank();
    for (const CompanionActivity& candidate : candidates) best = std::max(best, candidate.rank());
    const CompanionActivity* first = nullptr;
    for (const CompanionActivity& candidate : candidates) {
        if (candidate.rank() != best) continue;
        if (shownId && candidate.id == *shownId) return candidate;
        if (!first) first = &candidate;
    }
    return *first;
}

void CompanionActivityStore::publish(const QList<CompanionActivity>& candidates) {
    std::optional<QString> shownId;
    if (current_) shownId = current_->id;
    std::optional<CompanionActivity> next = choose(candidates, shownId);
    if (next == current_) return;
    current_ = std::move(next);
    Q_EMIT changed();
}

} // namespace pemmo
