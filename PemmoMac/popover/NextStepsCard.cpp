#include "popover/NextStepsCard.h"

#include "popover/PopoverOrdering.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "tasks/model/DayDate.h"
#include "ui/CompanionCard.h"
#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kNextStepsRadius = 16;

QWidget* nextStepRowLabel(const PemmoTask& task, const QString& due) {
    auto* label = new QWidget;
    label->setMinimumHeight(32);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new SymbolIcon(QStringLiteral("checklist"), 13, FontWeight::Regular, label);
    icon->setForeground(inktext::Ink::secondary);
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* title = inktext::label(task.title, 13, FontWeight::Regular, inktext::Ink::primary, inktext::Face::reading, label);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("nextStepTitle"));
    row->addWidget(title, 1, Qt::AlignTop);
    QLabel* dueText = inktext::label(due, 11, FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, label);
    dueText->setObjectName(QStringLiteral("nextStepDue"));
    row->addWidget(dueText, 0, Qt::AlignTop);
    inktext::restyle(label);
    // At most two whole lines of title, the second ending in an ellipsis.
    inktext::keepToLines(title, task.title, 2);
    return label;
}

} // namespace

bool NextStepsCard::isNextStep(const PemmoTask& task, const QString& userID, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<QString> assignee = task.string(QStringLiteral("assignee"));
    const bool mine = assignee == userID ||
                      ((!assignee || assignee->isEmpty()) && task.string(QStringLiteral("created_by")) == userID);
    if (!mine || task.isDone()) return false;
    return task.isDueToday(now, zone) || task.isOverdue(now, zone);
}

std::vector<PemmoTask> NextStepsCard::select(const std::vector<PemmoTask>& tasks, const std::optional<QString>& userID,
                                             const QDateTime& now, const QTimeZone& zone) {
    std::vector<PemmoTask> selected;
    if (!userID) return selected;
    for (const PemmoTask& task : tasks)
        if (isNextStep(task, *userID, now, zone)) selected.push_back(task);
    return selected;
}

std::vector<PemmoTask> NextStepsCard::ordered(std::vector<PemmoTask> tasks, const QTimeZone& zone) {
    sortByDueDate(tasks, zone);
    return tasks;
}

std::vector<PemmoTask> NextStepsCard::shown(const std::vector<PemmoTask>& tasks, const std::optional<QString>& userID,
                                            const QDateTime& now, const QTimeZone& zone) {
    std::vector<PemmoTask> list = ordered(select(tasks, userID, now, zone), zone);
    if (list.size() > size_t(kLimit)) list.resize(kLimit);
    return list;
}

QString NextStepsCard::dueLabel(const PemmoTask& task, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<QDateTime> due = task.dueDate(zone);
    return due ? relativeDayLabel(*due, now, zone) : QString();
}

QString NextStepsCard::decisionsTitle(int count) {
    return L10n::format(L10n::string(QStringLiteral("Review %lld decisions from Oru")), {QLocale(L10n::language()).toString(count)});
}

NextStepsCard::NextStepsCard(TaskService& tasks, PulseService& pulse, WorkspaceCompanion& workspace, Clock& clock,
                             std::function<void(const QString& taskID)> openTask, QWidget* parent)
    : QWidget(parent), tasks_(tasks), pulse_(pulse), workspace_(workspace), clock_(clock), openTask_(std::move(openTask)) {
    setObjectName(QStringLiteral("nextStepsCard"));
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(inktext::label(L10n::tr("Your next steps"), 14, FontWeight::Semibold, inktext::Ink::primary,
                                     inktext::Face::reading, this));
    header->addStretch(1);
    allTasks_ = new PemmoButton([this] {
        workspace_.setTab(QStringLiteral("Tasks"));
        workspace_.setPane(std::nullopt);
    }, inktext::label(L10n::tr("All tasks"), 12, FontWeight::Medium, inktext::Ink::accent, inktext::Face::reading), this);
    allTasks_->setObjectName(QStringLiteral("allTasks"));
    header->addWidget(allTasks_);
    stack->addLayout(header);

    body_ = new QVBoxLayout;
    body_->setSpacing(10);
    stack->addLayout(body_);

    connect(&tasks_, &TaskService::changed, this, &NextStepsCard::refreshIfShown);
    connect(&pulse_, &PulseService::changed, this, &NextStepsCard::refreshIfShown);
    connect(&workspace_, &WorkspaceCompanion::changed, this, &NextStepsCard::refreshIfShown);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        inktext::restyle(this);
        update();
    });
    inktext::restyle(this);
    refresh();
}

void NextStepsCard::refreshIfShown() {
    if (!deferred_.deferWhileHidden()) refresh();
}

void NextStepsCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    deferred_.shown(); // after the refresh, which owes nothing any more
}

void NextStepsCard::refresh() {
    deferred_.begin();
    const QDateTime now = clock_.now();
    const std::vector<PemmoTask> list = shown(tasks_.tasks(), tasks_.userID(), now);
    const int decisions = workspace_.student() ? 0 : pulse_.decisionsWaiting();

    QStringList key{QString::number(decisions)};
    QStringList dues;
    for (const PemmoTask& task : list) {
        dues << dueLabel(task, now);
        key << task.id << task.title << dues.last();
    }
    const QString joined = key.join(u'\n');
    if (key_ == joined) return;
    key_ = joined;

    inktext::clearLayout(body_);
    rows_.clear();
    empty_ = nullptr;
    decisions_ = nullptr;
    if (list.empty()) {
        empty_ = inktext::label(L10n::tr("No tasks due today or overdue."), 12, FontWeight::Regular, inktext::Ink::secondary,
                                inktext::Face::reading, this);
        empty_->setObjectName(QStringLiteral("nextStepsEmpty"));
        body_->addWidget(empty_);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const QString id = list[i].id;
        auto* row = new PemmoButton([this, id] { if (openTask_) openTask_(id); }, nextStepRowLabel(list[i], dues[int(i)]), this);
        row->setObjectName(id);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        body_->addWidget(row);
        rows_.append(row);
    }
    if (decisions >= 1) {
        decisions_ = new PemmoButton([this] { openDecisions(); }, decisionsTitle(decisions), this);
        decisions_->setObjectName(QStringLiteral("reviewDecisions"));
        decisions_->setButtonStyle(inktext::compactSoftStyle());
        body_->addWidget(decisions_, 0, Qt::AlignLeft);
    }
    inktext::restyle(this);
}

void NextStepsCard::openDecisions() {
    pulse_.closeWork();
    pulse_.setShowsUpdates(false);
    pulse_.setNativeFilter(QStringLiteral("needs_you"));
    workspace_.setTab(QStringLiteral("Oru"));
    workspace_.setPane(std::nullopt);
}

void NextStepsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kNextStepsRadius, kNextStepsRadius);
    painter.fillPath(plate, companionCardFill(ViewEnvironment::of(this)));
}

} // namespace pemmo
