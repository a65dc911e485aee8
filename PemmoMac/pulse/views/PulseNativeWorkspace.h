#pragma once
// The assistant's work queue as one view with three modes over one service: the open item's
// detail while the service holds a selected item; else the work list (filtered, grouped, the
// decisions first) while the feed is not asked for and the queue is available; else the feed under
// a back bar. The list has a select mode with two bulk actions behind a confirmation.
//
// While on screen the view loads the feed and the queue, clears the service's fresh set, and
// reloads the queue every 15 s on the service's clock; leaving the screen cancels that task. The
// view owns only presentation state; confirmations (its own and the detail's) show in one overlay
// over the whole view.
//
// Main thread. The service must outlive the view.
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "platform/Async.h"
#include "pulse/PulseWork.h"
#include "pulse/views/PulseCard.h"

class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class PulseFeedView;
class PulseNativeDetail;
class PulseService;
struct PemmoConfirm;

class PulseNativeWorkspace final : public QWidget {
    Q_OBJECT

public:
    static constexpr int recommendedCount = 5;

    PulseNativeWorkspace(PulseService& pulse, std::function<void(const QString&)> openWork,
                         std::function<void(const QString&)> ask, std::function<void(const QUrl&)> openURL,
                         std::function<std::optional<QUrl>(const QString&)> webURL, QWidget* parent = nullptr);
    ~PulseNativeWorkspace() override;

    // ---- The list's rules, on the service's items and the time given.
    static QList<PulseWork> filteredItems(const QList<PulseWork>& items, const QString& filter, const QDateTime& now);
    static QList<PulseWork> currentItems(const QList<PulseWork>& filtered, const QString& filter, bool showOlder,
                                         const QDateTime& now);
    static QList<PulseWork> shownItems(const QList<PulseWork>& current, bool showAll, bool selecting);
    struct WorkGroup {
        QString id;
        QString label;
        QList<PulseWork> items;
    };
    static QList<WorkGroup> groups(const QList<PulseWork>& shown);
    static QString filterLabel(const QString& filter);
    static QString headerTitle(bool workLoaded, int decisions);
    // The row's status line.
    static QString subtitle(const PulseWork& item, const QDateTime& now);

    // What a bulk reply does to the bar: the notice, the failures by reason (most first) and the
    // ids that stay picked (those that failed).
    struct BulkOutcome {
        QString notice;
        QList<std::pair<QString, int>> failures;
        QSet<QString> picked;
    };
    static BulkOutcome bulkResult(const QString& action, const JSONValue& reply);

    // ---- The view's state.
    enum class Mode { detail, list, updates };
    Mode mode() const { return mode_; }
    bool selecting() const { return selecting_; }
    const QSet<QString>& picked() const { return picked_; }
    bool showsAll() const { return showAll_; }
    bool showsOlder() const { return showOlder_; }
    const QString& bulkNotice() const { return bulkNotice_; }
    const QList<std::pair<QString, int>>& bulkFailures() const { return bulkFailures_; }
    QList<PulseWork> pickedItems() const;
    QList<PulseWork> selectableItems() const;
    // Every picked item allows `action` (and something is picked, and no more than the service
    // takes at once).
    bool allows(const QString& action) const;

    void setSelecting(bool selecting);
    void togglePick(const QString& id);
    void selectAll();
    void exitSelection();
    void askBulk(const QString& action);
    // A bulk reply applied to the bar: its notice, its failures, and the failed items kept picked.
    void applyBulkResult(const QString& action, const JSONValue& reply);
    void toggleShowAll();
    void toggleShowOlder();
    // The open item's meeting, when the item names one that the web application can show.
    std::function<void()> meetingAction(const PulseWork& item) const;

    PulseNativeDetail* detail() const { return detail_; }
    PulseFeedView* feed() const { return feed_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QList<PulseWork> filtered() const;
    void scheduleRefresh();
    void refresh();
    void showMode(Mode mode);
    void rebuildList();
    QString listKey() const;
    QWidget* makeHeader();
    QWidget* makeBulkBar();
    QWidget* makeRow(const PulseWork& item);
    void runBulk(const QString& action);
    void routeConfirm(const PemmoConfirm& request);
    QCoro::Task<void> poll(CancellationToken token);

    QPointer<PulseService> pulse_;
    std::function<void(const QString&)> openWork_;
    std::function<void(const QString&)> ask_;
    std::function<void(const QUrl&)> openURL_;
    std::function<std::optional<QUrl>(const QString&)> webURL_;

    bool showAll_ = false;
    bool showOlder_ = false;
    bool selecting_ = false;
    QSet<QString> picked_;
    QString bulkNotice_;
    QList<std::pair<QString, int>> bulkFailures_;
    QString filterSeen_;

    Mode mode_ = Mode::list;
    QVBoxLayout* layout_;
    QWidget* modeWidget_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    PulseNativeDetail* detail_ = nullptr;
    QString detailID_;
    PulseFeedView* feed_ = nullptr;
    QString shown_;
    bool refreshPending_ = false;
    CancellationToken pollToken_;
};

} // namespace pemmo
