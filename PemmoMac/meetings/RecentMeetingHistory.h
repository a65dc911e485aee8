#pragma once
// The meetings the signed-in user recorded lately (on this computer or by the notetaker), kept per
// user in the settings across restarts, newest first. Whenever the calendar is refreshed the
// history asks the service whether each remembered meeting's event still exists and drops the
// saved meetings whose event is gone; such an event then stays hidden for that user.
//
// A meeting that still needs attention (not saved yet, or its save failed) is never dropped: the
// recording it stands for may still be waiting to be uploaded, and dropping it would lose it.
//
// Main thread only. One availability refresh runs at a time (a second caller joins it); it checks
// at most four events at once, batch after batch, and applies each batch's answers on the main
// thread. A change of owner cancels it and nothing more of it is applied.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "meetings/RecordingSummary.h"

namespace pemmo {

class APIClient;
class UserDefaults;

class RecentMeetingHistory final : public QObject {
    Q_OBJECT

public:
    // Events checked at the same time.
    static constexpr int checkBatchSize = 4;
    // Saved meetings kept in the stored list; those needing attention are all kept.
    static constexpr int storedSavedLimit = 10;

    RecentMeetingHistory(APIClient& api, UserDefaults& defaults, QObject* parent = nullptr);
    ~RecentMeetingHistory() override;

    // ---- Published state (changed() after every publication).
    // Newest first. Empty while nobody is signed in.
    const QList<RecordingSummary>& reviews() const { return reviews_; }
    // The user whose list this is; absent while nobody is signed in.
    const std::optional<QString>& ownerId() const { return ownerId_; }
    // Events the service reported gone for this user; their saved meetings are never listed.
    const QSet<QString>& unavailableEventIDs() const { return unavailableEventIDs_; }
    bool isRefreshing() const { return refresh_ != nullptr; }

    // Called with the meetings a refresh dropped (set by the owner of the history).
    std::function<void(const QList<RecordingSummary>&)> onRemoved;
    // How long one availability check may take; a check that runs out counts as available.
    std::chrono::milliseconds checkTimeout{std::chrono::seconds(10)};

    // Switches to `owner` (none: signed out) and reads that user's list. Loading the current owner
    // again changes nothing; a change cancels a running refresh.
    void load(const std::optional<QString>& owner);
    // Puts a finished meeting first (replacing one with the same id) and saves. Ignored while
    // nobody is signed in, and for a saved meeting whose event is known to be gone.
    void add(const RecordingSummary& summary);
    // Replaces the listed meeting with the same id in place and saves; nothing when none has it.
    void update(const RecordingSummary& summary);
    // Drops the listed meeting with this id and saves; nothing when none has it.
    void remove(const QString& summaryId);
    // Writes the list (meetings needing attention first, then at most ten saved ones) and the
    // unavailable events for the current owner.
    void save();
    // Checks the listed meetings' events and drops the saved meetings of the gone ones. Never
    // fails; returns when the refresh (a running one, when there is one) has finished.
    QCoro::Task<void> refreshAvailability();

    // The settings keys of one user's list and unavailable events (the identifier unchanged).
    static QString reviewsKey(const QString& owner);
    static QString removedKey(const QString& owner);
    // The list as stored: those needing attention in order, then the first ten saved ones.
    static QList<RecordingSummary> storedOrder(const QList<RecordingSummary>& list);

Q_SIGNALS:
    void changed();

private:
    struct Refresh;

    void publish(QList<RecordingSummary> reviews);
    QCoro::Task<void> runRefresh(std::shared_ptr<Refresh> refresh);
    bool isCurrent(const Refresh& refresh) const;
    void applyGone(const QSet<QString>& gone);
    void cancelRefresh();

    APIClient& api_;
    UserDefaults& defaults_;
    QList<RecordingSummary> reviews_;
    std::optional<QString> ownerId_;
    quint64 accountRevision_ = 1;
    QSet<QString> unavailableEventIDs_;
    std::shared_ptr<Refresh> refresh_;
};

} // namespace pemmo
