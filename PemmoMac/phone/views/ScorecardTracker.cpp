#include "phone/views/ScorecardTracker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/L10n.h"
#include "phone/views/CoverageRing.h"
#include "phone/views/PhoneStyle.h"
#include "ui/DotView.h"
#include "ui/KitDrawing.h"
#include "ui/PhoneCard.h"
#include "ui/PulseDot.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace phoneui;

namespace {

QColor scorePalette() {
    return Color::fromHex(ThemePalette::current().primaryHex);
}

Ink coverageInk(ScorecardTracker::Coverage c) {
    switch (c) {
    case ScorecardTracker::Coverage::covered: return Ink::success;
    case ScorecardTracker::Coverage::touched: return Ink::warning;
    case ScorecardTracker::Coverage::notYet: break;
    }
    return Ink::tertiary;
}

const AnimationCurve& barCurve() {
    static const AnimationCurve curve{QEasingCurve(QEasingCurve::OutCubic), 600};
    return curve;
}

// A small filled circle in a colour chosen at paint time.
// The 34 × 34 tile of the header: the palette colour at 18 % behind the checklist symbol.
class ScoreTile final : public QWidget {
public:
    explicit ScoreTile(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(34, 34);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        icon_ = new SymbolIcon(QStringLiteral("checklist"), 15, FontWeight::Medium, this);
        layout->addWidget(icon_, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        icon_->setForeground(Color::themeAccent());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(path, Kit::withOpacity(scorePalette(), 0.18));
    }

private:
    SymbolIcon* icon_;
};

} // namespace

// The progress bar of one dimension: a faint track and the value's share of the width.
class ScorecardBar final : public QWidget {
public:
    ScorecardBar(double value, ScorecardTracker::Coverage coverage, QWidget* parent)
        : QWidget(parent), coverage_(coverage), value_(new AnimatedValue(this, value)) {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(double value, ScorecardTracker::Coverage coverage) {
        coverage_ = coverage;
        value_->animateTo(value, barCurve(), ViewEnvironment::of(this).reduceMotion());
        update();
    }
    qreal shownWidth() const { return ScorecardTracker::barWidth(width(), value_->value()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        p.fillPath(Kit::capsule(QRectF(rect())), Color::ink().opacity(0.08).resolve(environment));
        const qreal w = shownWidth();
        if (w <= 0) return;
        p.fillPath(Kit::capsule(QRectF(0, 0, w, height())), inkColor(coverageInk(coverage_), this));
    }

private:
    ScorecardTracker::Coverage coverage_;
    AnimatedValue* value_;
};

// One dimension: its state, bar, "Ask next" mark, what to listen for and its nudge.
class ScorecardDimensionCard final : public QWidget {
public:
    ScorecardDimensionCard(const ScorecardDimension& d, QWidget* parent) : QWidget(parent), key_(d.key) {
        setObjectName(QStringLiteral("dimension:") + d.key);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(5);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        const ScorecardTracker::Coverage coverage = ScorecardTracker::coverageOf(d.value);
        dot_ = new DotView(6, [this](const QWidget* w) { return inkColor(coverageInk(coverage_), w); }, this);
        row->addWidget(dot_, 0, Qt::AlignVCenter);
        label_ = text(d.label, 12, FontWeight::Medium, Ink::primary, this);
        label_->setObjectName(QStringLiteral("dimensionLabel"));
        row->addWidget(label_);
        row->addStretch(1);
        mark_ = new QWidget(this);
        mark_->setObjectName(QStringLiteral("askNext"));
        auto* markRow = new QHBoxLayout(mark_);
        markRow->setContentsMargins(0, 0, 0, 0);
        markRow->setSpacing(3);
        markIcon_ = new SymbolIcon(QStringLiteral("lightbulb"), 10, FontWeight::Medium, mark_);
        markRow->addWidget(markIcon_);
        markRow->addWidget(text(L10n::tr("Ask next").toUpper(), 11, FontWeight::Medium, Ink::accent, mark_));
        row->addWidget(mark_);
        state_ = text(QString(), 11, FontWeight::Semibold, Ink::tertiary, this);
        state_->setObjectName(QStringLiteral("coverageState"));
        row->addWidget(state_);
        column->addLayout(row);
        bar_ = new ScorecardBar(d.value, coverage, this);
        bar_->setObjectName(QStringLiteral("bar"));
        column->addWidget(bar_);
        listen_ = text(QString(), 11, FontWeight::Regular, Ink::secondary, this);
        listen_->setObjectName(QStringLiteral("listenFor"));
        listen_->setWordWrap(true);
        column->addWidget(listen_);
        nudge_ = new QWidget(this);
        nudge_->setObjectName(QStringLiteral("dimensionNudge"));
        auto* nudgeRow = new QHBoxLayout(nudge_);
        nudgeRow->setContentsMargins(0, 0, 0, 0);
        nudgeRow->setSpacing(5);
        nudgeIcon_ = new SymbolIcon(QStringLiteral("lightbulb"), 11, FontWeight::Regular, nudge_);
        nudgeRow->addWidget(nudgeIcon_, 0, Qt::AlignTop);
        nudgeText_ = text(QString(), 11, FontWeight::Regular, Ink::primary, nudge_);
        nudgeText_->setObjectName(QStringLiteral("nudgeText"));
        nudgeText_->setWordWrap(true);
        nudgeRow->addWidget(nudgeText_, 1);
        column->addWidget(nudge_);
        coverage_ = coverage;
    }

    const QString& key() const { return key_; }
    bool isNext() const { return next_; }
    ScorecardBar* bar() const { return bar_; }

    void set(const ScorecardDimension& d, bool next, const std::optional<Nudge>& nudge) {
        next_ = next;
        coverage_ = ScorecardTracker::coverageOf(d.value);
        label_->setText(d.label);
        mark_->setVisible(next);
        markIcon_->setForeground(Color::themeAccent());
        state_->setVisible(!next);
        state_->setText(ScorecardTracker::coverageText(d.value));
        setInk(state_, coverageInk(coverage_));
        const bool listen = next && d.hint.has_value();
        listen_->setVisible(listen);
        if (listen) listen_->setText(L10n::format(L10n::tr("Listen for: %@"), {*d.hint}));
        nudge_->setVisible(nudge.has_value());
        if (nudge) nudgeText_->setText(nudge->text);
        nudgeIcon_->setForeground(Ink::primary);
        bar_->setValue(d.value, coverage_);
        dot_->update();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(r, 10, 10);
        if (next_) {
            p.fillPath(path, Kit::withOpacity(scorePalette(), 0.10));
            p.setPen(QPen(Kit::withOpacity(scorePalette(), 0.40), 1));
            p.drawPath(path);
        } else {
            p.fillPath(path, Color::ink().opacity(0.03).resolve(this));
        }
    }

private:
    QString key_;
    ScorecardTracker::Coverage coverage_ = ScorecardTracker::Coverage::notYet;
    bool next_ = false;
    DotView* dot_;
    QLabel* label_;
    QWidget* mark_;
    SymbolIcon* markIcon_;
    QLabel* state_;
    ScorecardBar* bar_;
    QLabel* listen_;
    QWidget* nudge_;
    SymbolIcon* nudgeIcon_;
    QLabel* nudgeText_;
};

ScorecardTracker::Coverage ScorecardTracker::coverageOf(double value) {
    if (value >= 0.6) return Coverage::covered;
    if (value >= 0.2) return Coverage::touched;
    return Coverage::notYet;
}

QString ScorecardTracker::coverageText(double value) {
    switch (coverageOf(value)) {
    case Coverage::covered: return L10n::tr("Covered");
    case Coverage::touched: return L10n::tr("Touched on");
    case Coverage::notYet: break;
    }
    return L10n::tr("Not yet");
}

qreal ScorecardTracker::barWidth(qreal cardWidth, double value) {
    // A score above 1 still fills the card, never more.
    const double v = std::clamp(value, 0.0, 1.0);
    if (v <= 0) return 0;
    return std::min(cardWidth, std::max<qreal>(6, cardWidth * v));
}

std::optional<Nudge> ScorecardTracker::nudgeFor(const QString& key, const QList<Nudge>& nudges) {
    for (const Nudge& n : nudges) {
        const std::optional<QString> dimension = n.dimension();
        if (dimension && dimension->toLower() == key.toLower()) return n;
    }
    return std::nullopt;
}

QString ScorecardTracker::titleFor(const std::optional<QString>& methodology) {
    if (!methodology) return L10n::tr("Call scorecard");
    QString title = *methodology;
    return title.replace(QLatin1Char('_'), QLatin1Char(' '));
}

ScorecardTracker::ScorecardTracker(Props props, QWidget* parent) : QWidget(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("ScorecardTracker"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    followEnvironment(this);
    // The symbols take the new appearance's colours.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &ScorecardTracker::rebuild);
}

void ScorecardTracker::setProps(Props props) {
    if (props == props_) return;
    const Props before = std::exchange(props_, std::move(props));
    const auto keys = [](const QList<ScorecardDimension>& dims) {
        QStringList k;
        for (const ScorecardDimension& d : dims) k.append(d.key);
        return k;
    };
    const bool sameShape = !before.dims.isEmpty() && keys(before.dims) == keys(props_.dims) &&
                           before.methodology == props_.methodology && before.inCall == props_.inCall;
    if (sameShape) updateInPlace();
    else rebuild();
}

std::optional<QString> ScorecardTracker::askNextKey() const {
    for (const ScorecardDimensionCard* card : cards_) {
        if (card->isNext()) return card->key();
    }
    return std::nullopt;
}

void ScorecardTracker::rebuild() {
    cards_.clear();
    ring_ = nullptr;
    countLine_ = nullptr;
    statusWord_ = nullptr;
    pulse_ = nullptr;
    stillDot_ = nullptr;
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
    card_ = props_.dims.isEmpty() ? buildEmpty() : buildTracking();
    root_->addWidget(card_);
    if (!props_.dims.isEmpty()) updateInPlace();
    restyle(this);
}

QWidget* ScorecardTracker::buildEmpty() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QHBoxLayout;
    caption->setSpacing(5);
    auto* icon = new SymbolIcon(QStringLiteral("checklist"), 11, FontWeight::Medium, content);
    icon->setForeground(Ink::tertiary);
    caption->addWidget(icon);
    caption->addWidget(text(L10n::tr("Call scorecard").toUpper(), 11, FontWeight::Medium, Ink::tertiary, content));
    caption->addStretch();
    column->addLayout(caption);
    QLabel* title = text(props_.methodology ? L10n::tr("Waiting for Oru's first read…") : L10n::tr("No scorecard for calls yet"), 13,
                         FontWeight::Medium, Ink::primary, content);
    title->setObjectName(QStringLiteral("scorecardTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    if (!props_.methodology) {
        QLabel* hint = text(props_.isAdmin ? L10n::tr("Pick BANT, MEDDIC or your own scorecard and Oru will track it live on every call and "
                                                "score the recording after.")
                                           : L10n::tr("Ask an admin to pick a call scorecard in Phone & calling, or set your own default "
                                                "under Settings → AI."),
                            12, FontWeight::Regular, Ink::secondary, content);
        hint->setObjectName(QStringLiteral("scorecardHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    return new PhoneCard(14, false, content, this);
}

QWidget* ScorecardTracker::buildTracking() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new ScoreTile(content), 0, Qt::AlignVCenter);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel* title = text(titleFor(props_.methodology), 13, FontWeight::Medium, Ink::primary, content);
    title->setObjectName(QStringLiteral("scorecardTitle"));
    titleRow->addWidget(title);
    if (props_.inCall) {
        statusRow_ = new QWidget(content);
        statusRow_->setObjectName(QStringLiteral("scorecardStatus"));
        auto* status = new QHBoxLayout(statusRow_);
        status->setContentsMargins(0, 0, 0, 0);
        status->setSpacing(4);
        pulse_ = new PulseDot(AdaptiveColor::fixed(scorePalette()), 5, true, statusRow_);
        status->addWidget(pulse_, 0, Qt::AlignVCenter);
        stillDot_ = new DotView(5, [](const QWidget* w) { return inkColor(Ink::tertiary, w); }, statusRow_);
        status->addWidget(stillDot_, 0, Qt::AlignVCenter);
        statusWord_ = text(QString(), 11, FontWeight::Medium, Ink::secondary, statusRow_);
        statusWord_->setObjectName(QStringLiteral("statusWord"));
        status->addWidget(statusWord_);
        titleRow->addWidget(statusRow_);
    }
    titleRow->addStretch();
    stack->addLayout(titleRow);
    countLine_ = text(QString(), 11, FontWeight::Regular, Ink::secondary, content);
    countLine_->setObjectName(QStringLiteral("coveredCount"));
    stack->addWidget(countLine_);
    header->addLayout(stack, 1);
    ring_ = new CoverageRing(scorecardCoverage(props_.dims).percent, 46, content);
    header->addWidget(ring_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    for (const ScorecardDimension& d : props_.dims) {
        auto* card = new ScorecardDimensionCard(d, content);
        cards_.append(card);
        column->addWidget(card);
    }
    return new PhoneCard(12, false, content, this);
}

void ScorecardTracker::updateInPlace() {
    const ScorecardCoverage coverage = scorecardCoverage(props_.dims);
    countLine_->setText(
        L10n::format(L10n::tr("%lld of %lld covered"), {QLocale(L10n::language()).toString(coverage.covered),
                                                   QLocale(L10n::language()).toString(coverage.total)}));
    ring_->setPercent(coverage.percent);
    if (statusWord_) {
        statusWord_->setText((props_.listening ? L10n::tr("Tracking") : L10n::tr("Waiting for audio")).toUpper());
        pulse_->setVisible(props_.listening);
        stillDot_->setVisible(!props_.listening);
    }
    std::optional<ScorecardDimension> next;
    if (props_.inCall && !props_.recap) next = ScorecardDimension::askNext(props_.dims, props_.elapsed);
    for (qsizetype i = 0; i < cards_.size() && i < props_.dims.size(); ++i) {
        const ScorecardDimension& d = props_.dims[i];
        cards_[i]->set(d, next && next->key == d.key, nudgeFor(d.key, props_.nudges));
    }
}

} // namespace pemmo
