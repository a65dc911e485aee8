#include "meet/views/MeetCaptionsRail.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <functional>
#include <memory>

#include "meet/views/MeetStyle.h"
#include "ui/ClearScrollArea.h"
#include "ui/FrameClock.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace meetui;

namespace {

constexpr int kBars = 8;
constexpr double kBarStep = 0.125;
constexpr double kSilence = 0.08;

QColor toneColor(MeetCaptionsRail::Tone tone, const QWidget* widget) {
    switch (tone) {
    case MeetCaptionsRail::Tone::success: return inkColor(Ink::success, widget);
    case MeetCaptionsRail::Tone::warning: return inkColor(Ink::warning, widget);
    case MeetCaptionsRail::Tone::danger: return inkColor(Ink::danger, widget);
    case MeetCaptionsRail::Tone::secondary: break;
    }
    return inkColor(Ink::secondary, widget);
}

Ink toneInk(MeetCaptionsRail::Tone tone) {
    switch (tone) {
    case MeetCaptionsRail::Tone::success: return Ink::success;
    case MeetCaptionsRail::Tone::warning: return Ink::warning;
    case MeetCaptionsRail::Tone::danger: return Ink::danger;
    case MeetCaptionsRail::Tone::secondary: break;
    }
    return Ink::secondary;
}

// Eight bars, lit from the left in the status colour as the input level rises.
class LevelBars final : public QWidget {
public:
    explicit LevelBars(QWidget* parent) : QWidget(parent) { setFixedSize(kBars * 3 + (kBars - 1) * 2, 10); }
    void set(int lit, MeetCaptionsRail::Tone tone) {
        if (lit == lit_ && tone == tone_) return;
        lit_ = lit;
        tone_ = tone;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor on = toneColor(tone_, this);
        const QColor off = Color::ink().opacity(0.12).resolve(this);
        for (int i = 0; i < kBars; ++i) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(i * 5, 0, 3, 10), 1, 1);
            p.fillPath(bar, i < lit_ ? on : off);
        }
    }

private:
    int lit_ = 0;
    MeetCaptionsRail::Tone tone_ = MeetCaptionsRail::Tone::secondary;
};

// The caption lines as one painted column: each line's text layout is made once (again when its
// caption, the width or the look changes) and only the lines in view are drawn, so a talk of
// hundreds of lines takes a new word without laying out the others.
class CaptionLines final : public QWidget {
public:
    explicit CaptionLines(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("captionLines"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    std::function<QTextLayout*(const MeetCaption&)> makeLayout;

    int count() const { return int(lines_.size()); }
    const MeetCaption& caption(int i) const { return lines_[i].caption; }
    // Keeps the lines whose caption did not change; `next` in the stage's order.
    void setCaptions(const QList<MeetCaption>& next) {
        // Lines leave at the top when the stage trims its list.
        qsizetype dropped = 0;
        if (!next.isEmpty() && !lines_.isEmpty() && lines_.first().caption.id != next.first().id)
            for (qsizetype k = 1; k < lines_.size() && !dropped; ++k)
                if (lines_[k].caption.id == next.first().id) dropped = k;
        lines_.remove(0, dropped);
        if (lines_.size() > next.size()) lines_.resize(next.size());
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (i < lines_.size()) {
                if (lines_[i].caption == next[i]) continue;
                lines_[i].caption = next[i];
                lines_[i].layout.reset();
            } else {
                lines_.append(Line{next[i], nullptr, 0});
            }
        }
        relayout(false);
    }
    // The look changed (appearance, reading size): every line is laid out again.
    void restyle() { relayout(true); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (width != laidWidth_) const_cast<CaptionLines*>(this)->layoutAll(width, true);
        return total_;
    }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(std::max(1, width()))); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (width() != laidWidth_) layoutAll(width(), true);
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QRect dirty = event->rect();
        double y = 0;
        for (const Line& line : std::as_const(lines_)) {
            if (y > dirty.bottom()) break;
            if (y + line.height >= dirty.top() && line.layout) line.layout->draw(&p, QPointF(0, y));
            y += line.height + kLineSpacing;
        }
    }

private:
    static constexpr double kLineSpacing = 6;
    struct Line {
        MeetCaption caption;
        std::shared_ptr<QTextLayout> layout;
        double height = 0;
    };
    void relayout(bool all) {
        layoutAll(laidWidth_ > 0 ? laidWidth_ : std::max(1, width()), all);
        updateGeometry();
        update();
    }
    void layoutAll(int width, bool all) {
        const bool widthChanged = width != laidWidth_;
        laidWidth_ = width;
        double total = 0;
        for (Line& line : lines_) {
            if (!line.layout || all || widthChanged) {
                line.layout.reset(makeLayout(line.caption));
                double y = 0;
                line.layout->beginLayout();
                for (QTextLine l = line.layout->createLine(); l.isValid(); l = line.layout->createLine()) {
                    l.setLineWidth(width);
                    l.setPosition(QPointF(0, y));
                    y += l.height();
                }
                line.layout->endLayout();
                line.height = y;
            }
            total += line.height;
        }
        if (!lines_.isEmpty()) total += kLineSpacing * double(lines_.size() - 1);
        total_ = int(std::ceil(total));
    }

    QList<Line> lines_;
    int laidWidth_ = 0;
    int total_ = 0;
};

} // namespace

// ---- Follow state

bool CaptionScroll::contentMeasured(double height, double maxY) {
    const double delta = std::abs(height - contentHeight);
    contentHeight = height;
    if (delta > kGrowth) return atBottom;
    // Same height: the user scrolled. Nothing is known before the viewport has a height.
    if (viewport > 0) atBottom = maxY - viewport <= kEndTolerance;
    return false;
}

// ---- Decisions

bool MeetCaptionsRail::notesRunning(const std::optional<MeetNotes>& notes) {
    return notes && (notes->enabled || notes->takenByName);
}

MeetCaptionsRail::StatusLine MeetCaptionsRail::liveStatusLine(const MeetNotes& notes) {
    const QString status = notes.liveStatus.value_or(QStringLiteral("idle"));
    if (status == QLatin1String("live")) {
        if (notes.inputLevel > kSilence) return {L10n::tr("Oru hears you"), Tone::success};
        return {L10n::tr("Oru is connected but hears silence"), Tone::warning};
    }
    if (status == QLatin1String("connecting")) return {L10n::tr("Connecting to Oru…"), Tone::secondary};
    if (status == QLatin1String("reconnecting")) return {L10n::tr("Reconnecting to Oru…"), Tone::warning};
    if (status == QLatin1String("unsupported")) return {L10n::tr("Live transcription isn't available in this view"), Tone::danger};
    if (status == QLatin1String("error") || status == QLatin1String("ended"))
        return {L10n::tr("The live session dropped. Turn Oru notes off and on."), Tone::danger};
    return {L10n::tr("Starting Oru…"), Tone::secondary};
}

int MeetCaptionsRail::litBars(double inputLevel) {
    int lit = 0;
    for (int i = 0; i < kBars; ++i)
        if (inputLevel > i * kBarStep) ++lit;
    return lit;
}

std::optional<QString> MeetCaptionsRail::hintText(const MeetState& state) {
    if (!notesRunning(state.notes)) return L10n::tr("Turn on Oru notes to see live captions and get a recap in the chat.");
    if (state.captions.isEmpty()) return L10n::tr("Listening… captions appear as people talk.");
    return std::nullopt;
}

// ---- View

MeetCaptionsRail::MeetCaptionsRail(const MeetState& state, std::function<void()> onClose, QWidget* parent)
    : MeetRailCard(parent) {
    setObjectName(QStringLiteral("captionsRail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new MeetRailHeader(L10n::tr("Captions"), std::move(onClose), this);
    column->addWidget(header_);

    status_ = new QWidget(this);
    auto* pad = new QHBoxLayout(status_);
    pad->setContentsMargins(12, 10, 12, 0);
    auto* bar = new Plate(8, inkAt(0.05), {}, status_);
    auto* br = new QHBoxLayout(bar);
    br->setContentsMargins(10, 6, 10, 6);
    br->setSpacing(8);
    meter_ = new LevelBars(bar);
    br->addWidget(meter_);
    statusText_ = meetui::text(QString(), 11, FontWeight::Regular, Ink::secondary, bar);
    statusText_->setObjectName(QStringLiteral("liveStatus"));
    br->addWidget(statusText_);
    br->addStretch(1);
    pad->addWidget(bar);
    column->addWidget(status_);

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("captionScroll"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("railContent"));
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(6);
    hint_ = meetui::text(QString(), 12, FontWeight::Regular, Ink::secondary, content_);
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setWordWrap(true);
    stack_->addWidget(hint_);
    auto* lines = new CaptionLines(content_);
    lines->makeLayout = [this](const MeetCaption& caption) { return lineLayout(caption); };
    lines_ = lines;
    stack_->addWidget(lines);
    // The end marker: every scroll to the latest line brings this to the bottom edge.
    stack_->addStretch(1);
    auto* end = new QWidget(content_);
    end->setObjectName(QStringLiteral("end"));
    end->setFixedHeight(1);
    stack_->addWidget(end);
    area_->setWidget(content_);
    // Transparent over the card.
    clearBackground(*area_);
    column->addWidget(area_, 1);
    // This watch runs before the scroll area's own: a scroll to the end asked for on a resize
    // waits for the scroll bar's new range (endPending_).
    content_->installEventFilter(this);
    area_->viewport()->installEventFilter(this);
    QScrollBar* vbar = area_->verticalScrollBar();
    connect(vbar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (!endPending_) return;
        endPending_ = false;
        area_->verticalScrollBar()->setValue(max);
    });
    connect(vbar, &QScrollBar::valueChanged, this, [this] {
        if (!endPending_) measure();
    });

    auto* jumpLabel = new QWidget();
    auto* jl = new QHBoxLayout(jumpLabel);
    jl->setContentsMargins(11, 6, 11, 6);
    jl->setSpacing(5);
    auto* arrow = new SymbolIcon(QStringLiteral("arrow.down"), 12, FontWeight::Medium, jumpLabel);
    arrow->setForeground(onAccent());
    jl->addWidget(arrow);
    jl->addWidget(meetui::text(L10n::tr("Jump to latest"), 12, FontWeight::Medium, Ink::onAccent, jumpLabel));
    auto* plate = new Plate(-1, [](const QWidget*) { return accentPrimary(); }, {}, nullptr);
    auto* pl = new QHBoxLayout(plate);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(jumpLabel);
    jump_ = new PemmoButton([this] { jumpToLatest(); }, plate, this);
    jump_->setObjectName(QStringLiteral("jumpToLatest"));
    jump_->setToolTip(L10n::tr("Scroll to the newest line and follow the conversation again"));
    jump_->hide();
    jumpFade_ = new QVariantAnimation(this);
    jumpFade_->setEasingCurve(Animation::quick().easing);
    jumpFade_->setDuration(Animation::quick().durationMs);
    connect(jumpFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(jump_->graphicsEffect())) effect->setOpacity(v.toReal());
    });
    connect(jumpFade_, &QVariantAnimation::finished, this, [this] {
        jump_->setGraphicsEffect(nullptr);
        jump_->setVisible(jumpShown_);
    });

    restyle(this);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &MeetCaptionsRail::refreshLines);
    apply(state);
}

int MeetCaptionsRail::lineCount() const {
    return static_cast<CaptionLines*>(lines_)->count();
}

QString MeetCaptionsRail::lineText(int index) const {
    const MeetCaption& c = static_cast<CaptionLines*>(lines_)->caption(index);
    return c.speakerName.value_or(L10n::tr("Someone")) + QStringLiteral(": ") + c.text;
}

QTextLayout* MeetCaptionsRail::lineLayout(const MeetCaption& caption) const {
    // Speaker and words run together and wrap as one text.
    const bool mine = caption.speakerUserId == state_.me;
    const QString speaker = caption.speakerName.value_or(L10n::tr("Someone")) + QStringLiteral(": ");
    auto* layout = new QTextLayout(speaker + caption.text, readingFont(this, 12, FontWeight::Regular));
    QTextCharFormat label;
    label.setFont(readingFont(this, 12, FontWeight::Medium));
    label.setForeground(mine ? Color::themeAccent().resolve(this) : Color::info().resolve(this));
    QTextCharFormat words;
    words.setForeground(caption.partial ? inkColor(Ink::secondary, this) : inkColor(Ink::primary, this));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats({QTextLayout::FormatRange{0, int(speaker.size()), label},
                        QTextLayout::FormatRange{int(speaker.size()), int(caption.text.size()), words}});
    return layout;
}

void MeetCaptionsRail::apply(const MeetState& state) {
    const bool meChanged = state.me != state_.me;
    state_ = state;
    const bool running = notesRunning(state.notes);
    status_->setVisible(running);
    if (running) {
        const StatusLine line = liveStatusLine(*state.notes);
        if (statusText_->text() != line.text) statusText_->setText(line.text);
        setInk(statusText_, toneInk(line.tone));
        static_cast<LevelBars*>(meter_)->set(litBars(state.notes->inputLevel), line.tone);
    }
    const auto hint = hintText(state);
    hint_->setVisible(hint.has_value());
    if (hint && hint_->text() != *hint) hint_->setText(*hint);

    if (meChanged) static_cast<CaptionLines*>(lines_)->restyle();
    static_cast<CaptionLines*>(lines_)->setCaptions(state.captions);
}

void MeetCaptionsRail::refreshLines() {
    static_cast<CaptionLines*>(lines_)->restyle();
}

bool MeetCaptionsRail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        measure();
    } else if (watched == area_->viewport() && event->type() == QEvent::Resize) {
        scroll_.viewportMeasured(area_->viewport()->height());
        placeJump();
    }
    if (event->type() == QEvent::Show && watched == area_->viewport()) scrollToEnd();
    return MeetRailCard::eventFilter(watched, event);
}

void MeetCaptionsRail::resizeEvent(QResizeEvent* event) {
    MeetRailCard::resizeEvent(event);
    placeJump();
}

void MeetCaptionsRail::measure() {
    const double height = content_->height();
    // The content's bottom edge seen from the top of the visible area.
    const double maxY = content_->y() + height;
    if (scroll_.contentMeasured(height, maxY)) scrollToEnd();
    setJumpShown(scroll_.showJump());
}

void MeetCaptionsRail::scrollToEnd() {
    QScrollBar* bar = area_->verticalScrollBar();
    const int target = std::max(0, content_->height() - area_->viewport()->height());
    if (bar->maximum() >= target) {
        bar->setValue(target);
    } else {
        // The scroll area has not taken the new height yet: finish when it has.
        endPending_ = true;
    }
}

void MeetCaptionsRail::jumpToLatest() {
    scroll_.jumpToLatest();
    setJumpShown(false);
    scrollToEnd();
}

void MeetCaptionsRail::setJumpShown(bool shown) {
    if (shown == jumpShown_) return;
    jumpShown_ = shown;
    placeJump();
    jumpFade_->stop();
    const bool animate = isVisible() && !FrameClock::isFixed() && !ViewEnvironment::of(this).reduceMotion();
    if (!animate) {
        jump_->setGraphicsEffect(nullptr);
        jump_->setVisible(shown);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(jump_);
    effect->setOpacity(shown ? 0 : 1);
    jump_->setGraphicsEffect(effect);
    jump_->show();
    jump_->raise();
    jumpFade_->setStartValue(shown ? 0.0 : 1.0);
    jumpFade_->setEndValue(shown ? 1.0 : 0.0);
    jumpFade_->start();
}

void MeetCaptionsRail::placeJump() {
    const QSize s = jump_->sizeHint();
    const QRect area = area_->geometry();
    jump_->setGeometry(area.center().x() - s.width() / 2, area.bottom() - 10 - s.height(), s.width(), s.height());
    jump_->raise();
}

} // namespace pemmo
