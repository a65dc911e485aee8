#include "pulse/views/PulseNativeWorkspace.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseFeedView.h"
#include "pulse/views/PulseNativeDetail.h"
#include "pulse/views/PulseViewKit.h"
#include "pulse/views/PulseWhisper.h"
#include "tasks/model/DayDate.h"
#include "ui/AccentButton.h"
#include "ui/EmptyStateCard.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/OruOrbView.h"
#include "ui/PemmoConfirm.h"
#include "ui/PemmoSegmented.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace pulseview;
using namespace std::chrono_literals;

namespace {

const QStringList& workFilters() {
    static const QStringList filters{QStringLiteral("needs_you"), QStringLiteral("problems"), QStringLiteral("activity"),
                                     QStringLiteral("handled")};
    return filters;
}

bool isDecision(const PulseWork& item) {
    const QString bucket = item.attentionBucket();
    return bucket == QLatin1String("decision") || bucket == QLatin1String("commitment");
}

bool allowsBulk(const PulseWork& item) {
    const QStringList actions = item.actions();
    return actions.contains(QStringLiteral("retry")) || actions.contains(QStringLiteral("dismiss"));
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------

QList<PulseWork> PulseNativeWorkspace::filteredItems(const QList<PulseWork>& items, const QString& filter,
                                                     const QDateTime& now) {
    QList<PulseWork> kept;
    for (const PulseWork& item : items) {
        const QString bucket = item.attentionBucket();
        bool keep = false;
        if (filter == QLatin1String("needs_you")) keep = isDecision(item);
        else if (filter == QLatin1String("problems")) keep = bucket == QLatin1String("health");
        else if (filter == QLatin1String("activity"))
            keep = bucket == QLatin1String("working") || bucket == QLatin1String("waiting") || bucket == QLatin1String("update");
        else keep = item.state == QLatin1String("handled");
        if (keep) kept.append(item);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [&now](const PulseWork& a, const PulseWork& b) { return PulseWork::queueOrder(a, b, now); });
    return kept;
}

QList<PulseWork> PulseNativeWorkspace::currentItems(const QList<PulseWork>& filtered, const QString& filter,
                                                    bool showOlder, const QDateTime& now) {
    if (filter != QLatin1String("needs_you") || showOlder) return filtered;
    QList<PulseWork> current;
    for (const PulseWork& item : filtered)
        if (!item.isStale(now)) current.append(item);
    return current;
}

QList<PulseWork> PulseNativeWorkspace::shownItems(const QList<PulseWork>& current, bool showAll, bool selecting) {
    if (showAll || selecting || current.size() <= recommendedCount) return current;
    return current.mid(0, recommendedCount);
}

QList<PulseNativeWorkspace::WorkGroup> PulseNativeWorkspace::groups(const QList<PulseWork>& shown) {
    QList<WorkGroup> groups;
    for (const PulseWork& item : shown) {
        const QString key = item.data["group_id"].stringValue().value_or(item.id);
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const WorkGroup& g) { return g.id == key; });
        if (it != groups.end()) {
            it->items.append(item);
            continue;
        }
        groups.append(WorkGroup{key, item.data["group_label"].stringValue().value_or(item.entityLabel()), {item}});
    }
    return groups;
}

QString PulseNativeWorkspace::filterLabel(const QString& filter) {
    if (filter == QLatin1String("needs_you")) return l10n(QStringLiteral("Decisions"));
    if (filter == QLatin1String("problems")) return l10n(QStringLiteral("Issues"));
    if (filter == QLatin1String("activity")) return l10n(QStringLiteral("Activity"));
    return l10n(QStringLiteral("History"));
}

QString PulseNativeWorkspace::headerTitle(bool workLoaded, int decisions) {
    if (!workLoaded) return l10n(QStringLiteral("Oru’s work"));
    if (decisions == 1) return l10n(QStringLiteral("1 decision waiting"));
    if (decisions > 1) return trCount(QStringLiteral("%lld decisions waiting"), decisions);
    return l10n(QStringLiteral("No current decisions"));
}

QString PulseNativeWorkspace::subtitle(const PulseWork& item, const QDateTime& now) {
    const QString base = item.data["control_requested"].isString() ? l10n(QStringLiteral("Your change applies at the next step"))
                                                                   : PulseWork::statusText(item.status);
    const QString separator = QStringLiteral(" · ");
    if (const QString* due = item.data["due_at"].asString()) {
        if (const auto day = parseDayDate(*due))
            return base + separator + trText(QStringLiteral("Due %@"), {relativeDayLabel(*day, now)});
    }
    if (item.kind == QLatin1String("promise")) return base;
    if (const QString* started = item.data["started_at"].asString()) {
        if (const auto at = parseISODate(*started))
            return base + separator + trText(QStringLiteral("Started %@"), {formatRelativeTime(*at, now)});
    }
    return base;
}

PulseNativeWorkspace::BulkOutcome PulseNativeWorkspace::bulkResult(const QString& action, const JSONValue& reply) {
    BulkOutcome outcome;
    const JSONValue::Array empty;
    const JSONValue::Array& results = reply.isObject() && reply["results"].isArray() ? reply["results"].arrayValue() : empty;
    QList<const JSONValue*> failures;
    for (const JSONValue& entry : results)
        if (!(entry.isObject() && entry["ok"].boolValue().value_or(false))) failures.append(&entry);
    const qint64 completed = reply.isObject() ? reply["completed"].intValue().value_or(0) : 0;
    outcome.notice = trCount(action == QLatin1String("retry") ? QStringLiteral("Runs started: %lld")
                                                               : QStringLiteral("Dismissed: %lld"),
                             completed);
    for (const JSONValue* failure : failures) {
        const QString reason = (*failure)["error"].stringValue().value_or(l10n(QStringLiteral("Pemmo could not complete this one")));
        auto it = std::find_if(outcome.failures.begin(), outcome.failures.end(),
                               [&reason](const std::pair<QString, int>& f) { return f.first == reason; });
        if (it != outcome.failures.end()) ++it->second;
        else outcome.failures.append({reason, 1});
        if (const QString* id = (*failure)["work_id"].asString()) outcome.picked.insert(*id);
    }
    std::stable_sort(outcome.failures.begin(), outcome.failures.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return outcome;
}

// ---- The view ----------------------------------------------------------------------------------

PulseNativeWorkspace::PulseNativeWorkspace(PulseService& pulse, std::function<void(const QString&)> openWork,
                                           std::function<void(const QString&)> ask, std::function<void(const QUrl&)> openURL,
                                           std::function<std::optional<QUrl>(const QString&)> webURL, QWidget* parent)
    : QWidget(parent), pulse_(&pulse), openWork_(std::move(openWork)), ask_(std::move(ask)), openURL_(std::move(openURL)),
      webURL_(std::move(webURL)), filterSeen_(pulse.nativeFilter()) {
    setObjectName(QStringLiteral("pulseNativeWorkspace"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&pulse, &PulseService::changed, this, [this] {
        if (pulse_ && pulse_->nativeFilter() != filterSeen_) {
            filterSeen_ = pulse_->nativeFilter();
            showAll_ = showOlder_ = false;
            exitSelection();
        }
        scheduleRefresh();
    });
    refresh();
}

PulseNativeWorkspace::~PulseNativeWorkspace() {
    pollToken_.cancel();
}

void PulseNativeWorkspace::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    pollToken_.cancel();
    pollToken_ = CancellationToken();
    if (pulse_) spawn(this, poll(pollToken_), "pulse work poll");
}

void PulseNativeWorkspace::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pollToken_.cancel();
}

QCoro::Task<void> PulseNativeWorkspace::poll(CancellationToken token) {
    auto guard = guardOf(this);
    QPointer<PulseService> pulse = pulse_;
    co_await pulse->load(true);
    if (!guard || !pulse || token.isCancelled()) co_return;
    co_await pulse->loadWork();
    if (!guard || !pulse || token.isCancelled()) co_return;
    pulse->clearFresh();
    while (!token.isCancelled()) {
        try {
            co_await pulse->clock().sleep(15s, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || !pulse || token.isCancelled()) co_return;
        co_await pulse->loadWork();
        if (!guard || !pulse) co_return;
    }
}

QList<PulseWork> PulseNativeWorkspace::filtered() const {
    if (!pulse_) return {};
    return filteredItems(pulse_->workItems(), pulse_->nativeFilter(), pulse_->clock().now());
}

QList<PulseWork> PulseNativeWorkspace::selectableItems() const {
    QList<PulseWork> items;
    for (const PulseWork& item : filtered())
        if (allowsBulk(item)) items.append(item);
    return items;
}

QList<PulseWork> PulseNativeWorkspace::pickedItems() const {
    QList<PulseWork> items;
    for (const PulseWork& item : filtered())
        if (picked_.contains(item.id)) items.append(item);
    return items;
}

bool PulseNativeWorkspace::allows(const QString& action) const {
    const QList<PulseWork> items = pickedItems();
    // The service takes at most this many at once; the bar says so instead of sending in vain.
    if (items.isEmpty() || items.size() > PulseService::maxBulkItems) return false;
    return std::all_of(items.cbegin(), items.cend(), [&action](const PulseWork& item) { return item.actions().contains(action); });
}

void PulseNativeWorkspace::setSelecting(bool selecting) {
    if (selecting) {
        selecting_ = true;
        scheduleRefresh();
    } else {
        exitSelection();
    }
}

void PulseNativeWorkspace::togglePick(const QString& id) {
    if (picked_.contains(id)) picked_.remove(id);
    else picked_.insert(id);
    scheduleRefresh();
}

void PulseNativeWorkspace::selectAll() {
    picked_.clear();
    for (const PulseWork& item : selectableItems()) picked_.insert(item.id);
    scheduleRefresh();
}

void PulseNativeWorkspace::exitSelection() {
    selecting_ = false;
    picked_.clear();
    bulkNotice_.clear();
    bulkFailures_.clear();
    if (PemmoConfirmOverlay* overlay = findChild<PemmoConfirmOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        overlay->setRequest(std::nullopt);
    scheduleRefresh();
}

void PulseNativeWorkspace::toggleShowAll() {
    showAll_ = !showAll_;
    scheduleRefresh();
}

void PulseNativeWorkspace::toggleShowOlder() {
    showOlder_ = !showOlder_;
    showAll_ = true;
    scheduleRefresh();
}

void PulseNativeWorkspace::routeConfirm(const PemmoConfirm& request) {
    confirmOverlay(this)->setRequest(request);
}

void PulseNativeWorkspace::askBulk(const QString& action) {
    const qsizetype n = pickedItems().size();
    const bool retry = action == QLatin1String("retry");
    QPointer<PulseNativeWorkspace> self(this);
    PemmoConfirm request(
        trCount(retry ? QStringLiteral("Run %lld again?") : QStringLiteral("Dismiss %lld?"), n),
        retry ? l10n(QStringLiteral("Each one reviews its own meeting or record. Meeting follow-through runs share the daily "
                                  "promise-review budget."))
              : l10n(QStringLiteral("They leave your queue and stay under Handled.")),
        retry ? l10n(QStringLiteral("Run again")) : l10n(QStringLiteral("Dismiss")), l10n(QStringLiteral("Cancel")),
        retry ? QStringLiteral("arrow.clockwise") : QStringLiteral("tray.and.arrow.down"), false, std::nullopt, {},
        [self, action] {
            if (self) self->runBulk(action);
        });
    routeConfirm(request);
}

void PulseNativeWorkspace::runBulk(const QString& action) {
    if (!pulse_) return;
    // The items picked when the user confirms.
    const QList<PulseWork> items = pickedItems();
    QPointer<PulseNativeWorkspace> self(this);
    QPointer<PulseService> pulse = pulse_;
    auto run = [](QPointer<PulseNativeWorkspace> self, QPointer<PulseService> pulse, QList<PulseWork> items,
                  QString action) -> QCoro::Task<void> {
        const std::optional<JSONValue> reply = co_await pulse->performBulk(items, action);
        if (!self || !reply) co_return;
        self->applyBulkResult(action, *reply);
    };
    spawn(this, run(self, pulse, items, action), "pulse bulk action");
}

void PulseNativeWorkspace::applyBulkResult(const QString& action, const JSONValue& reply) {
    BulkOutcome outcome = bulkResult(action, reply);
    bulkNotice_ = outcome.notice;
    bulkFailures_ = outcome.failures;
    picked_ = outcome.picked;
    scheduleRefresh();
}

std::function<void()> PulseNativeWorkspace::meetingAction(const PulseWork& item) const {
    if (item.data["entity_type"].stringValue() != QStringLiteral("meeting")) return {};
    const QString entity = item.data["entity_id"].stringValue().value_or(QString());
    if (entity.isEmpty() || !webURL_) return {};
    const std::optional<QUrl> url = webURL_(QStringLiteral("/calendar?event=") + pathSegment(entity));
    if (!url) return {};
    auto open = openURL_;
    return [open, u = *url] {
        if (open) open(u);
    };
}

void PulseNativeWorkspace::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void PulseNativeWorkspace::refresh() {
    if (!pulse_) return;
    Mode mode = Mode::updates;
    if (pulse_->selectedWork()) mode = Mode::detail;
    else if (!pulse_->showsUpdates() && pulse_->workAvailable()) mode = Mode::list;
    if (mode != mode_ || !modeWidget_ || (mode == Mode::detail && detailID_ != pulse_->selectedWork()->id)) showMode(mode);
    if (mode == Mode::detail && detail_) detail_->setItem(*pulse_->selectedWork());
    if (mode == Mode::list && listKey() != shown_) rebuildList();
}

void PulseNativeWorkspace::showMode(Mode mode) {
    mode_ = mode;
    if (modeWidget_) {
        modeWidget_->hide();
        modeWidget_->setParent(nullptr);
        modeWidget_->deleteLater();
    }
    modeWidget_ = nullptr;
    scroll_ = nullptr;
    listContent_ = nullptr;
    detail_ = nullptr;
    feed_ = nullptr;
    detailID_.clear();
    shown_.clear();
    QPointer<PulseNativeWorkspace> self(this);
    QPointer<PulseService> pulse = pulse_;
    if (mode == Mode::updates) {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QWidget* backLabel = symbolText(QStringLiteral("chevron.left"), l10n(QStringLiteral("Oru’s work")), 12,
                                        FontWeight::Medium, Ink::accent);
        PemmoButton* back = plainButton(backLabel, [pulse] {
            if (!pulse) return;
            pulse->setShowsUpdates(false);
            spawn(pulse, pulse->loadWork(), "pulse work load");
        }, QStringLiteral("feedBack"));
        back->setMinimumHeight(28);
        QWidget* bar = rowWidget({back}, 0, true);
        bar->layout()->setContentsMargins(14, 6, 14, 0);
        column->addWidget(bar);
        feed_ = new PulseFeedView(*pulse_, PulseLinks{openURL_, ask_, webURL_});
        column->addWidget(feed_, 1);
        modeWidget_ = holder;
    } else {
        scroll_ = new QScrollArea;
        // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        if (mode == Mode::detail) {
            const PulseWork item = *pulse_->selectedWork();
            detailID_ = item.id;
            auto* pad = new QWidget;
            auto* padLayout = new QVBoxLayout(pad);
            padLayout->setContentsMargins(18, 18, 18, 18);
            detail_ = new PulseNativeDetail(item, *pulse_, meetingAction(item), [self](const PemmoConfirm& request) {
                if (self) self->routeConfirm(request);
            });
            padLayout->addWidget(detail_);
            padLayout->addStretch(1);
            scroll_->setWidget(pad);
            pad->setAutoFillBackground(false);
        } else {
            listContent_ = new QWidget;
            auto* listLayout = new QVBoxLayout(listContent_);
            listLayout->setContentsMargins(14, 14, 14, 14);
            listLayout->setSpacing(14);
            scroll_->setWidget(listContent_);
            // The scroll area makes its content opaque; the list draws on its host's surface.
            listContent_->setAutoFillBackground(false);
        }
        modeWidget_ = scroll_;
    }
    modeWidget_->setAutoFillBackground(false);
    layout_->addWidget(modeWidget_);
    if (mode == Mode::list) rebuildList();
    // The overlay stays above whatever mode shows.
    if (PemmoConfirmOverlay* overlay = findChild<PemmoConfirmOverlay*>(QString(), Qt::FindDirectChildrenOnly)) overlay->raise();
}

QString PulseNativeWorkspace::listKey() const {
    if (!pulse_) return {};
    QStringList parts{pulse_->nativeFilter(), QString::number(pulse_->workLoaded()), QString::number(pulse_->workCanWrite()),
                      pulse_->workError().value_or(QStringLiteral("\x1e")), QString::number(pulse_->workUnavailable().size()),
                      QString::number(showAll_), QString::number(showOlder_), QString::number(selecting_),
                      QStringList(picked_.cbegin(), picked_.cend()).join(u','), bulkNotice_,
                      QString::number(pulse_->busy().contains(QStringLiteral("work-bulk"))),
                      QString::number(int(pulse_->state())), pulse_->clock().now().date().toString(Qt::ISODate)};
    for (const auto& failure : bulkFailures_) parts << failure.first + QString::number(failure.second);
    for (const PulseWork& item : pulse_->workItems()) parts << item.id + u':' + item.revision + u':' + item.state + u':' + item.status;
    return parts.join(u'\x1f');
}

QWidget* PulseNativeWorkspace::makeHeader() {
    int running = 0;
    int waiting = 0;
    for (const PulseWork& item : pulse_->workItems()) {
        running += item.state == QLatin1String("working") ? 1 : 0;
        waiting += item.state == QLatin1String("waiting") ? 1 : 0;
    }
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("workHeader"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new OruOrbView(running > 0 ? PulseState::thinking : pulse_->state(), 40, false));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* title = text(headerTitle(pulse_->workLoaded(), pulse_->decisionsWaiting()), 17, FontWeight::Semibold);
    title->setObjectName(QStringLiteral("workTitle"));
    // One line: narrower than its text, it ends with an ellipsis instead of widening the list.
    inktext::keepToLines(title, title->text(), 1);
    texts->addWidget(title);
    QLabel* counts = text(L10n::format(l10n(QStringLiteral("%lld running · %lld waiting · %lld issues")),
                                       {number(running), number(waiting), number(pulse_->issueCount())}),
                          11, FontWeight::Regular, Ink::secondary, true);
    counts->setObjectName(QStringLiteral("workCounts"));
    texts->addWidget(counts);
    layout->addLayout(texts, 1);
    layout->addSpacing(4);
    QPointer<PulseNativeWorkspace> self(this);
    if (pulse_->workCanWrite() && (selecting_ || !selectableItems().isEmpty())) {
        PemmoButton* select = softButton(selecting_ ? l10n(QStringLiteral("Done")) : l10n(QStringLiteral("Select")), [self] {
            if (self) self->setSelecting(!self->selecting_);
        }, std::nullopt, QStringLiteral("selectButton"));
        layout->addWidget(select);
    }
    const qreal opacity = ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76;
    QPointer<PulseService> pulse = pulse_;
    auto* reload = new IconButton(QStringLiteral("arrow.clockwise"), Color::ink().opacity(opacity), std::nullopt, 28,
                                  l10n(QStringLiteral("Refresh Oru’s work")), [pulse] {
                                      if (pulse) spawn(pulse, pulse->loadWork(), "pulse work load");
                                  });
    reload->setObjectName(QStringLiteral("workRefresh"));
    layout->addWidget(reload);
    return header;
}

QWidget* PulseNativeWorkspace::makeBulkBar() {
    auto* bar = new Plate(12, [](const QWidget*) { return primary(0.07); });
    bar->setObjectName(QStringLiteral("bulkBar"));
    auto* column = pulseview::column(bar, 9, 12);
    QPointer<PulseNativeWorkspace> self(this);
    const QList<PulseWork> picked = pickedItems();
    const bool busy = pulse_->busy().contains(QStringLiteral("work-bulk"));

    auto* head = row(12);
    QLabel* count = text(trCount(QStringLiteral("%lld selected"), picked.size()), 12, FontWeight::Semibold);
    count->setObjectName(QStringLiteral("bulkCount"));
    head->addWidget(count);
    head->addWidget(linkButton(trCount(QStringLiteral("Select all %lld"), selectableItems().size()), 12, FontWeight::Medium,
                               Ink::accent, [self] {
                                   if (self) self->selectAll();
                               }, QStringLiteral("bulkSelectAll")));
    if (!picked.isEmpty()) {
        head->addWidget(linkButton(l10n(QStringLiteral("Clear")), 12, FontWeight::Medium, Ink::accent, [self] {
            if (!self) return;
            self->picked_.clear();
            self->scheduleRefresh();
        }, QStringLiteral("bulkClear")));
    }
    head->addStretch(1);
    column->addLayout(head);

    if (!bulkNotice_.isEmpty()) {
        int failed = 0;
        for (const auto& failure : bulkFailures_) failed += failure.second;
        QString line = bulkNotice_;
        if (!bulkFailures_.isEmpty()) line += QStringLiteral(" · ") + trCount(QStringLiteral("Could not act on %lld"), failed);
        QLabel* notice = text(line, 12, FontWeight::Regular, Ink::accent, true);
        notice->setObjectName(QStringLiteral("bulkNotice"));
        column->addWidget(notice);
        for (const auto& failure : bulkFailures_) {
            QString reason = QStringLiteral("• ") + failure.first;
            if (failure.second >= 2) reason += QStringLiteral(" (") + QString::number(failure.second) + u')';
            QLabel* line = text(reason, 11, FontWeight::Regular, Ink::secondary, true);
            line->setObjectName(QStringLiteral("bulkFailure"));
            column->addWidget(line);
        }
    }
    if (picked.size() > PulseService::maxBulkItems) {
        QLabel* limit = text(l10n(QStringLiteral("Pick 50 or fewer to act on them together.")), 12, FontWeight::Regular,
                             Ink::warning, true);
        limit->setObjectName(QStringLiteral("bulkLimit"));
        column->addWidget(limit);
    }

    auto* actions = row(8);
    auto* retry = new AccentButton(l10n(QStringLiteral("Run again")), QStringLiteral("arrow.clockwise"), false, true, busy, false,
                                   [self] {
                                       if (self) self->askBulk(QStringLiteral("retry"));
                                   });
    retry->setObjectName(QStringLiteral("bulkRetry"));
    retry->setEnabled(!busy && allows(QStringLiteral("retry")));
    actions->addWidget(retry);
    PemmoButton* dismiss = softButton(l10n(QStringLiteral("Dismiss")), [self] {
        if (self) self->askBulk(QStringLiteral("dismiss"));
    }, 36, QStringLiteral("bulkDismiss"));
    dismiss->setEnabled(!busy && allows(QStringLiteral("dismiss")));
    actions->addWidget(dismiss);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addWidget(text(l10n(QStringLiteral("Actions apply only when every selected item allows them.")), 11,
                           FontWeight::Regular, Ink::secondary, true));
    return bar;
}

QWidget* PulseNativeWorkspace::makeRow(const PulseWork& item) {
    const QDateTime now = pulse_->clock().now();
    const bool isPicked = selecting_ && picked_.contains(item.id);
    const bool needsYou = item.state == QLatin1String("needs_you");
    auto* plate = new Plate(
        12,
        [isPicked, needsYou](const QWidget*) { return primary(isPicked ? 0.16 : needsYou ? 0.09 : 0.035); },
        [isPicked](const QWidget* w) { return isPicked ? primary(0.6) : ink(w, 0.07); });
    auto* layout = new QHBoxLayout(plate);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    QString symbol;
    if (selecting_) symbol = isPicked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    else if (item.kind == QLatin1String("promise")) symbol = QStringLiteral("checkmark.seal");
    else if (item.kind == QLatin1String("proposal")) symbol = QStringLiteral("text.badge.checkmark");
    else symbol = QStringLiteral("point.3.connected.trianglepath.dotted");
    auto* icon = new SymbolIcon(symbol, selecting_ ? 17 : 16, FontWeight::Regular);
    if (!selecting_ || isPicked) icon->setForeground(Color::themeAccent());
    else icon->setForeground(Ink::secondary);
    icon->setFixedWidth(25);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    if (!item.entityLabel().isEmpty()) texts->addWidget(text(item.entityLabel(), 11, FontWeight::Regular, Ink::secondary));
    QLabel* title = text(item.title, 13, FontWeight::Medium, Ink::primary, true);
    title->setObjectName(QStringLiteral("workRowTitle"));
    texts->addWidget(title);
    const QString sub = subtitle(item, now);
    QLabel* subLabel = text(sub, 11, FontWeight::Regular, Ink::secondary, true);
    subLabel->setObjectName(QStringLiteral("workRowSubtitle"));
    texts->addWidget(subLabel);
    if (isDecision(item)) {
        QLabel* reason = text(item.isStale(now) ? l10n(QStringLiteral("Earlier suggestion · review whether this still matters"))
                                                : item.recommendation(now),
                              11, FontWeight::Regular, Ink::secondary, true);
        reason->setObjectName(QStringLiteral("workRowReason"));
        texts->addWidget(reason);
    }
    layout->addLayout(texts, 1);
    if (!selecting_) {
        auto* chevron = new SymbolIcon(QStringLiteral("chevron.right"), 9, FontWeight::Semibold);
        chevron->setForeground(Ink::tertiary);
        layout->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    QPointer<PulseNativeWorkspace> self(this);
    const QString id = item.id;
    PemmoButton* button = plainButton(plate, [self, id] {
        if (!self) return;
        if (self->selecting_) self->togglePick(id);
        else if (self->openWork_) self->openWork_(id);
    }, QStringLiteral("workRow-") + item.id);
    if (selecting_) {
        KitAccessibility::setName(button, trText(isPicked ? QStringLiteral("Deselect %@") : QStringLiteral("Select %@"), {item.title}));
        if (!allowsBulk(item)) {
            button->setEnabled(false);
            auto* dim = new QGraphicsOpacityEffect(button);
            dim->setOpacity(0.45);
            button->setGraphicsEffect(dim);
        }
    } else {
        KitAccessibility::setName(button, item.title + QStringLiteral(", ") + sub);
    }
    return button;
}

void PulseNativeWorkspace::rebuildList() {
    if (!pulse_ || !listContent_) return;
    auto* layout = static_cast<QVBoxLayout*>(listContent_->layout());
    Rebuild rebuilding(layout, {});
    QPointer<PulseNativeWorkspace> self(this);
    QPointer<PulseService> pulse = pulse_;
    const QDateTime now = pulse_->clock().now();
    const QString filter = pulse_->nativeFilter();
    const QList<PulseWork> filteredList = filtered();
    const QList<PulseWork> current = currentItems(filteredList, filter, showOlder_, now);
    const QList<PulseWork> shown = shownItems(current, showAll_, selecting_);
    const bool decisions = filter == QLatin1String("needs_you");

    layout->addWidget(makeHeader());
    std::vector<QString> options(workFilters().cbegin(), workFilters().cend());
    auto* segmented = new PemmoSegmented<QString>(
        options,
        Binding<QString>{[pulse] { return pulse ? pulse->nativeFilter() : QString(); },
                         [pulse](const QString& value) {
                             if (pulse) pulse->setNativeFilter(value);
                         }},
        false, {}, [](const QString& option, bool) { return PemmoSegmentedBase::textLabel(filterLabel(option)); });
    segmented->setObjectName(QStringLiteral("workFilter"));
    KitAccessibility::setName(segmented, l10n(QStringLiteral("Work status")));
    layout->addWidget(segmented);
    if (selecting_) layout->addWidget(makeBulkBar());
    if (pulse_->workError()) {
        QLabel* error = text(*pulse_->workError(), 12, FontWeight::Regular, Ink::warning, true);
        error->setObjectName(QStringLiteral("workError"));
        layout->addWidget(error);
    }
    if (!pulse_->workUnavailable().isEmpty())
        layout->addWidget(text(l10n(QStringLiteral("Some work could not be loaded. This view may be incomplete.")), 11,
                               FontWeight::Regular, Ink::secondary, true));
    if (!pulse_->workLoaded()) {
        auto* skeleton = new SkeletonRows(3, l10n(QStringLiteral("Loading Oru’s work…")));
        skeleton->setObjectName(QStringLiteral("workLoading"));
        layout->addWidget(skeleton);
    } else if (current.isEmpty()) {
        auto* empty = new EmptyStateCard(
            QStringLiteral("checkmark.circle"),
            decisions ? l10n(QStringLiteral("Room to focus.")) : l10n(QStringLiteral("Nothing here yet.")),
            decisions ? l10n(QStringLiteral("No current decisions are waiting. Earlier suggestions and automation issues stay "
                                          "available separately."))
                      : l10n(QStringLiteral("Agent work, promises and decisions collect here as they happen.")));
        empty->setObjectName(QStringLiteral("workEmpty"));
        layout->addWidget(empty);
    }
    if (decisions && !current.isEmpty()) {
        QLabel* line = text(showAll_ ? l10n(QStringLiteral("All current decisions"))
                                     : L10n::format(l10n(QStringLiteral("Recommended next · %lld of %lld")),
                                                    {number(shown.size()), number(current.size())}),
                            12, FontWeight::Medium, Ink::secondary);
        line->setObjectName(QStringLiteral("recommendedLine"));
        layout->addWidget(line);
    }
    if (filter == QLatin1String("problems") && !filteredList.isEmpty())
        layout->addWidget(text(l10n(QStringLiteral("Automation issues are kept here so they do not crowd out your decisions. "
                                                 "Open an item to review what happened before retrying.")),
                               12, FontWeight::Regular, Ink::secondary, true));
    for (const WorkGroup& group : groups(shown)) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("workGroup-") + group.id);
        auto* blockLayout = column(block, 8);
        if (group.items.size() > 1 && !group.label.isEmpty()) {
            QLabel* label = text(L10n::format(l10n(QStringLiteral("%@ · %lld related items")), {group.label, number(group.items.size())}),
                                 12, FontWeight::Medium, Ink::secondary);
            label->setObjectName(QStringLiteral("groupLabel"));
            blockLayout->addWidget(label);
        }
        for (const PulseWork& item : group.items) blockLayout->addWidget(makeRow(item));
        layout->addWidget(block);
    }
    if (current.size() > recommendedCount && !selecting_) {
        PemmoButton* all = softButton(showAll_ ? l10n(QStringLiteral("Show recommended only"))
                                               : trCount(QStringLiteral("Show all %lld"), current.size()),
                                      [self] {
                                          if (self) self->toggleShowAll();
                                      }, std::nullopt, QStringLiteral("showAll"));
        layout->addWidget(all, 0, Qt::AlignLeft);
    }
    if (decisions) {
        qsizetype stale = 0;
        for (const PulseWork& item : filteredList) stale += item.isStale(now) ? 1 : 0;
        if (stale > 0) {
            layout->addWidget(linkButton(showOlder_ ? l10n(QStringLiteral("Hide earlier suggestions"))
                                                    : trCount(QStringLiteral("Earlier suggestions · %lld"), stale),
                                         12, FontWeight::Medium, Ink::accent, [self] {
                                             if (self) self->toggleShowOlder();
                                         }, QStringLiteral("earlierSuggestions")),
                              0, Qt::AlignLeft);
        }
    }
    layout->addWidget(new PulseWhisper(*pulse_, [pulse] {
        if (pulse) pulse->setShowsUpdates(true);
    }, true));
    auto* footer = row(14);
    footer->setContentsMargins(0, 6, 0, 0);
    footer->addWidget(linkButton(l10n(QStringLiteral("From Oru")), 12, FontWeight::Medium, Ink::accent, [pulse] {
        if (pulse) pulse->setShowsUpdates(true);
    }, QStringLiteral("fromOru")));
    footer->addStretch(1);
    auto link = [&](const QString& title, const QString& path, const QString& name) {
        if (!webURL_) return;
        if (const std::optional<QUrl> url = webURL_(path)) {
            auto open = openURL_;
            footer->addWidget(linkButton(title, 12, FontWeight::Medium, Ink::accent, [open, u = *url] {
                if (open) open(u);
            }, name));
        }
    };
    link(l10n(QStringLiteral("Routines & memory")), QStringLiteral("/oru-pulse?view=routines"), QStringLiteral("routinesLink"));
    link(l10n(QStringLiteral("Text Oru")), QStringLiteral("/oru-text"), QStringLiteral("textOruLink"));
    layout->addLayout(footer);
    layout->addStretch(1);
    pulseview::restyle(listContent_);
    rebuilding.restore();
    shown_ = listKey();
}

} // namespace pemmo
