#pragma once
// Holds the current companion activity. The application state hands it the candidates of each
// refresh in its preferred order; the store picks the best-ranked one (keeping the one already
// shown on a tie) and publishes only a real change, so observers hear nothing on an idle tick.
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

#include "companion/CompanionActivity.h"

namespace pemmo {

class CompanionActivityStore final : public QObject {
    Q_OBJECT

public:
    explicit CompanionActivityStore(QObject* parent = nullptr);

    // The activity the companion shows; absent when nothing is going on.
    const std::optional<CompanionActivity>& current() const { return current_; }

    // Chooses among `candidates` and sets current() when the choice differs from it in any field.
    void publish(const QList<CompanionActivity>& candidates);
    // The best-ranked candidate; on a tie the one whose id is `shownId`, else the first in order.
    static std::optional<CompanionActivity> choose(const QList<CompanionActivity>& candidates,
                                                   const std::optional<QString>& shownId);

    // What the activity card's controls run; an unset handler makes the control do nothing.
    std::function<void(const CompanionActivity&)> onOpen;
    std::function<void(const CompanionActivity&)> onJoin;
    std::function<void()> onEndFocus;

Q_SIGNALS:
    // current() changed.
    void changed();

private:
    std::optional<CompanionActivity> current_;
};

} // namespace pemmo
