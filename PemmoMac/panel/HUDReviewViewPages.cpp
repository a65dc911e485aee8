#include "panel/HUDReviewView.h"

#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>

#include "capture/VideoCaptureController.h"
#include "foundation/L10n.h"
#include "insights/CallAnalysis.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "insights/views/InteractionStatsCard.h"
#include "panel/PanelParts.h"
#include "panel/PanelStyle.h"
#include "panel/ReviewRules.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/AccentButton.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "panel/HUDReviewViewParts.h"

namespace pemmo {

QWidget* HUDReviewView::buildPage(const review::ReviewFacts& f, HUDViewModel::ReviewPage page) {
    using namespace review;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const HUDPrefs::Size size = prefs_.size();
    auto ts = [size](double base, int floor) { return PanelStyle::textSize(base, floor, size); };
    const QColor primary = PanelStyle::primaryText(env);
    const QColor muted = PanelStyle::secondaryText(env);
    const QColor faint = PanelStyle::tertiaryText(env);
    const QColor accent = PanelStyle::accent();
    const QColor themeAccent = PanelStyle::themeAccent(env);
    const DebriefPreview& debrief = *f.debrief();
    const QString eventId = f.summary()->eventId;

    auto* container = new QWidget;
    container->setAttribute(Qt::WA_TranslucentBackground);
    QVBoxLayout* column = rvColumn(container, 10);

    auto card = [this](QWidget* content, qreal radius = 10, qreal inset = 10) {
        return new GlassPlate(content, radius, inset, std::nullopt, prefs_);
    };
    auto paragraph = [&](const QString& text) {
        QLabel* label = rvLabel(this, text, ts(14, 12), FontWeight::Regular, primary);
        label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return card(label);
    };
    auto bullets = [&](const QString& title, const QString& symbol, const QStringList& items) {
        auto* body = new QWidget;
        QVBoxLayout* lines = rvColumn(body, 6);
        lines->addWidget(new HUDSectionLabel(title, symbol, accent));
        for (const QString& item : items) // by position: equal texts both show
            lines->addWidget(rvRow({rvBullet(accent), rvLabel(this, item, ts(14, 12), FontWeight::Regular, primary)}, 8, Qt::AlignTop));
        return card(body);
    };

    // Header: back to the overview, the page title.
    {
        QWidget* back = rvRow({rvSymbol(QStringLiteral("chevron.left"), ts(12, 11), FontWeight::Medium, themeAccent),
                               rvLabel(this, rvTr("Review"), ts(12, 11), FontWeight::Medium, themeAccent, false)},
                              4);
        back->setMinimumHeight(28);
        auto* button = new PemmoButton([this] { openPage(std::nullopt); }, back);
        button->setText(rvTr("Review"));
        column->addWidget(rvRow({button, nullptr, rvLabel(this, pageTitle(page), ts(12, 11), FontWeight::Medium, muted, false)}, 8));
    }

    switch (page) {
    case HUDViewModel::ReviewPage::notes:
        if (!debrief.summary.isEmpty()) {
            column->addWidget(new HUDSectionLabel(rvTr("Summary"), QStringLiteral("text.alignleft"), accent));
            column->addWidget(paragraph(debrief.summary));
        }
        if (!debrief.keyPoints.isEmpty())
            column->addWidget(bullets(rvTr("Key points"), QStringLiteral("list.bullet"), debrief.keyPoints));
        if (!debrief.decisions.isEmpty())
            column->addWidget(bullets(rvTr("Decisions"), QStringLiteral("checkmark.seal"), debrief.decisions));
        if (!debrief.questions.isEmpty())
            column->addWidget(bullets(rvTr("Open questions"), QStringLiteral("questionmark.circle"), debrief.questions));
        if (debrief.summary.isEmpty() && debrief.keyPoints.isEmpty() && debrief.decisions.isEmpty())
            column->addWidget(paragraph(rvTr("The notes are empty. Open Pemmo to regenerate them.")));
        break;
    case HUDViewModel::ReviewPage::nextSteps:
        if (!debrief.actionItems.isEmpty()) {
            column->addWidget(new HUDSectionLabel(rvTr("Action items"), QStringLiteral("checklist"), accent));
            for (const ReviewActionItem& item : debrief.actionItems) {
                const bool completed = item.status == u"completed";
                auto* check = new QWidget;
                check->setFixedSize(28, 28);
                auto* mark = rvSymbol(completed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 15,
                                      FontWeight::Regular, completed ? accent : muted);
                mark->setParent(check);
                mark->adjustSize();
                mark->move((28 - mark->width()) / 2, (28 - mark->height()) / 2);
                const QString tip = rvTr(completed ? "Mark as open" : "Mark as done");
                auto* checkButton = new PemmoButton(
                    [this, item, completed, eventId] {
                        if (source_.updateActionItem) source_.updateActionItem(item, !completed, eventId);
                    }, check);
                checkButton->setToolTip(tip);
                KitAccessibility::setName(checkButton, tip);
                checkButton->setText(tip);

                auto* textColumn = new QWidget;
                QVBoxLayout* lines = rvColumn(textColumn, 2);
                QLabel* text = rvLabel(this, item.text, ts(14, 12), FontWeight::Regular, completed ? muted : primary);
                if (completed) {
                    QFont font = text->font();
                    font.setStrikeOut(true);
                    text->setFont(font);
                }
                lines->addWidget(text);
                const QString meta = actionItemMeta(item);
                if (!meta.isEmpty()) lines->addWidget(rvLabel(this, meta, ts(11, 11), FontWeight::Medium, faint));

                QWidget* row = rvRow({checkButton, textColumn}, 9, Qt::AlignTop);
                static_cast<QHBoxLayout*>(row->layout())->setStretch(1, 1);
                row->layout()->setContentsMargins(0, 2, 0, 2);
                column->addWidget(card(row, 10, 8));
            }
        }
        if (!debrief.nextSteps.isEmpty())
            column->addWidget(bullets(rvTr("Next steps from the notes"), QStringLiteral("arrow.turn.down.right"), debrief.nextSteps));
        if (debrief.actionItems.isEmpty() && debrief.nextSteps.isEmpty())
            column->addWidget(paragraph(rvTr("No next steps were captured.")));
        break;
    case HUDViewModel::ReviewPage::followup:
        if (followupWritten(debrief)) {
            const ReviewFollowup& followup = *debrief.followup;
            if (!followup.recipients.isEmpty()) {
                QLabel* to = rvLabel(this, L10n::format(rvTr("To: %@"), {followup.recipients.join(QStringLiteral(", "))}),
                                     ts(13, 11), FontWeight::Regular, muted);
                to->setMaximumHeight(to->fontMetrics().lineSpacing() * 2 + 2);
                column->addWidget(to);
            }
            column->addWidget(rvLabel(this, followup.subject.isEmpty() ? rvTr("(No subject)") : followup.subject, ts(14, 12),
                                      FontWeight::Medium, primary));
            column->addWidget(paragraph(followup.body));
            QList<QWidget*> actions;
            if (followup.status == u"sent")
                actions.append(rvRow({rvSymbol(QStringLiteral("paperplane.fill"), ts(13, 11), FontWeight::Regular, themeAccent),
                                      rvLabel(this, rvTr("Sent"), ts(13, 11), FontWeight::Regular, themeAccent, false)},
                                     4));
            actions.append(nullptr);
            const QString copyTitle = rvTr(copiedFollowup_ ? "Copied" : "Copy draft");
            QWidget* copyLabel =
                rvRow({rvSymbol(copiedFollowup_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), ts(12, 11),
                                FontWeight::Medium, themeAccent),
                       rvLabel(this, copyTitle, ts(12, 11), FontWeight::Medium, themeAccent, false)},
                      4);
            copyLabel->setMinimumHeight(28);
            auto* copy = new PemmoButton([this] { copyFollowup(); }, copyLabel);
            copy->setText(copyTitle);
            actions.append(copy);
            column->addWidget(rvRow(actions, 8));
            column->addWidget(rvLabel(this,
                                      rvTr("Send it from the review in Pemmo so it goes out from your mailbox and is logged on the meeting."),
                                      ts(11, 11), FontWeight::Medium, faint));
        } else {
            column->addWidget(paragraph(debrief.followupStatusLabel()));
        }
        break;
    case HUDViewModel::ReviewPage::conversation: {
        const CallAnalysis analysis = f.callAnalysis();
        if (analysis.kind() == CallAnalysis::Kind::ready)
            column->addWidget(new InteractionStatsCard(analysis.stats(), ts(14, 12), prefs_));
        break;
    }
    }
    return container;
}

} // namespace pemmo
