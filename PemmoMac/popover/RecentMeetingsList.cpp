#include "popover/RecentMeetingsList.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarView.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "ui/InkText.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PlainToolTip.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

RecentMeetingsList::RecentMeetingsList(RecordingCoordinator& recorder, MenuBarActions& actions, QWidget* parent)
    : QWidget(parent), recorder_(recorder), actions_(actions) {
    setObjectName(QStringLiteral("recentMeetings"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(inktext::label(L10n::tr("Recent meetings"), 14, FontWeight::Semibold, inktext::Ink::primary,
                                    inktext::Face::reading, this));
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(10);
    stack->addLayout(rowsLayout_);
    inktext::restyle(this);

    connect(&recorder_, &RecordingCoordinator::changed, this, &RecentMeetingsList::refresh);
    connect(&recorder_.reviewHistory(), &RecentMeetingHistory::changed, this, &RecentMeetingsList::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { inktext::restyle(this); });
    refresh();
}

QWidget* RecentMeetingsList::row(const QString& summaryId) const {
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget* widget = rowsLayout_->itemAt(i)->widget(); widget && widget->objectName() == summaryId) return widget;
    return nullptr;
}

bool RecentMeetingsList::canRetry(const RecordingSummary& summary) const {
    return recorder_.pendingRecordings().contains(summary.id);
}

void RecentMeetingsList::review(const RecordingSummary& summary) {
    // The row is a finished meeting: it opens on its review, not on the meeting's page.
    call(actions_.openMeeting, summary.eventId, true);
}

QMenu* RecentMeetingsList::contextMenu(const RecordingSummary& summary, QWidget* parent) {
    auto* menu = new QMenu(parent);
    connect(menu->addAction(literalText(L10n::string(QStringLiteral("Review (verb)")))), &QAction::triggered, this, [this, summary] { review(summary); });
    if (canRetry(summary)) {
        QAction* retry = menu->addAction(literalText(L10n::string(QStringLiteral("Retry save"))));
        retry->setEnabled(!recorder_.retryingSaves().contains(summary.id));
        connect(retry, &QAction::triggered, this, [this, summary] { recorder_.retrySave(summary); });
    }
    return menu;
}

void RecentMeetingsList::refresh() {
    const QList<RecordingSummary> rows = MenuBarView::recentMeetingRows(recorder_.reviewHistory().reviews());
    QStringList key;
    for (const RecordingSummary& summary : rows)
        key << summary.id << summary.eventId << summary.title << QString::number(summary.isSaved())
            << QString::number(canRetry(summary)) << QString::number(recorder_.retryingSaves().contains(summary.id));
    const QString joined = key.join(u'\n');
    if (key_ != joined) {
        key_ = joined;
        rows_ = rows;
        rebuildRows();
    }
    // Shown only after its rows exist, so that its first layout already holds them.
    setVisible(!rows_.isEmpty());
}

void RecentMeetingsList::rebuildRows() {
    inktext::clearLayout(rowsLayout_);
    for (const RecordingSummary& summary : rows_) {
        auto* rowWidget = new QWidget(this);
        rowWidget->setObjectName(summary.id);
        auto* column = new QVBoxLayout(rowWidget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QLabel* title = inktext::label(summary.title, 13, FontWeight::Medium, inktext::Ink::primary, inktext::Face::reading, rowWidget);
        title->setObjectName(QStringLiteral("recentTitle"));
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(title);

        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        if (summary.isSaved()) {
            QLabel* state = inktext::label(L10n::tr("Ready to review"), 11, FontWeight::Regular, inktext::Ink::secondary,
                                           inktext::Face::reading, rowWidget);
            state->setObjectName(QStringLiteral("saveState"));
            line->addWidget(state);
        } else {
            auto* icon = new SymbolIcon(QStringLiteral("exclamationmark.triangle.fill"), 12, FontWeight::Regular, rowWidget);
            icon->setForeground(inktext::Ink::warning);
            line->addWidget(icon);
            QLabel* state = inktext::label(L10n::tr("Save needs attention"), 12, FontWeight::Regular, inktext::Ink::warning,
                                           inktext::Face::reading, rowWidget);
            state->setObjectName(QStringLiteral("saveState"));
            // Why, as the coordinator stored it (an unreadable local copy says what is wrong with it).
            if (summary.saveError) {
                setPlainToolTip(icon, *summary.saveError);
                setPlainToolTip(state, *summary.saveError);
                KitAccessibility::setDescription(state, *summary.saveError);
            }
            line->addWidget(state);
        }
        line->addStretch(1);
        if (canRetry(summary)) {
            const bool retrying = recorder_.retryingSaves().contains(summary.id);
            auto* retry = new PemmoButton([this, summary] { recorder_.retrySave(summary); },
                                          L10n::tr(retrying ? "Retrying…" : "Retry save"), rowWidget);
            retry->setObjectName(QStringLiteral("retrySave"));
            retry->setButtonStyle(inktext::compactSoftStyle());
            retry->setEnabled(!retrying);
            line->addWidget(retry);
        }
        auto* reviewButton = new PemmoButton([this, summary] { review(summary); }, L10n::string(QStringLiteral("Review (verb)")), rowWidget);
        reviewButton->setObjectName(QStringLiteral("review"));
        reviewButton->setButtonStyle(inktext::compactSoftStyle());
        line->addWidget(reviewButton);
        column->addLayout(line);

        rowWidget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(rowWidget, &QWidget::customContextMenuRequested, this, [this, summary, rowWidget](const QPoint& at) {
            QMenu* menu = contextMenu(summary, rowWidget);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(rowWidget->mapToGlobal(at));
        });
        rowsLayout_->addWidget(rowWidget);
    }
    inktext::restyle(this);
}

} // namespace pemmo
