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

namespace {

QString stepKey(const review::ReviewStep& step) {
    return step.title + u'\x1f' + QString::number(int(step.state)) + u'\x1f' + step.detail;
}

} // namespace

QWidget* HUDReviewView::buildOverview(const review::ReviewFacts& f) {
    using namespace review;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const HUDPrefs::Size size = prefs_.size();
    auto ts = [size](double base, int floor) { return PanelStyle::textSize(base, floor, size); };
    const QColor primary = PanelStyle::primaryText(env);
    const QColor muted = PanelStyle::secondaryText(env);
    const QColor warning = PanelStyle::important(env);
    const QColor accent = PanelStyle::accent();
    const RecordingSummary* summary = f.summary();
    const DebriefPreview* debrief = f.debrief();

    auto* overview = new QWidget;
    overview->setAttribute(Qt::WA_TranslucentBackground);
    QVBoxLayout* column = rvColumn(overview, 10);

    // 1. The notetaker may still be in the meeting.
    if (f.showsNotetakerWarning()) {
        auto* body = new QWidget;
        QVBoxLayout* text = rvColumn(body, 3);
        text->addWidget(rvLabel(this, rvTr("The notetaker may still be in the meeting"), ts(14, 12), FontWeight::Medium, primary));
        text->addWidget(rvLabel(this, *f.notetakerError, ts(13, 12), FontWeight::Regular, muted));
        auto* retry = new AccentButton(rvTr("Try again"), QStringLiteral("arrow.clockwise"), false, true,
                                       f.retryingNotetakerLeave, false, [this] {
                                           if (source_.retryNotetakerLeave) source_.retryNotetakerLeave();
                                       });
        text->addWidget(retry, 0, Qt::AlignLeft);
        auto* symbol = rvSymbol(QStringLiteral("exclamationmark.triangle.fill"), 13, FontWeight::Medium, warning);
        symbol->setContentsMargins(0, 2, 0, 0);
        QColor tint = warning;
        tint.setAlphaF(0.08);
        auto* shape = new PanelFill(12, tint, std::nullopt);
        auto* inner = new QHBoxLayout(shape);
        inner->setContentsMargins(10, 10, 10, 10);
        inner->setSpacing(10);
        inner->addWidget(symbol, 0, Qt::AlignTop);
        inner->addWidget(body, 1);
        column->addWidget(new GlassPlate(shape, 12, 0, std::nullopt, prefs_));
    }

    // 2. Header: status badge, headline, sub-line and Refresh.
    {
        const QColor status = statusTone(f) == StatusTone::accent ? accent : warning;
        QWidget* mark;
        if (f.busy()) {
            auto* signal = new SignalIcon(16, true, false);
            signal->setForeground(status);
            mark = signal;
        } else {
            mark = rvSymbol(statusSymbol(f), 15, FontWeight::Medium, status);
        }
        auto* badge = new RvBadge(status, mark);
        auto* stack = new QWidget;
        QVBoxLayout* lines = rvColumn(stack, 3);
        lines->addWidget(rvLabel(this, headline(f.phase, f.method, f.showsNotetakerWarning()), ts(14, 12) + 2,
                                 FontWeight::Medium, primary));
        lines->addWidget(rvLabel(this, subline(f.phase, f.retryOffered(), debrief), ts(13, 11), FontWeight::Regular, muted));
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(badge, 0, Qt::AlignTop);
        row->addWidget(stack, 1, Qt::AlignTop);
        if (offersRefresh(f) && summary) {
            const QString eventId = summary->eventId;
            auto* refresh = new HUDCardAction(QStringLiteral("arrow.clockwise"), rvTr("Refresh"),
                                              Color::ink().opacity(env.increaseContrast() ? 0.9 : 0.76),
                                              [this, eventId] {
                                                  if (source_.reloadDebrief) source_.reloadDebrief(eventId);
                                              });
            refresh->setEnabled(!f.debriefLoading);
            row->addWidget(refresh, 0, Qt::AlignTop);
        }
        column->addWidget(new GlassPlate(header, 10, 8, std::nullopt, prefs_));
    }

    // 3. The ready summary.
    if (showsReadySection(f)) {
        auto* ready = new QWidget;
        QVBoxLayout* rows = rvColumn(ready, 8);
        rows->addWidget(new HUDSectionLabel(readyTitle(*debrief), QStringLiteral("checklist"), accent));
        for (const ReadyRow& readyRow : readyRows(*debrief)) {
            auto* symbol = rvSymbol(readyRow.symbol, ts(14, 12), FontWeight::Regular, PanelStyle::themeAccent(env));
            symbol->setFixedWidth(18);
            QWidget* label = rvRow({symbol, rvLabel(this, readyRow.title, ts(14, 12), FontWeight::Medium, primary), nullptr,
                                    rvSymbol(QStringLiteral("chevron.right"), ts(11, 11), FontWeight::Regular, muted)},
                                   8);
            label->layout()->setContentsMargins(0, 8, 0, 8);
            const ReviewTarget target = readyRow.action;
            auto* button = new PemmoButton([this, target] { go(built_->facts, target); }, label);
            button->setText(readyRow.title);
            rows->addWidget(button);
        }
        if (debrief->notesReady) {
            auto* read = new PemmoButton([this] { openPage(HUDViewModel::ReviewPage::notes); }, rvTr("Read meeting notes"));
            PemmoSoftButtonStyle style;
            style.compact = true;
            read->setButtonStyle(style);
            rows->addWidget(read, 0, Qt::AlignLeft);
        } else {
            rows->addWidget(rvLabel(this, rvTr("You can close this panel while Oru finishes the notes. Find the review under Recent meetings."),
                                    ts(13, 11), FontWeight::Regular, muted));
        }
        column->addWidget(new GlassPlate(ready, 10, 10, std::nullopt, prefs_));
    }

    // 4. The deliverables disclosure: open while saving and after a failed save, whatever the user does.
    {
        const bool expanded = review::deliverablesExpanded(f, showsDeliverables_);
        auto* chevron = rvSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                                 FontWeight::Semibold, muted);
        const QString title = deliverablesLabel(f);
        QWidget* label = rvRow({chevron, rvLabel(this, title, ts(13, 11), FontWeight::Regular, muted, false), nullptr}, 6);
        label->layout()->setContentsMargins(0, 4, 0, 4);
        auto* disclosure = new PemmoButton([this, expanded] { setDeliverablesExpanded(!expanded); }, label);
        disclosure->setText(title);
        column->addWidget(disclosure);
        if (expanded) {
            auto* card = new PanelFill(12, rvInk(env, 0.05), rvInk(env, 0.08));
            QVBoxLayout* stepRows = rvColumn(card, 0);
            for (const ReviewStep& step : steps(f)) {
                const bool pending = step.state == ReviewStepState::pending;
                auto* symbol = rvSymbol(step.symbol, 12, FontWeight::Regular, muted);
                symbol->setFixedWidth(16);
                auto* detail = rvLabel(this, step.detail, ts(13, 11), FontWeight::Regular,
                                       step.state == ReviewStepState::failed ? warning : muted, false);
                QList<QWidget*> parts{rvStepGlyph(step.state, env), symbol,
                                      rvLabel(this, step.title, ts(14, 12), FontWeight::Medium, pending ? muted : primary, false),
                                      nullptr, detail};
                if (step.action)
                    parts.append(rvSymbol(QStringLiteral("chevron.right"), 10, FontWeight::Semibold, PanelStyle::tertiaryText(env)));
                auto* frame = new RvStepFrame(rvInk(env, 0.06));
                auto* inner = new QHBoxLayout(frame);
                inner->setContentsMargins(12, 9, 12, 9);
                inner->setSpacing(10);
                inner->addWidget(rvRow(parts, 10));
                if (step.action) {
                    const ReviewTarget target = *step.action;
                    auto* button = new PemmoButton([this, target] { go(built_->facts, target); }, frame);
                    button->setText(step.title);
                    button->setToolTip(L10n::format(rvTr("Open %@"), {step.title}));
                    stepRows->addWidget(button);
                    stepRows_.append({stepKey(step), button});
                } else {
                    KitAccessibility::setName(frame, step.title);
                    stepRows->addWidget(frame);
                    stepRows_.append({stepKey(step), frame});
                }
            }
            // While the card grows the rows keep their height; the spare room is the card's.
            stepRows->addStretch(1);
            auto* clip = new RvClip(new GlassPlate(card, 12, 0, std::nullopt, prefs_));
            stepsCard_ = clip;
            column->addWidget(clip);
        }
    }

    // 5. A debrief that failed to load.
    if (f.debriefError) column->addWidget(rvLabel(this, *f.debriefError, ts(13, 11), FontWeight::Regular, warning));

    // 6. The save-failure notice.
    if (auto notice = saveFailureNotice(f)) {
        column->addWidget(rvLabel(this, *notice, ts(14, 12), FontWeight::Regular, primary));
        if (summary && summary->saveError)
            column->addWidget(rvLabel(this, *summary->saveError, ts(13, 11), FontWeight::Regular, muted));
    }

    // 7. Retry save, at the trailing edge.
    if (f.retryOffered() && summary) {
        const RecordingSummary saved = *summary;
        const bool retrying = f.retryingSave;
        auto* retry = new AccentButton(rvTr(retrying ? "Retrying…" : "Retry save"), QStringLiteral("arrow.clockwise"), false,
                                       true, false, false, [this, saved] {
                                           if (source_.retrySave) source_.retrySave(saved);
                                       });
        retry->setEnabled(!retrying);
        column->addWidget(rvRow({nullptr, retry}, 8));
    }
    return overview;
}

} // namespace pemmo
