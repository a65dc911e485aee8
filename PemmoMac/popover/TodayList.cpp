#include "popover/TodayList.h"

#include "popover/PopoverOrdering.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "popover/OnboardingKit.h"
#include "ui/PlainToolTip.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "records/MeetingLink.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "ui/EmptyStateCard.h"
#include "ui/PemmoButton.h"
#include "ui/Skeleton.h"

namespace pemmo {

// ---- CalendarErrorCard

CalendarErrorCard::CalendarErrorCard(QString detail, std::optional<QDateTime> stale, bool retrying,
                                     std::function<void()> onRetry, QDateTime now, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("calendarErrorCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The service's own wording is only a tooltip; the card speaks for itself.
    setPlainToolTip(this, detail);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new onboarding::InkSymbol(QStringLiteral("wifi.exclamationmark"), 18, FontWeight::Regular,
                                           inktext::Ink::warning, this);
    icon->setContentsMargins(0, 1, 0, 0);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    QLabel* title = inktext::label(L10n::string(QStringLiteral("Couldn’t load your calendar")), 13, FontWeight::Medium,
                                   inktext::Ink::primary, inktext::Face::reading, this);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* line = inktext::label(message(stale, now), 12, FontWeight::Regular, inktext::Ink::secondary,
                                  inktext::Face::reading, this);
    line->setObjectName(QStringLiteral("calendarErrorMessage"));
    line->setWordWrap(true);
    column->addWidget(line);
    row->addLayout(column, 1);
    retry_ = onboarding::softButton(L10n::string(QStringLiteral("Retry")), std::move(onRetry), this);
    retry_->setObjectName(QStringLiteral("calendarErrorRetry"));
    retry_->setEnabled(!retrying);
    row->addWidget(retry_, 0, Qt::AlignTop);
    inktext::restyle(this);
}

QString CalendarErrorCard::message(const std::optional<QDateTime>& stale, const QDateTime& now) {
    if (!stale) return L10n::string(QStringLiteral("Check your connection, then try again."));
    return onboarding::filled("Showing the agenda from %@.", {formatRelativeTime(*stale, now)});
}

void CalendarErrorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    QColor fill = Color::warning().resolve(this);
    fill.setAlphaF(fill.alphaF() * 0.10f);
    painter.fillPath(shape, fill);
}

// ---- TodayList: what it shows

TodayList::Input TodayList::derive(const CalendarService& calendar, const RecordingCoordinator& recorder,
                                   QSet<QString> wrapped, bool canSendNotetaker, const QDateTime& now) {
    using Kind = RecordingCoordinator::Phase::Kind;
    Input input;
    input.today = calendar.today();
    input.lastError = calendar.lastError();
    input.isLoading = calendar.isLoading();
    input.lastRefreshed = calendar.lastRefreshed();
    const Kind phase = recorder.phase().kind();
    if (phase == Kind::live && recorder.event()) input.liveEventId = recorder.event()->eventId;
    input.recorderFree = phase == Kind::idle || phase == Kind::done || phase == Kind::failed;
    input.wrapped = std::move(wrapped);
    input.canSendNotetaker = canSendNotetaker;
    input.now = now;
    return input;
}

QList<CalendarEvent> TodayList::upcoming(const QList<CalendarEvent>& today, const QDateTime& now) {
    QList<CalendarEvent> left;
    for (const CalendarEvent& event : today) {
        if (event.endTime >= now) left << event;
    }
    sortByStart(left);
    return left;
}

QString TodayList::countText(qint64 count) {
    if (count == 1) return L10n::string(QStringLiteral("1 meeting"));
    return onboarding::filled("%lld meetings", {onboarding::number(count)});
}

bool TodayList::hideCount(const Input& input) {
    return input.today.isEmpty() && (input.isLoading || input.lastError);
}

TodayList::StateBlock TodayList::stateBlock(const Input& input) {
    if (input.lastError) return StateBlock::error;
    if (!input.today.isEmpty()) return StateBlock::none;
    if (input.isLoading) return StateBlock::loading;
    return StateBlock::empty;
}

bool TodayList::showsNoMore(const Input& input) {
    return !input.today.isEmpty() && upcoming(input.today, input.now).isEmpty();
}

QList<MeetingRow::Input> TodayList::rows(const Input& input) {
    QList<MeetingRow::Input> rows;
    for (const CalendarEvent& event : upcoming(input.today, input.now).mid(0, 3)) {
        MeetingRow::Input row;
        row.event = event;
        row.isRecording = input.liveEventId == event.eventId;
        row.isRecorded = input.wrapped.contains(event.eventId);
        row.canSendNotetaker = input.canSendNotetaker && MeetingLink::forEvent(event).has_value();
        row.canStart = input.recorderFree;
        rows << row;
    }
    return rows;
}

// ---- TodayList: the view

TodayList::TodayList(Input input, Actions actions, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("todayList"));
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { inktext::restyle(this); });
    rebuild();
}

TodayList* TodayList::bound(CalendarService& calendar, RecordingCoordinator& recorder,
                            std::function<QSet<QString>()> wrapped, std::function<bool()> canSendNotetaker,
                            std::function<QDateTime()> now, Actions actions, QWidget* parent) {
    const auto derived = [&calendar, &recorder, wrapped, canSendNotetaker, now] {
        return derive(calendar, recorder, wrapped ? wrapped() : QSet<QString>{}, canSendNotetaker && canSendNotetaker(),
                      now ? now() : QDateTime::currentDateTimeUtc());
    };
    if (!actions.onRetry) actions.onRetry = [&calendar] { calendar.refresh(); };
    auto* list = new TodayList(derived(), std::move(actions), parent);
    list->follow_ = std::make_unique<DeferredRefresh>(list, [list, derived] {
        list->follow_->begin();
        list->setInput(derived());
    });
    const auto refresh = [list, derived] {
        if (!list->follow_->deferWhileHidden()) {
            list->follow_->begin();
            list->setInput(derived());
        }
    };
    connect(&calendar, &CalendarService::changed, list, refresh);
    connect(&recorder, &RecordingCoordinator::changed, list, refresh);
    return list;
}

void TodayList::setInput(Input input) {
    input_ = std::move(input);
    if (picture() != shown_) {
        rebuild();
        return;
    }
    // Same picture: the rows only learn the time.
    for (MeetingRow* row : rowWidgets()) row->setNow(input_.now);
}

void TodayList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (follow_) follow_->shown();
}

QList<MeetingRow*> TodayList::rowWidgets() const {
    return findChildren<MeetingRow*>(Qt::FindDirectChildrenOnly);
}

TodayList::Picture TodayList::picture() const {
    Picture picture;
    if (!hideCount(input_)) picture.count = countText(input_.today.size());
    picture.block = stateBlock(input_);
    if (picture.block == StateBlock::error) {
        picture.errorDetail = input_.lastError.value_or(QString());
        picture.errorMessage =
            CalendarErrorCard::message(input_.today.isEmpty() ? std::nullopt : input_.lastRefreshed, input_.now);
        picture.retrying = input_.isLoading;
    }
    picture.noMore = showsNoMore(input_);
    picture.rows = rows(input_);
    for (const MeetingRow::Input& row : picture.rows) {
        picture.looks << MeetingRow::look(row.event, row.isRecording, row.isRecorded, row.canSendNotetaker, row.canStart,
                                          false, input_.now);
    }
    if (actions_.onAll) picture.allLink = onboarding::filled("All meetings · %lld", {onboarding::number(input_.today.size())});
    return picture;
}

void TodayList::rebuild() {
    onboarding::clearSection(layout_);
    shown_ = picture();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(inktext::label(L10n::string(QStringLiteral("Today")), 14, FontWeight::Semibold, inktext::Ink::primary,
                                     inktext::Face::reading, this));
    header->addStretch(1);
    if (shown_.count) {
        QLabel* count = inktext::label(*shown_.count, 11, FontWeight::Regular, inktext::Ink::secondary,
                                       inktext::Face::reading, this);
        count->setObjectName(QStringLiteral("todayCount"));
        header->addWidget(count);
    }
    layout_->addLayout(header);

    switch (shown_.block) {
    case StateBlock::error:
        layout_->addWidget(new CalendarErrorCard(shown_.errorDetail,
                                                 input_.today.isEmpty() ? std::nullopt : input_.lastRefreshed,
                                                 shown_.retrying, actions_.onRetry, input_.now, this));
        break;
    case StateBlock::loading: {
        auto* skeleton = new SkeletonRows(3, L10n::string(QStringLiteral("Loading today’s meetings…")), this);
        skeleton->setObjectName(QStringLiteral("todayLoading"));
        layout_->addWidget(skeleton);
        break;
    }
    case StateBlock::empty: {
        auto* empty = new EmptyStateCard(QStringLiteral("sun.max"), L10n::string(QStringLiteral("Nothing on the calendar")),
                                         L10n::string(QStringLiteral("Use Listen to record an ad-hoc call.")));
        empty->setParent(this);
        empty->setObjectName(QStringLiteral("todayEmpty"));
        layout_->addWidget(empty);
        break;
    }
    case StateBlock::none: break;
    }

    if (shown_.noMore) {
        QLabel* noMore = inktext::label(L10n::string(QStringLiteral("No more meetings today")), 12, FontWeight::Regular,
                                        inktext::Ink::secondary, inktext::Face::reading, this);
        noMore->setObjectName(QStringLiteral("todayNoMore"));
        layout_->addWidget(noMore);
    }

    for (const MeetingRow::Input& row : shown_.rows) {
        const CalendarEvent event = row.event;
        MeetingRow::Actions rowActions;
        rowActions.onListen = [this, event] { if (actions_.onListen) actions_.onListen(event); };
        rowActions.onSendNotetaker = [this, event] { if (actions_.onSendNotetaker) actions_.onSendNotetaker(event); };
        rowActions.onReview = [this, id = event.eventId] { if (actions_.onReview) actions_.onReview(id); };
        rowActions.onOpen = [this, event] { if (actions_.onOpen) actions_.onOpen(event); };
        layout_->addWidget(new MeetingRow(row, std::move(rowActions), input_.now, this));
    }

    if (shown_.allLink) {
        PemmoButton* all = onboarding::textLink(*shown_.allLink, 12, FontWeight::Medium, inktext::Ink::accent,
                                                actions_.onAll, this);
        all->setObjectName(QStringLiteral("todayAll"));
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(0, 5, 0, 0);
        holder->addWidget(all);
        holder->addStretch(1);
        layout_->addLayout(holder);
    }
    inktext::restyle(this);
}

} // namespace pemmo
