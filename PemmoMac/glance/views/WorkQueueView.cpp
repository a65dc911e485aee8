#include "glance/views/WorkQueueView.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "glance/GlanceService.h"
#include "glance/views/GlanceCard.h"
#include "platform/Async.h"
#include "ui/EmptyStateCard.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

namespace pemmo {

namespace {

QCoro::Task<void> queueIgnoreResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

PemmoButton* queueButton(const QString& name, const QString& title, std::function<void()> action, QWidget* parent) {
    auto* button = new PemmoButton(std::move(action), title, parent);
    PemmoSoftButtonStyle style;
    style.compact = true;
    button->setButtonStyle(style);
    button->setObjectName(name);
    return button;
}

GlanceText* queueSection(const QString& title, QWidget* parent) {
    auto* label = new GlanceText(title.toUpper(), 10, FontWeight::Semibold, GlanceText::Role::Secondary, parent);
    label->setContentsMargins(4, 6, 4, 0);
    return label;
}

} // namespace

WorkQueueView::WorkQueueView(GlanceService& glance, OpenPath openPath, Call onCall, QWidget* parent)
    : QWidget(parent), glance_(&glance), openPath_(std::move(openPath)), onCall_(std::move(onCall)) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    connect(&glance, &GlanceService::changed, this, &WorkQueueView::scheduleRebuild);
    rebuild();
}

void WorkQueueView::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_) rebuild();
    });
}

QList<QWidget*> WorkQueueView::rows() const {
    QList<QWidget*> out;
    if (!body_) return out;
    for (QWidget* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property("queueRow").toBool()) out.append(child);
    }
    return out;
}

void WorkQueueView::rebuild() {
    rebuildPending_ = false;
    if (body_) {
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
        error_ = nullptr;
    }
    if (!glance_) return;
    const GlanceService& glance = *glance_;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    if (glance.error()) {
        error_ = new GlanceText(*glance.error(), 12, FontWeight::Medium, GlanceText::Role::Warning, body_);
        error_->setWordWrap(true);
        error_->setContentsMargins(4, 0, 4, 0);
        column->addWidget(error_);
    }
    const bool loaded = glance.signalsLoaded() || glance.stepsLoaded();
    if (!loaded) {
        content_ = Content::Loading;
        column->addWidget(new SkeletonRows(3, L10n::string(QStringLiteral("Loading your work queue")), body_));
    } else if (glance.signals().isEmpty() && glance.steps().isEmpty()) {
        content_ = Content::Empty;
        column->addWidget(new EmptyStateCard(QStringLiteral("checkmark.circle"), L10n::string(QStringLiteral("Nothing waiting on you")),
                                             L10n::string(QStringLiteral("Replies, signals and due steps show up here.")), std::nullopt, {}, body_));
    } else {
        content_ = Content::Rows;
        if (!glance.signals().isEmpty()) {
            column->addWidget(queueSection(L10n::string(QStringLiteral("Signals")), body_));
            for (const WorkSignal& signal : glance.signals()) column->addWidget(signalRow(signal, glance.busy().contains(signal.id)));
        }
        if (!glance.steps().isEmpty()) {
            column->addWidget(queueSection(L10n::string(QStringLiteral("Steps")), body_));
            for (const WorkStep& step : glance.steps()) column->addWidget(stepRow(step, glance.busy().contains(step.id)));
        }
    }
    stack_->addWidget(body_);
    body_->show();
}

QWidget* WorkQueueView::signalRow(const WorkSignal& signal, bool busy) {
    auto* row = new GlanceCard({}, body_);
    row->setObjectName(signal.id);
    row->setProperty("queueRow", true);
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(14, 10, 12, 13);
    columns->setSpacing(10);
    auto* icon = new SymbolIcon(signal.symbol(), 15, FontWeight::Medium, row);
    if (signal.isHot()) icon->setForeground(Color::warning());
    columns->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new GlanceText(signal.label(), 11, FontWeight::Semibold, signal.isHot() ? GlanceText::Role::Warning : GlanceText::Role::Accent, row));
    auto* headline = new GlanceText(signal.headline(), 13, FontWeight::Medium, GlanceText::Role::Primary, row);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setWordWrap(true);
    texts->addWidget(headline);
    if (auto suggestion = signal.suggestedAction()) {
        auto* line = new GlanceText(*suggestion, 12, FontWeight::Regular, GlanceText::Role::Secondary, row);
        line->setWordWrap(true);
        texts->addWidget(line);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    QPointer<GlanceService> glance = glance_;
    buttons->addWidget(queueButton(QStringLiteral("done"), L10n::string(QStringLiteral("Done")), [glance, signal] {
        if (glance) spawn(glance, glance->resolveSignal(signal, false), "work signal done");
    }, row));
    if (signal.isReply()) {
        buttons->addWidget(queueButton(QStringLiteral("snooze"), L10n::string(QStringLiteral("Snooze")), [glance, signal] {
            if (glance) spawn(glance, glance->resolveSignal(signal, true), "work signal snooze");
        }, row));
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
    columns->addLayout(texts, 1);

    const QString path = signal.webPath();
    auto* open = new IconButton(QStringLiteral("arrow.up.right"), Color::labelSecondary(), std::nullopt, 26,
                                L10n::string(QStringLiteral("Open")), [this, path] { if (openPath_) openPath_(path); }, row);
    open->setObjectName(QStringLiteral("open"));
    columns->addWidget(open, 0, Qt::AlignTop);
    row->setEnabled(!busy);
    return row;
}

QWidget* WorkQueueView::stepRow(const WorkStep& step, bool busy) {
    auto* row = new GlanceCard({}, body_);
    row->setObjectName(step.id);
    row->setProperty("queueRow", true);
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(14, 10, 12, 13);
    columns->setSpacing(10);
    columns->addWidget(new SymbolIcon(step.channelSymbol(), 15, FontWeight::Medium, row), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new GlanceText(step.channelLabel(), 11, FontWeight::Semibold,
                                    step.isActionable() ? GlanceText::Role::Accent : GlanceText::Role::Secondary, row));
    QString who = step.contactName();
    if (auto account = step.accountName()) who += QStringLiteral(" · ") + *account;
    auto* contact = new GlanceText(who, 13, FontWeight::Medium, GlanceText::Role::Primary, row);
    contact->setObjectName(QStringLiteral("contact"));
    texts->addWidget(contact);
    if (!step.subject().isEmpty()) {
        auto* subject = new GlanceText(step.subject(), 12, FontWeight::Regular, GlanceText::Role::Secondary, row);
        subject->setWordWrap(true);
        texts->addWidget(subject);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    QPointer<GlanceService> glance = glance_;
    buttons->addWidget(queueButton(QStringLiteral("complete"), L10n::string(QStringLiteral("Complete")), [glance, step] {
        if (glance) spawn(glance, queueIgnoreResult(glance->completeStep(step)), "cadence step complete");
    }, row));
    if (auto phone = step.phone()) {
        const std::optional<QString> name = step.json["contact"]["name"].stringValue();
        buttons->addWidget(queueButton(QStringLiteral("call"), L10n::string(QStringLiteral("Call (verb)")), [this, number = *phone, name] {
            if (onCall_) onCall_(number, name);
        }, row));
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
    columns->addLayout(texts, 1);
    row->setEnabled(!busy);
    return row;
}

} // namespace pemmo
