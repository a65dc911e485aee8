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
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "panel/HUDReviewViewParts.h"

namespace pemmo {

namespace review {
namespace {

// What moves the deliverables card: the states of recording, notes, next steps and follow-up as
// one list, and the call analysis. A video's upload progress alone changes the rows at once.
struct StepsMotionKey {
    std::array<ReviewStepState, 4> states;
    CallAnalysis analysis;
    bool operator==(const StepsMotionKey&) const = default;
};

StepsMotionKey stepsMotionKey(const ReviewFacts& f) {
    const DebriefPreview* debrief = f.debrief();
    return {{recordingState(f.phase), notesState(debrief, f.debriefLoading), nextStepsState(debrief),
             followupState(debrief)},
            f.callAnalysis()};
}

ReviewFacts reviewFactsOf(HUDViewModel& model) {
    RecordingCoordinator& recorder = model.recorder();
    MeetingCompanion& companion = model.companion();
    ReviewFacts f;
    f.phase = recorder.phase();
    f.method = recorder.method();
    f.notetakerError = recorder.notetakerError();
    f.retryingNotetakerLeave = recorder.retryingNotetakerLeave();
    if (const RecordingSummary* summary = f.summary()) {
        f.pendingUpload = recorder.pendingRecordings().contains(summary->id);
        f.retryingSave = recorder.retryingSaves().contains(summary->id);
        f.video = recorder.video().savedState(summary->id);
    }
    f.debriefEventId = companion.debriefEventId();
    f.companionDebrief = companion.debrief();
    f.debriefLoading = companion.debriefLoading();
    f.debriefError = companion.debriefError();
    f.analysisEventId = companion.analysis().eventId();
    f.analysis = companion.analysis().state();
    f.reviewPage = model.reviewPage();
    return f;
}

} // namespace
} // namespace review

HUDReviewView::HUDReviewView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), prefs_(prefs), layout_(new QVBoxLayout(this)) {
    HUDViewModel* m = &model;
    source_.facts = [m] { return review::reviewFactsOf(*m); };
    source_.openPage = [m](std::optional<HUDViewModel::ReviewPage> page) { m->setReviewPage(page); };
    source_.openReview = [m](const QString& eventId, const QString& section) {
        if (m->onOpenReview) m->onOpenReview(eventId, section);
    };
    source_.retryNotetakerLeave = [m] { m->recorder().retryNotetakerLeave(); };
    source_.retrySave = [m](const RecordingSummary& summary) { m->recorder().retrySave(summary); };
    source_.reloadDebrief = [m](const QString& eventId) { m->companion().loadDebrief(eventId, true); };
    source_.updateActionItem = [m](const ReviewActionItem& item, bool completed, const QString& eventId) {
        m->companion().updateActionItem(item, completed, eventId);
    };
    connect(&model, &HUDViewModel::changed, this, &HUDReviewView::refresh);
    connect(&model.recorder(), &RecordingCoordinator::changed, this, &HUDReviewView::refresh);
    connect(&model.companion(), &MeetingCompanion::changed, this, &HUDReviewView::refresh);
    connect(&model.companion().analysis(), &CallAnalysisLoader::changed, this, &HUDReviewView::refresh);
    setup();
}

HUDReviewView::HUDReviewView(Source source, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), prefs_(prefs), layout_(new QVBoxLayout(this)) {
    setup();
}

void HUDReviewView::setup() {
    setAttribute(Qt::WA_TranslucentBackground);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&prefs_, &HUDPrefs::changed, this, &HUDReviewView::refresh);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &HUDReviewView::refresh);
    stepsAnimation_ = new QVariantAnimation(this);
    stepsAnimation_->setObjectName(QStringLiteral("reviewStepsAnimation"));
    stepsAnimation_->setEasingCurve(Animation::quick().easing);
    stepsAnimation_->setDuration(Animation::quick().durationMs);
    stepsAnimation_->setStartValue(0.0);
    stepsAnimation_->setEndValue(1.0);
    connect(stepsAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { stepsFrame(value.toReal()); });
    connect(stepsAnimation_, &QVariantAnimation::finished, this, [this] { stepsFrame(1); });
    refresh();
}

HUDReviewView::~HUDReviewView() = default;

review::ReviewFacts HUDReviewView::facts() const { return source_.facts ? source_.facts() : review::ReviewFacts(); }

std::optional<HUDViewModel::ReviewPage> HUDReviewView::reviewPage() const { return facts().reviewPage; }

std::optional<HUDViewModel::ReviewPage> HUDReviewView::shownPage() const { return review::shownPage(facts()); }

void HUDReviewView::openPage(std::optional<HUDViewModel::ReviewPage> page) {
    if (source_.openPage) source_.openPage(page);
}

bool HUDReviewView::deliverablesExpanded() const { return review::deliverablesExpanded(facts(), showsDeliverables_); }

void HUDReviewView::setDeliverablesExpanded(bool expanded) {
    showsDeliverables_ = expanded;
    refresh();
}

void HUDReviewView::copyFollowup() {
    const review::ReviewFacts now = facts();
    const DebriefPreview* debrief = now.debrief();
    if (!debrief || !debrief->followup) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(review::followupCopyText(*debrief->followup));
    copiedFollowup_ = true;
    // The first reset to come clears the mark, as a second copy does not extend the first.
    QTimer::singleShot(1500, this, [this] {
        copiedFollowup_ = false;
        refresh();
    });
    refresh();
}

void HUDReviewView::refresh() {
    Built next;
    next.facts = facts();
    next.size = prefs_.size();
    const ViewEnvironment& env = ViewEnvironment::of(this);
    next.appearance = env.appearance();
    next.contrast = env.increaseContrast();
    next.readingScale = env.readingScale();
    next.showsDeliverables = showsDeliverables_;
    next.copied = copiedFollowup_;
    next.palette = ThemePalette::current().primaryHex;
    if (built_ && *built_ == next && content_) return;
    const bool stepsChanged = built_ && review::stepsMotionKey(built_->facts) != review::stepsMotionKey(next.facts);
    built_ = std::make_unique<Built>(std::move(next));
    rebuild(stepsChanged);
}

void HUDReviewView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) refresh();
}

int HUDReviewView::contentHeight(int width) const {
    if (!content_) return 0;
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}

void HUDReviewView::go(const review::ReviewFacts& facts, const review::ReviewTarget& target) {
    if (target.kind == review::ReviewTarget::Kind::page) {
        openPage(target.page);
        return;
    }
    // Commitments and CRM updates are confirmed in the workspace's review of the meeting.
    const RecordingSummary* summary = facts.summary();
    if (summary && source_.openReview) source_.openReview(summary->eventId, target.section);
}

void HUDReviewView::rebuild(bool stepsChanged) {
    // What the card looked like, so a change of its rows can ease from there.
    // (The height it was last given while moving, else its natural height: a host may stretch it.)
    const bool wasMoving = stepsAnimation_->state() == QAbstractAnimation::Running;
    int fromHeight = -1;
    if (stepsCard_ && isVisible())
        fromHeight = wasMoving ? stepsShown_ : static_cast<const RvClip*>(stepsCard_.data())->naturalHeight(width());
    QStringList oldKeys;
    for (const auto& row : std::as_const(stepRows_)) oldKeys.append(row.first);
    const QStringList stillFading = wasMoving ? fadingKeys_ : QStringList();
    stepsAnimation_->stop();
    stepsCard_.clear();
    stepRows_.clear();
    fadingKeys_.clear();
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater(); // a click inside it may be what asked for the rebuild
    }
    const review::ReviewFacts& f = built_->facts;
    const std::optional<HUDViewModel::ReviewPage> page = review::shownPage(f);
    content_ = page ? buildPage(f, *page) : buildOverview(f);
    layout_->addWidget(content_);
    updateGeometry();
    Q_EMIT contentHeightChanged(contentHeight(width() > 0 ? width() : sizeHint().width()));
    // A rebuild while the card is still moving (a video's progress, say) carries the motion on.
    if (stepsCard_ && fromHeight >= 0 && (stepsChanged || wasMoving)) {
        QStringList fading;
        for (const auto& row : std::as_const(stepRows_))
            if (!oldKeys.contains(row.first) || stillFading.contains(row.first)) fading.append(row.first);
        animateSteps(fromHeight, fading);
    }
}

void HUDReviewView::animateSteps(int fromHeight, const QStringList& fadingKeys) {
    // Pictures are taken of the final state; Reduce Motion changes the rows at once.
    if (ViewEnvironment::of(this).reduceMotion() || !isVisible() || FrameClock::isFixed()) return;
    stepsFrom_ = fromHeight;
    fadingKeys_ = fadingKeys;
    stepsFrame(0);
    stepsAnimation_->start();
}

int HUDReviewView::stepsCardHeight() const {
    if (!stepsCard_) return 0;
    return static_cast<const RvClip*>(stepsCard_.data())->naturalHeight(width());
}

void HUDReviewView::stepsFrame(qreal progress) {
    if (!stepsCard_) return;
    const bool done = progress >= 1;
    if (done) {
        stepsCard_->setMinimumHeight(0);
        stepsCard_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        const int to = stepsCardHeight();
        stepsShown_ = int(std::lround(stepsFrom_ + (to - stepsFrom_) * progress));
        stepsCard_->setFixedHeight(stepsShown_);
    }
    for (const auto& row : std::as_const(stepRows_)) {
        if (!row.second || !fadingKeys_.contains(row.first)) continue;
        if (done) {
            row.second->setGraphicsEffect(nullptr);
            continue;
        }
        auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(row.second->graphicsEffect());
        if (!opacity) {
            opacity = new QGraphicsOpacityEffect(row.second);
            row.second->setGraphicsEffect(opacity);
        }
        opacity->setOpacity(progress);
    }
    if (done) fadingKeys_.clear();
    Q_EMIT contentHeightChanged(contentHeight(width()));
}

// ---- Lookups for checks.

PemmoButton* HUDReviewView::button(const QString& textOrTip) const {
    if (!content_) return nullptr;
    for (PemmoButton* b : content_->findChildren<PemmoButton*>())
        if (b->text() == textOrTip || b->toolTip() == textOrTip) return b;
    return nullptr;
}

QStringList HUDReviewView::shownTexts() const {
    QStringList texts;
    if (!content_) return texts;
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        if (w->isHidden()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) texts.append(label->text());
        else if (auto* b = qobject_cast<AccentButton*>(w)) texts.append(b->title());
        else if (auto* section = qobject_cast<HUDSectionLabel*>(w)) texts.append(section->title());
        else if (auto* p = qobject_cast<PemmoButton*>(w); p && !p->label()) texts.append(p->text());
    }
    return texts;
}

} // namespace pemmo
