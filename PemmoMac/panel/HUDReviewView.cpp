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
#include "insights/companion/MeetingCompanion.h"
#include "insights/views/InteractionStatsCard.h"
#include "panel/PanelParts.h"
#include "panel/PanelStyle.h"
#include "panel/ReviewRules.h"
#include "panel/model/HUDPrefs.h"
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

namespace pemmo {

using namespace review;

namespace {

QString rvTr(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QColor rvInk(const ViewEnvironment& env, qreal opacity) {
    QColor c = Color::ink().resolve(env);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QLabel* rvLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
                bool wrap = true) {
    return panelLabel(owner, text, size, weight, color, wrap);
}

SymbolIcon* rvSymbol(const QString& symbol, qreal size, FontWeight weight, const QColor& color) {
    return panelSymbol(symbol, size, weight, color);
}

QWidget* rvRow(QList<QWidget*> parts, int spacing, Qt::Alignment align = Qt::AlignVCenter) {
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts) {
        if (!part) layout->addStretch(1);
        else layout->addWidget(part, 0, align);
    }
    return row;
}

QVBoxLayout* rvColumn(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A rounded rectangle behind content: a fill and an optional inner stroke.
class RvShape final : public QWidget {
public:
    RvShape(qreal radius, QColor fill, std::optional<QColor> stroke) : radius_(radius), fill_(fill), stroke_(stroke) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, fill_);
        if (stroke_) {
            p.setPen(QPen(*stroke_, 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        }
    }

private:
    qreal radius_;
    QColor fill_;
    std::optional<QColor> stroke_;
};

// A step row: draws the hairline that starts where the step's symbol starts.
class RvStepFrame final : public QWidget {
public:
    explicit RvStepFrame(QColor line) : line_(line) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(40, height() - 1, width() - 40, 1), line_);
    }

private:
    QColor line_;
};

// Holds a card at its natural height and shows as much of it as its own height allows, so the
// card can grow or shrink smoothly without its rows being squeezed.
class RvClip final : public QWidget {
public:
    explicit RvClip(QWidget* child) : child_(child) {
        setAttribute(Qt::WA_TranslucentBackground);
        child->setParent(this);
        setSizePolicy(child->sizePolicy());
    }
    int naturalHeight(int width) const {
        return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
    }
    QSize sizeHint() const override { return child_->sizeHint(); }
    QSize minimumSizeHint() const override { return child_->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return child_->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return child_->heightForWidth(width); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    // Taller than its natural height while the holder shrinks, so the card's shape follows it.
    void place() { child_->setGeometry(0, 0, width(), std::max(height(), naturalHeight(width()))); }

    QWidget* child_;
};

// The glyph of a pending step: a thin ring.
class RvRing final : public QWidget {
public:
    explicit RvRing(QColor color) : color_(color) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color_, 1.5));
        p.drawEllipse(QRectF(2 + 0.75, 2 + 0.75, 14 - 1.5, 14 - 1.5));
    }

private:
    QColor color_;
};

// The status badge: a soft disc with the signal bars or the status symbol over it.
class RvBadge final : public QWidget {
public:
    RvBadge(QColor color, QWidget* inner) : color_(color) {
        setFixedSize(34, 34);
        inner->setParent(this);
        inner->adjustSize();
        inner->move((34 - inner->width()) / 2, (34 - inner->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
    }

private:
    QColor color_;
};

// A bullet: a 5 × 5 dot set 7 points down.
class RvDot final : public QWidget {
public:
    explicit RvDot(QColor color) : color_(color) { setFixedSize(5, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(0, 7, 5, 5));
    }

private:
    QColor color_;
};

QWidget* rvStepGlyph(ReviewStepState state, const ViewEnvironment& env) {
    const QColor accent = PanelStyle::themeAccent(env);
    QWidget* glyph = nullptr;
    switch (state) {
    case ReviewStepState::pending: return new RvRing(rvInk(env, 0.25));
    case ReviewStepState::active: {
        auto* signal = new SignalIcon(13, true, false);
        signal->setForeground(accent);
        glyph = signal;
        break;
    }
    case ReviewStepState::ready: glyph = rvSymbol(QStringLiteral("circle.dashed"), 15, FontWeight::Regular, accent); break;
    case ReviewStepState::done: glyph = rvSymbol(QStringLiteral("checkmark.circle.fill"), 15, FontWeight::Regular, accent); break;
    case ReviewStepState::failed:
        glyph = rvSymbol(QStringLiteral("exclamationmark.circle.fill"), 15, FontWeight::Regular, PanelStyle::important(env));
        break;
    }
    auto* frame = new QWidget;
    frame->setFixedSize(18, 18);
    glyph->setParent(frame);
    glyph->adjustSize();
    glyph->move((18 - glyph->width()) / 2, (18 - glyph->height()) / 2);
    return frame;
}

} // namespace

struct HUDReviewView::Built {
    ReviewFacts facts;
    HUDPrefs::Size size = HUDPrefs::Size::regular;
    Appearance appearance = Appearance::Light;
    bool contrast = false;
    double readingScale = 1;
    bool showsDeliverables = false;
    bool copied = false;
    quint32 palette = 0;
    bool operator==(const Built&) const = default;
};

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

QString stepKey(const ReviewStep& step) {
    return step.title + u'\x1f' + QString::number(int(step.state)) + u'\x1f' + step.detail;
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

HUDReviewView::HUDReviewView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), prefs_(prefs), layout_(new QVBoxLayout(this)) {
    HUDViewModel* m = &model;
    source_.facts = [m] { return reviewFactsOf(*m); };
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

ReviewFacts HUDReviewView::facts() const { return source_.facts ? source_.facts() : ReviewFacts(); }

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
    const ReviewFacts now = facts();
    const DebriefPreview* debrief = now.debrief();
    if (!debrief || !debrief->followup) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(followupCopyText(*debrief->followup));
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
    const bool stepsChanged = built_ && stepsMotionKey(built_->facts) != stepsMotionKey(next.facts);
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

void HUDReviewView::go(const ReviewFacts& facts, const ReviewTarget& target) {
    if (target.kind == ReviewTarget::Kind::page) {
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
    const ReviewFacts& f = built_->facts;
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

// ---- Overview.

QWidget* HUDReviewView::buildOverview(const ReviewFacts& f) {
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
        auto* shape = new RvShape(12, tint, std::nullopt);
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
            auto* card = new RvShape(12, rvInk(env, 0.05), rvInk(env, 0.08));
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
                    frame->setAccessibleName(step.title);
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

// ---- Pages.

QWidget* HUDReviewView::buildPage(const ReviewFacts& f, HUDViewModel::ReviewPage page) {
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
            lines->addWidget(rvRow({new RvDot(accent), rvLabel(this, item, ts(14, 12), FontWeight::Regular, primary)}, 8, Qt::AlignTop));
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
                checkButton->setAccessibleName(tip);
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
