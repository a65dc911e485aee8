#include "companionviews/NotificationsInbox.h"
#include "ui/InkText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <chrono>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionSectionParts.h"
#include "companionviews/NotificationRow.h"
#include "companionviews/ThreadReplyPanel.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "insights/CoachingNotice.h"
#include "insights/views/CoachingNoticeRow.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "ui/EmptyStateCard.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/UnbuiltRowsStop.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr std::chrono::seconds kSnoozeNoticeLife{8};
// Entries are at least 48 high with 8 between them: this many fill a viewport of a given height.
constexpr int kLeastEntryPitch = 56;
// Built beyond the viewport's bottom so a first scroll finds rows, and the viewport height assumed
// while the tab is not in a laid-out scroll area yet.
constexpr int kScreenMargin = 400;
constexpr int kAssumedViewport = 720;
// Entries built at once when Tab moves past the last built one.
constexpr int kTabSlice = 8;

void clearInboxSlot(QWidget* slot) {
    inktext::detachLayout(slot->layout()); // out of the tree at once: finds see only what shows
}

QWidget* inboxSlot(QWidget* parent, int spacing = 0) {
    auto* slot = new QWidget(parent);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return slot;
}

double inboxSeconds(const QDateTime& moment) {
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

// The card of a snoozed notification: white in light, a dark tint of the primary in dark.
class SnoozedCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        QColor fill(255, 255, 255);
        if (environment.isDark()) {
            const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
            fill = Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12));
        }
        painter.fillPath(shape, fill);
    }
};

} // namespace

NotificationsInbox::Title NotificationsInbox::title(bool inboxLoaded, bool showingSnoozed, qint64 unreadCount, bool hasRows) {
    if (!inboxLoaded) return {TitleStyle::loading, L10n::string(QStringLiteral("Loading…"))};
    if (showingSnoozed) return {TitleStyle::snoozed, L10n::string(QStringLiteral("Snoozed on this Mac"))};
    if (unreadCount >= 2)
        return {TitleStyle::unread,
                L10n::format(L10n::string(QStringLiteral("%lld unread")), {QLocale(L10n::language()).toString(unreadCount)})};
    if (unreadCount == 1) return {TitleStyle::unread, L10n::string(QStringLiteral("1 unread"))};
    if (hasRows) return {TitleStyle::caughtUp, L10n::string(QStringLiteral("You’re all caught up"))};
    return {};
}

NotificationsInbox::Placeholder NotificationsInbox::placeholder(bool inboxLoaded, bool errorShown, bool hasRows,
                                                                bool showingSnoozed) {
    if (hasRows) return Placeholder::none;
    if (!inboxLoaded) return Placeholder::skeleton;
    if (errorShown) return Placeholder::none;
    return showingSnoozed ? Placeholder::noSnoozed : Placeholder::caughtUp;
}

QString NotificationsInbox::markAllLabel(qint64 count) {
    return L10n::format(L10n::string(QStringLiteral("Mark %lld read")), {QLocale(L10n::language()).toString(count)});
}

NotificationsInbox::NotificationsInbox(WorkspaceCompanion& service, Clock& clock, std::function<void(const QUrl&)> openURL,
                                       QWidget* parent)
    : QWidget(parent), service_(service), clock_(clock), openURL_(std::move(openURL)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    titleIcon_ = new SymbolIcon(QStringLiteral("checkmark.circle"), 12, FontWeight::Regular, this);
    titleIcon_->setFixedSize(14, 14);
    header->addWidget(titleIcon_);
    titleText_ = new SectionText(QString(), 12, FontWeight::Medium, Color::labelPrimary(), this);
    titleText_->setObjectName(QStringLiteral("inboxTitle"));
    header->addWidget(titleText_);
    header->addStretch(1);
    header->addSpacing(4);
    markAll_ = new PemmoButton(
        [this] { spawn(&service_, service_.markAllRead(), "mark all read"); },
        new SectionText(QString(), 12, FontWeight::Medium, Color::themeAccent()), this);
    markAll_->setObjectName(QStringLiteral("markAllRead"));
    markAll_->setToolTip(L10n::string(QStringLiteral("Marks the loaded notifications as read. Snoozed notifications are unchanged.")));
    header->addWidget(markAll_);
    refresh_ = new IconButton(QStringLiteral("arrow.clockwise"), mutedInk(this), std::nullopt, 28,
                              L10n::string(QStringLiteral("Refresh")), [this] { load(); }, this);
    refresh_->setObjectName(QStringLiteral("inboxRefresh"));
    header->addWidget(refresh_);
    layout->addLayout(header);

    topReply_ = inboxSlot(this);
    layout->addWidget(topReply_);
    statusSlot_ = inboxSlot(this);
    layout->addWidget(statusSlot_);
    placeholderSlot_ = inboxSlot(this);
    layout->addWidget(placeholderSlot_);
    list_ = inboxSlot(this, 8);
    listLayout_ = static_cast<QVBoxLayout*>(list_->layout());
    layout->addWidget(list_);
    moreRows_ = new UnbuiltRowsStop([this](bool forward) { tabPastBuilt(forward); }, list_);
    moreRows_->setObjectName(QStringLiteral("inboxMoreRows"));
    moreRows_->setFixedHeight(0);
    static_cast<UnbuiltRowsStop*>(moreRows_)->setOnArrival([this] { tabFrom_ = builtCount_; });
    moreRows_->hide();

    toggle_ = new PemmoButton([this] { toggleSnoozed(); }, new SectionText(QString(), 12, FontWeight::Medium, Color::themeAccent()),
                              this);
    toggle_->setObjectName(QStringLiteral("snoozedToggle"));
    toggle_->setMinimumHeight(28);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);

    loadMoreRow_ = new QWidget(this);
    auto* moreLayout = new QHBoxLayout(loadMoreRow_);
    moreLayout->setContentsMargins(0, 0, 0, 0);
    loadMore_ = new PemmoButton(
        [this] {
            QPointer<WorkspaceCompanion> service(&service_);
            WorkspaceCompanion::Work work = [service]() -> QCoro::Task<void> {
                if (!service) throw Cancelled();
                co_await service->loadNotifications(true);
            };
            spawn(&service_, service_.perform(QStringLiteral("inbox"), std::move(work)), "inbox page");
        },
        L10n::string(QStringLiteral("Load more")), loadMoreRow_);
    loadMore_->setObjectName(QStringLiteral("loadMore"));
    loadMore_->setButtonStyle(PemmoSoftButtonStyle{true, std::nullopt, false, std::nullopt});
    moreLayout->addStretch(1);
    moreLayout->addWidget(loadMore_);
    moreLayout->addStretch(1);
    layout->addWidget(loadMoreRow_);

    reply_ = new ThreadReplyPanel(service_, openURL_, this);
    reply_->hide();

    connect(&service_, &WorkspaceCompanion::changed, this, &NotificationsInbox::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        // Colours are read when entries are built: build them again (the reply panel stays).
        reply_->hide();
        reply_->setParent(this);
        entries_.clear();
        listLayout_->removeWidget(moreRows_);
        moreRows_->setParent(nullptr);
        clearInboxSlot(list_);
        moreRows_->setParent(list_);
        order_.clear();
        builtCount_ = 0;
        refresh();
    });
    refresh();
}

NotificationsInbox::~NotificationsInbox() = default;

void NotificationsInbox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    findScrollArea();
    extendToViewport();
}

void NotificationsInbox::findScrollArea() {
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    if (area == area_) return;
    if (area_) {
        area_->viewport()->removeEventFilter(this);
        disconnect(area_->verticalScrollBar(), nullptr, this, nullptr);
    }
    area_ = area;
    if (!area) return;
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (wantedCount() > builtCount_) extendToViewport();
    });
}

bool NotificationsInbox::eventFilter(QObject* watched, QEvent* event) {
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize && wantedCount() > builtCount_)
        extendToViewport();
    return QWidget::eventFilter(watched, event);
}

void NotificationsInbox::load() {
    QPointer<WorkspaceCompanion> service(&service_);
    WorkspaceCompanion::Work work = [service]() -> QCoro::Task<void> {
        if (!service) throw Cancelled();
        co_await service->loadNotifications(false);
    };
    spawn(&service_, service_.perform(QStringLiteral("inbox"), std::move(work)), "inbox load");
}

void NotificationsInbox::snooze(const QString& id, std::optional<QDateTime> until) {
    // The companion closes the reply of a notification it snoozes.
    service_.snoozeNotification(id, until);
    const QDateTime now = clock_.now();
    const QString text = until ? snoozedUntilLabel(*until, now) : L10n::string(QStringLiteral("Snoozed for 1 hour"));
    const quint64 token = ++snoozeToken_;
    snoozeNotice_ = SnoozeNotice{id, text};
    announce(text, false);
    QPointer<NotificationsInbox> self(this);
    fireAfter(this, clock_, std::chrono::duration_cast<std::chrono::milliseconds>(kSnoozeNoticeLife), CancellationToken(),
              [self, token] {
                  if (!self || self->snoozeToken_ != token) return;
                  self->snoozeNotice_.reset();
                  self->refresh();
              },
              "snooze notice");
    refresh();
}

void NotificationsInbox::toggleSnoozed() {
    snoozeNotice_.reset();
    showingSnoozed_ = !showingSnoozed_;
    refresh();
}

QWidget* NotificationsInbox::placeholderWidget() const {
    QLayoutItem* item = placeholderSlot_->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

void NotificationsInbox::forListed(const std::function<bool(const CompanionRow&)>& visit) const {
    if (showingSnoozed_) {
        for (const CompanionRow& row : snoozedRows_)
            if (!visit(row)) return;
        return;
    }
    const QMap<QString, double>& snoozed = service_.snoozed();
    const double seconds = snoozed.isEmpty() ? 0 : inboxSeconds(clock_.now());
    for (const CompanionRow& row : service_.notifications()) {
        if (!snoozed.isEmpty() && !(snoozeNotice_ && snoozeNotice_->id == row.id)) {
            const auto it = snoozed.constFind(row.id);
            if (it != snoozed.constEnd() && *it > seconds) continue;
        }
        if (!visit(row)) return;
    }
}

QStringList NotificationsInbox::listedIDs() const {
    QStringList ids;
    forListed([&](const CompanionRow& row) {
        ids.append(row.id);
        return true;
    });
    return ids;
}

int NotificationsInbox::listedCount() const {
    if (showingSnoozed_) return int(snoozedRows_.size());
    int count = service_.unsnoozedCount();
    // The row named by the notice is listed though its snooze runs.
    if (snoozeNotice_) {
        const auto it = service_.snoozed().constFind(snoozeNotice_->id);
        if (it != service_.snoozed().constEnd() && *it > inboxSeconds(clock_.now())) {
            for (const CompanionRow& row : service_.notifications())
                if (row.id == snoozeNotice_->id) return count + 1;
        }
    }
    return count;
}

QWidget* NotificationsInbox::entry(const QString& id) {
    int index = int(order_.indexOf(id));
    if (index < 0) {
        int i = 0;
        forListed([&](const CompanionRow& row) {
            if (row.id == id) index = i;
            ++i;
            return index < 0;
        });
    }
    if (index < 0) return nullptr;
    if (index >= builtCount_) {
        buildThrough(index);
        restack();
    }
    const auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? nullptr : it->widget.data();
}

int NotificationsInbox::wantedCount() const {
    // Entries are at least kLeastEntryPitch apart, so this many reach the viewport's bottom and
    // the margin below it, counted from the tab's top (the list starts a little lower).
    int reach = kAssumedViewport;
    if (area_) {
        const int height = area_->viewport()->height();
        // An area not laid out yet reports a token height: assume a usual one.
        if (height >= kLeastEntryPitch * 3) reach = std::max(height, mapFrom(area_->viewport(), QPoint(0, height)).y());
    }
    return (reach + kScreenMargin) / kLeastEntryPitch + 1;
}

void NotificationsInbox::buildThrough(int index) {
    if (index < builtCount_) return;
    const QDateTime now = clock_.now();
    int i = 0;
    forListed([&](const CompanionRow& row) {
        if (i >= builtCount_) {
            QWidget* widget = buildEntry(row, now);
            entries_.insert(row.id, Entry{widget, fingerprint(row)});
            order_.append(row.id);
            listLayout_->insertWidget(listLayout_->indexOf(moreRows_) < 0 ? listLayout_->count() : listLayout_->indexOf(moreRows_),
                                      widget);
            widget->show();
            builtCount_ = i + 1;
        }
        ++i;
        return i <= index;
    });
    moreRows_->setVisible(builtCount_ < listedCount());
}

void NotificationsInbox::extendToViewport() {
    const int wanted = wantedCount();
    if (wanted <= builtCount_ || builtCount_ >= listedCount()) return;
    buildThrough(wanted - 1);
    restack();
}

void NotificationsInbox::restack() {
    // The list's children in the order shown: a screen reader walks them in this order (an entry
    // built later, a row that arrived on top, would otherwise come last). Tab follows what is seen
    // (the kit's focus order), and the stop after the last built entry builds the next ones.
    for (int i = 0; i < builtCount_; ++i)
        if (QWidget* widget = entries_.value(order_[i]).widget) widget->raise();
    moreRows_->raise();
}

void NotificationsInbox::tabPastBuilt(bool forward) {
    // From the entry after the last one built when Tab arrived (bringing the stop into view may
    // have built more since).
    const int before = std::min(tabFrom_, builtCount_);
    buildThrough(forward ? std::max(builtCount_ - 1, before + kTabSlice - 1) : listedCount() - 1);
    restack();
    // Laid out now, so the scroll area brings the focused control into view where it is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* target = nullptr;
    if (builtCount_ > before) {
        const QList<QWidget*> stops =
            UnbuiltRowsStop::stopsIn(entries_.value(order_[forward ? before : builtCount_ - 1]).widget);
        if (!stops.isEmpty()) target = forward ? stops.first() : stops.last();
    }
    if (!target) {
        // Nothing more to build: on to the control beyond this stop.
        target = static_cast<UnbuiltRowsStop*>(moreRows_)->beyond(forward);
        moreRows_->hide();
        if (!target) return;
    }
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (area_ && area_->widget() && area_->widget()->isAncestorOf(target)) area_->ensureWidgetVisible(target, 8, 8);
}

QString NotificationsInbox::fingerprint(const CompanionRow& row) const {
    QString key = showingSnoozed_ ? QStringLiteral("s") : QStringLiteral("n");
    if (snoozeNotice_ && snoozeNotice_->id == row.id) return key + QStringLiteral("notice\x1f") + snoozeNotice_->text;
    key += QString::fromUtf8(writeJSON(row.data));
    if (showingSnoozed_) return key + QString::number(service_.snoozed().value(row.id), 'f', 0);
    const QString readKey = QStringLiteral("read-") + row.id;
    key += u'\x1f' + service_.errors().value(readKey);
    if (const std::optional<CoachingNotice> notice = CoachingNotice::fromNotification(row.data))
        key += notice->isAnswered(service_.feedbackRequestStatus()) ? u'A' : u'a';
    return key;
}

void NotificationsInbox::markRead(const CompanionRow& row) {
    QPointer<WorkspaceCompanion> service(&service_);
    WorkspaceCompanion::Work work = [service, row]() -> QCoro::Task<void> {
        if (!service) throw Cancelled();
        co_await service->markRead(row);
    };
    spawn(&service_, service_.perform(QStringLiteral("read-") + row.id, std::move(work)), "mark read");
}

QWidget* NotificationsInbox::buildRow(const CompanionRow& row, const QDateTime& now, QWidget* parent) {
    const bool unread = !isReadNotification(row);
    const std::optional<QDateTime> created = parseISODate(row.data["created_at"].stringValue());
    const std::optional<QUrl> url = service_.notificationURL(row);
    const bool chat = service_.chatTarget(row).has_value();
    const QString id = row.id;
    auto open = [this, row, url] {
        markRead(row);
        if (url && openURL_) openURL_(*url);
    };
    auto copyLink = [url] {
        if (url) copyPlainText(url->toString(QUrl::FullyEncoded));
    };
    auto browse = [url] {
        if (url) openInBrowser(*url);
    };
    auto snoozeHour = [this, id] { snooze(id, std::nullopt); };
    Clock* clock = &clock_;
    auto nowFn = [clock] { return clock->now(); };
    if (const std::optional<CoachingNotice> notice = CoachingNotice::fromNotification(row.data)) {
        CoachingNoticeRow::Actions actions{open, [this, row] { markRead(row); }, snoozeHour, copyLink, browse};
        auto* coaching = new CoachingNoticeRow(*notice, unread, created, notice->isAnswered(service_.feedbackRequestStatus()),
                                               std::move(actions), parent);
        coaching->setNow(nowFn);
        return coaching;
    }
    NotificationRow::Actions actions;
    actions.open = open;
    if (chat) actions.reply = [this, row] { spawn(&service_, service_.loadReplies(row), "reply load"); };
    if (unread) actions.markRead = [this, row] { markRead(row); };
    actions.snooze = snoozeHour;
    actions.snoozeUntilTomorrow = [this, id] {
        snooze(id, DayService::tomorrowMorning(clock_.now(), QTimeZone::systemTimeZone()));
    };
    actions.copyLink = copyLink;
    actions.openInBrowser = browse;
    Q_UNUSED(now);
    return new NotificationRow(row.data["title"].stringValue().value_or(QString()),
                               row.data["description"].stringValue().value_or(QString()), unread, created,
                               std::move(actions), nowFn, parent);
}

QWidget* NotificationsInbox::buildSnoozedCard(const CompanionRow& row, const QDateTime& now) {
    auto* card = new SnoozedCard(list_);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);
    auto* title = new SectionText(row.data["title"].stringValue().value_or(QString()), 13, FontWeight::Medium,
                                  Color::labelPrimary(), card);
    title->setWordWrap(true);
    column->addWidget(title);
    const auto it = service_.snoozed().constFind(row.id);
    if (it != service_.snoozed().constEnd()) {
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(qint64(*it * 1000.0), QTimeZone::utc());
        column->addWidget(new SectionText(
            L10n::format(L10n::string(QStringLiteral("Returns %@")), {formatRelativeTime(back, now)}), 12,
            FontWeight::Regular, Color::labelSecondary(), card));
    }
    const QString id = row.id;
    auto* restore = new PemmoButton([this, id] { service_.unsnoozeNotification(id); },
                                    L10n::string(QStringLiteral("Restore notification")), card);
    restore->setObjectName(QStringLiteral("restoreNotification"));
    restore->setButtonStyle(PemmoSoftButtonStyle{true, std::nullopt, false, std::nullopt});
    column->addWidget(restore, 0, Qt::AlignLeft);
    return card;
}

QWidget* NotificationsInbox::buildEntry(const CompanionRow& row, const QDateTime& now) {
    if (showingSnoozed_) return buildSnoozedCard(row, now);
    if (snoozeNotice_ && snoozeNotice_->id == row.id) {
        const QString id = row.id;
        return makeCompanionNotice(
            snoozeNotice_->text, QStringLiteral("clock"),
            [this, id] {
                service_.unsnoozeNotification(id);
                snoozeNotice_.reset();
                announce(L10n::string(QStringLiteral("Snooze undone")), false);
                refresh();
            },
            [this] {
                snoozeNotice_.reset();
                refresh();
            },
            list_);
    }
    QWidget* box = inboxSlot(list_, 8);
    box->layout()->addWidget(buildRow(row, now, box));
    const QString readKey = QStringLiteral("read-") + row.id;
    if (service_.errors().contains(readKey))
        box->layout()->addWidget(makeCompanionStatus(service_, {readKey}, box));
    return box;
}

void NotificationsInbox::placeReply() {
    const std::optional<CompanionRow>& answered = service_.replyNotification();
    QWidget* host = nullptr;
    if (answered) {
        if (!showingSnoozed_ && !(snoozeNotice_ && snoozeNotice_->id == answered->id)) host = entry(answered->id);
        if (!host) host = topReply_;
    }
    if (!host) {
        reply_->hide();
        reply_->setParent(this);
        topReply_->hide();
        return;
    }
    if (reply_->parentWidget() != host) {
        reply_->setParent(host);
        host->layout()->addWidget(reply_);
    }
    reply_->show();
    topReply_->setVisible(host == topReply_);
}

void NotificationsInbox::refresh() {
    findScrollArea();
    // The snoozed list is short and sorted by return: taken whole. The inbox is walked from the
    // top only as far as entries are built.
    if (showingSnoozed_) snoozedRows_ = service_.snoozedNotifications();
    else snoozedRows_.clear();
    bool hasRows = false;
    forListed([&](const CompanionRow&) {
        hasRows = true;
        return false;
    });
    const bool errorShown = service_.errors().contains(QStringLiteral("inbox")) || service_.errors().contains(QStringLiteral("read-all"));

    // Header.
    const Title t = title(service_.inboxLoaded(), showingSnoozed_, service_.unreadCount(), hasRows);
    titleText_->setText(t.text);
    titleText_->setVisible(t.style != TitleStyle::none);
    static_cast<SectionText*>(titleText_)
        ->setColor(t.style == TitleStyle::loading || t.style == TitleStyle::caughtUp ? Color::labelSecondary() : Color::labelPrimary());
    titleIcon_->setVisible(t.style == TitleStyle::caughtUp);
    const int unread = showingSnoozed_ ? 0 : service_.unreadUnsnoozedCount();
    markAll_->setVisible(unread > 0);
    static_cast<QLabel*>(markAll_->label())->setText(markAllLabel(qint64(unread)));
    markAll_->setEnabled(!service_.busy().contains(QStringLiteral("read-all")));

    // Status line.
    QString statusKey;
    if (errorShown) {
        for (const char* key : {"inbox", "read-all"}) {
            const QString k = QString::fromLatin1(key);
            statusKey += k + (service_.busy().contains(k) ? u'1' : u'0') + service_.errors().value(k) + u'\n';
        }
    }
    if (statusKey != statusKey_) {
        statusKey_ = statusKey;
        clearInboxSlot(statusSlot_);
        if (errorShown)
            statusSlot_->layout()->addWidget(makeCompanionStatus(service_, {QStringLiteral("inbox"), QStringLiteral("read-all")}, statusSlot_));
    }
    statusSlot_->setVisible(errorShown);

    // Placeholder.
    const Placeholder wanted = placeholder(service_.inboxLoaded(), errorShown, hasRows, showingSnoozed_);
    if (!placeholderBuilt_ || wanted != shownPlaceholder_) {
        placeholderBuilt_ = true;
        shownPlaceholder_ = wanted;
        clearInboxSlot(placeholderSlot_);
        QWidget* shown = nullptr;
        switch (wanted) {
        case Placeholder::none: break;
        case Placeholder::skeleton:
            shown = new SkeletonRows(4, L10n::string(QStringLiteral("Loading notifications…")), placeholderSlot_);
            break;
        case Placeholder::noSnoozed:
            shown = new EmptyStateCard(QStringLiteral("clock"), L10n::string(QStringLiteral("No snoozed notifications")),
                                       L10n::string(QStringLiteral("Snoozed notifications return at the time you chose.")),
                                       std::nullopt, {}, placeholderSlot_);
            break;
        case Placeholder::caughtUp:
            shown = new EmptyStateCard(QStringLiteral("checkmark.seal"), L10n::string(QStringLiteral("You’re all caught up")),
                                       L10n::string(QStringLiteral("New notifications show up here as they happen.")),
                                       std::nullopt, {}, placeholderSlot_);
            break;
        }
        if (shown) placeholderSlot_->layout()->addWidget(shown);
    }
    placeholderSlot_->setVisible(wanted != Placeholder::none);

    // Entries, kept by id and rebuilt only when what they show changed. The built ones are the top
    // of the list, as far as the scroll area reaches, and at least through the entry that holds the
    // focus or the reply panel; those built before stay unless there are many more of them than
    // the view reaches (they were scrolled to, and back).
    const int reach = wantedCount();
    // Built entries that must stay built wherever they now are: the one with the focus, and the
    // reply panel's host.
    QSet<QString> holders;
    if (QWidget* focused = QApplication::focusWidget(); focused && list_->isAncestorOf(focused)) {
        for (auto e = entries_.cbegin(); e != entries_.cend(); ++e)
            if (e->widget && e->widget->isAncestorOf(focused)) holders.insert(e.key());
    }
    if (service_.replyNotification() && entries_.contains(service_.replyNotification()->id))
        holders.insert(service_.replyNotification()->id);
    QHash<QString, Entry> kept;
    QStringList order;
    bool reordered = false;
    const QDateTime now = clock_.now();
    int i = 0;
    forListed([&](const CompanionRow& row) {
        // Past the reach: on only while entries built before are still ahead (up to twice the
        // reach), or one that must stay.
        if (i >= reach && (entries_.isEmpty() || i >= 2 * reach) && holders.isEmpty()) return false;
        holders.remove(row.id);
        auto it = entries_.find(row.id);
        const bool built = it != entries_.end() && it->widget;
        const QString key = fingerprint(row);
        order.append(row.id);
        if (built && it->fingerprint == key) {
            kept.insert(row.id, *it);
            entries_.erase(it);
            if (builtCount_ <= i || order_.value(i) != row.id) reordered = true;
        } else {
            if (it != entries_.end()) {
                if (it->widget) {
                    if (reply_->parentWidget() == it->widget) reply_->setParent(this);
                    it->widget->hide();
                    it->widget->setParent(nullptr);
                    it->widget->deleteLater();
                }
                entries_.erase(it);
            }
            kept.insert(row.id, Entry{buildEntry(row, now), key});
            reordered = true;
        }
        ++i;
        return true;
    });
    for (const Entry& gone : std::as_const(entries_)) {
        if (!gone.widget) continue;
        if (reply_->parentWidget() == gone.widget) reply_->setParent(this);
        gone.widget->hide();
        gone.widget->setParent(nullptr);
        gone.widget->deleteLater();
        reordered = true;
    }
    entries_ = std::move(kept);
    if (reordered || order != order_) {
        while (QLayoutItem* item = listLayout_->takeAt(0)) delete item;
        for (const QString& id : std::as_const(order)) {
            QWidget* widget = entries_.value(id).widget;
            listLayout_->addWidget(widget);
            widget->show();
        }
        listLayout_->addWidget(moreRows_);
        order_ = order;
        builtCount_ = int(order_.size());
        restack();
    }
    moreRows_->setVisible(builtCount_ < listedCount());
    list_->setVisible(hasRows);

    // Toggle and paging.
    const int snoozedCount = service_.snoozedCount();
    toggle_->setVisible(snoozedCount >= 1 || showingSnoozed_);
    static_cast<QLabel*>(toggle_->label())
        ->setText(showingSnoozed_ ? L10n::string(QStringLiteral("Back to notifications"))
                                  : L10n::format(L10n::string(QStringLiteral("Snoozed on this Mac · %lld")),
                                                 {QLocale(L10n::language()).toString(snoozedCount)}));
    loadMoreRow_->setVisible(service_.notificationsHaveMore());
    loadMore_->setEnabled(!service_.busy().contains(QStringLiteral("inbox")));

    // The reply panel under its row, or at the top when that row is not listed.
    placeReply();
    const std::optional<QString> replyID =
        service_.replyNotification() ? std::optional<QString>(service_.replyNotification()->id) : std::nullopt;
    const QString threadKey = QString::fromUtf8(writeJSON(service_.replyThread()));
    const bool scroll = (replyID && replyID != replyID_) || (replyID && threadKey != replyThreadKey_);
    replyID_ = replyID;
    replyThreadKey_ = threadKey;
    if (scroll) QTimer::singleShot(0, this, [this] { scrollToReply(); });
}

void NotificationsInbox::scrollToReply() {
    if (!reply_->isVisible()) return;
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    if (!area) return;
    QScrollBar* bar = area->verticalScrollBar();
    const int from = bar->value();
    area->ensureWidgetVisible(reply_, 0, 0);
    const int to = bar->value();
    if (from == to || ViewEnvironment::of(this).reduceMotion()) return;
    bar->setValue(from);
    auto* animation = new QVariantAnimation(area);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(Animation::quick().durationMs);
    animation->setEasingCurve(Animation::quick().easing);
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace pemmo
