#include "companionviews/PillLanes.h"

#include <QKeyEvent>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimeLine>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "companionviews/PillRules.h"
#include "ui/PlainToolTip.h"
#include "foundation/L10n.h"
#include "ui/FrameBeat.h"
#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/LevelMeter.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kShrunk = 0.85;
// A cross-fade step: four frames over the quick ease-out.
constexpr int kCrossFadeStepMs = 45;

QColor pillMutedInk(const QWidget* widget) {
    const ViewEnvironment& environment = ViewEnvironment::of(widget);
    QColor color = Color::ink().resolve(environment);
    color.setAlphaF(environment.increaseContrast() ? 0.9 : 0.76);
    return color;
}

QColor pillDockWhite() {
    return QColor(255, 255, 255, 184);
}

QFont scaledFont(QFont font, qreal factor) {
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// Lays `layout` out in lines of `width`; returns the number of lines it needs.
int layoutLines(QTextLayout& layout, qreal width) {
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

// ---- PillNotice

QString PillNotice::leadIn() const {
    if (!label || label->isEmpty()) return {};
    return *label + QStringLiteral(" · ");
}

QString PillNotice::accessibleLabel() const {
    if (!label || label->isEmpty()) return text;
    return *label + QStringLiteral(". ") + text;
}

// ---- FittedText

FittedText::FittedText(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FittedText::setContent(const QString& lead, const QFont& leadFont, const QColor& leadColor, const QString& text,
                            const QFont& textFont, const QColor& textColor, int maxLines) {
    const bool relayout = lead != lead_ || text != text_ || leadFont != leadFont_ || textFont != textFont_ ||
                          maxLines != maxLines_;
    lead_ = lead;
    leadFont_ = leadFont;
    leadColor_ = leadColor;
    text_ = text;
    textFont_ = textFont;
    textColor_ = textColor;
    maxLines_ = std::max(maxLines, 1);
    if (relayout) updateGeometry();
    update();
}

FittedText::Fit FittedText::fit(const QString& text, const QFont& font, qreal width, int maxLines) {
    for (const qreal scale : {qreal(1), kShrunk}) {
        QTextLayout layout(text, scaledFont(font, scale));
        const int lines = layoutLines(layout, width);
        if (lines <= maxLines) return {scale, false, lines};
    }
    return {kShrunk, true, maxLines};
}

int FittedText::heightForWidth(int width) const {
    const Fit shape = fit(plainText(), textFont_, width, maxLines_);
    const QFontMetricsF metrics(scaledFont(textFont_, shape.scale));
    return int(std::ceil(std::max(shape.lines, 1) * metrics.height()));
}

QSize FittedText::sizeHint() const {
    const QFontMetricsF metrics(textFont_);
    return {int(std::ceil(metrics.horizontalAdvance(plainText()))) + 2, int(std::ceil(metrics.height()))};
}

QSize FittedText::minimumSizeHint() const {
    return {24, int(std::ceil(QFontMetricsF(scaledFont(textFont_, kShrunk)).height()))};
}

void FittedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString all = plainText();
    const Fit shape = fit(all, textFont_, width(), maxLines_);
    const QFont font = scaledFont(textFont_, shape.scale);
    QTextLayout layout(all, font);
    QList<QTextLayout::FormatRange> formats;
    if (!lead_.isEmpty()) {
        QTextCharFormat leadFormat;
        leadFormat.setFont(scaledFont(leadFont_, shape.scale));
        leadFormat.setForeground(leadColor_);
        formats.append({0, int(lead_.size()), leadFormat});
    }
    QTextCharFormat textFormat;
    textFormat.setForeground(textColor_);
    formats.append({int(lead_.size()), int(text_.size()), textFormat});
    layout.setFormats(formats);
    layoutLines(layout, width());
    const qreal top = std::max<qreal>(0, (height() - heightForWidth(width())) / 2.0);
    const int shown = std::min(layout.lineCount(), maxLines_);
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (shape.elided && i == shown - 1) {
            // The last line holds what is left, cut with an ellipsis in the text's own colour.
            const QString rest = all.mid(line.textStart()).simplified();
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            painter.setPen(textColor_);
            painter.drawText(QPointF(0, top + line.y() + line.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, width()));
            break;
        }
        line.draw(&painter, QPointF(0, top));
    }
}

// ---- PillNoticeLane

PillNoticeLane::PillNoticeLane(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    auto* content = new QWidget;
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    symbol_ = new SymbolIcon(QStringLiteral("eye"), 11, FontWeight::Semibold, content);
    inner->addWidget(symbol_);
    badge_ = new QLabel(content);
    badge_->setObjectName(QStringLiteral("pillNoticeBadge"));
    badge_->setTextFormat(Qt::PlainText);
    badge_->setContentsMargins(5, 1, 5, 1);
    inner->addWidget(badge_);
    text_ = new FittedText(content);
    inner->addWidget(text_, 1);
    body_ = new PemmoButton({}, content, this);
    body_->setObjectName(QStringLiteral("pillNoticeBody"));
    body_->setMinimumHeight(28);
    body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(body_, 1);
    action_ = new PemmoButton({}, QString(), this);
    action_->setObjectName(QStringLiteral("pillNoticeAction"));
    action_->hide();
    row->addWidget(action_);
    apply();
}

void PillNoticeLane::setNotice(PillNotice notice, bool onDark, double scale) {
    notice_ = std::move(notice);
    onDark_ = onDark;
    scale_ = scale;
    apply();
}

void PillNoticeLane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) apply();
}

void PillNoticeLane::apply() {
    const QString symbol = notice_.symbol.value_or(QString());
    if (symbol != shownSymbol_ && !symbol.isEmpty()) {
        auto* fresh = new SymbolIcon(symbol, 11, FontWeight::Semibold, symbol_->parentWidget());
        delete symbol_->parentWidget()->layout()->replaceWidget(symbol_, fresh); // the old item is ours to free
        delete symbol_;
        symbol_ = fresh;
    }
    shownSymbol_ = symbol;
    symbol_->setForeground(notice_.tint);
    symbol_->setVisible(!symbol.isEmpty());

    const ThemePalette& palette = ThemePalette::current();
    badge_->setVisible(notice_.count >= 1);
    if (notice_.count >= 1) {
        badge_->setText(QString::number(notice_.count));
        badge_->setFont(readingFont(this, 10, FontWeight::Semibold));
        badge_->setStyleSheet(QStringLiteral("QLabel#pillNoticeBadge { background: %1; color: %2; border-radius: 7px; }")
                                  .arg(Color::fromHex(palette.primaryHex).name(),
                                       Color::fromHex(contrastingTextHex(palette.primaryHex)).name()));
    }

    const qreal size = PillRules::laneBaseSize(scale_);
    text_->setContent(notice_.leadIn(), readingFont(this, size, FontWeight::Regular),
                      onDark_ ? pillDockWhite() : pillMutedInk(this), notice_.text,
                      readingFont(this, size, FontWeight::Medium), notice_.tint, 2);

    const bool openable = bool(notice_.onOpen);
    body_->action = notice_.onOpen;
    setPlainToolTip(body_, openable ? notice_.help : QString());
    body_->setFocusPolicy(openable ? Qt::StrongFocus : Qt::NoFocus);
    body_->setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    KitAccessibility::setName(body_, notice_.accessibleLabel());

    action_->setVisible(notice_.showsAction());
    if (notice_.showsAction()) {
        action_->setText(*notice_.actionTitle);
        action_->action = notice_.onAction;
        PemmoSoftButtonStyle style;
        style.compact = true;
        if (onDark_) style.tint = AdaptiveColor::fixed(Qt::white);
        action_->setButtonStyle(style);
    }
}

// ---- WhisperLaneView

WhisperLaneView::WhisperLaneView(std::function<void()> onOpen, QWidget* parent)
    : PemmoButton(std::move(onOpen), new QWidget, parent) {
    setObjectName(QStringLiteral("whisperLane"));
    auto* row = new QHBoxLayout(label());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    prefix_ = new QLabel(label());
    prefix_->setTextFormat(Qt::PlainText);
    row->addWidget(prefix_, 0, Qt::AlignVCenter);
    text_ = new FittedText(label());
    row->addWidget(text_, 1);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(L10n::string(QStringLiteral("Open the conversation with Oru")));
    KitAccessibility::setName(this, QStringLiteral("Oru"));
    apply();
}

QString WhisperLaneView::prefix(WhisperLane::Kind kind) {
    switch (kind) {
    case WhisperLane::Kind::hint: return L10n::string(QStringLiteral("Tip"));
    case WhisperLane::Kind::listening: return L10n::string(QStringLiteral("You"));
    case WhisperLane::Kind::thinking:
    case WhisperLane::Kind::answer:
    case WhisperLane::Kind::notice: break;
    }
    return QStringLiteral("Oru");
}

void WhisperLaneView::setLane(WhisperLane lane, bool onDark, double scale) {
    lane_ = std::move(lane);
    onDark_ = onDark;
    scale_ = scale;
    apply();
}

void WhisperLaneView::changeEvent(QEvent* event) {
    PemmoButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) apply();
}

void WhisperLaneView::apply() {
    using Kind = WhisperLane::Kind;
    const qreal size = PillRules::laneBaseSize(scale_);
    const QColor muted = onDark_ ? pillDockWhite() : pillMutedInk(this);
    const QColor primary = onDark_ ? QColor(Qt::white) : Color::textPrimary().resolve(this);
    const Kind kind = lane_.kind;
    QColor prefixColor = muted;
    if (kind == Kind::answer) prefixColor = onDark_ ? QColor(Qt::white) : Color::themeAccent().resolve(this);
    prefix_->setText(prefix(kind));
    prefix_->setFont(readingFont(this, size, FontWeight::Medium));
    // A style sheet, so that the button the prefix sits in does not override its colour.
    prefix_->setStyleSheet(QStringLiteral("color: %1;").arg(prefixColor.name(QColor::HexArgb)));
    const bool strong = kind == Kind::answer || kind == Kind::listening;
    const QFont textFont = readingFont(this, size, kind == Kind::answer ? FontWeight::Medium : FontWeight::Regular);
    text_->setContent({}, textFont, primary, lane_.text, textFont, strong ? primary : muted, 2);
    KitAccessibility::setDescription(this, lane_.text);
}

// ---- PillLevelMeter

PillLevelMeter::PillLevelMeter(QWidget* parent)
    : QWidget(parent), stepper_(new BeatTimer(this)), backdrop_(this) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(L10n::string(QStringLiteral("Sound level: you above, the meeting below")));
    // The steps are counted, not timed: a beat a little late still takes the course to its end in
    // kSteps steps.
    connect(stepper_, &BeatTimer::timeout, this, &PillLevelMeter::step);
}

void PillLevelMeter::setLevels(float mic, float meeting, bool onDark) {
    if (seeded_ && mic == mic_ && meeting == meeting_ && onDark == onDark_) return;
    mic_ = mic;
    meeting_ = meeting;
    const bool repaint = std::exchange(onDark_, onDark) != onDark;
    // Only the lit bars show: a level that lights as many bars as before paints nothing.
    const qreal micBars = LevelMeter::litBars(mic);
    const qreal meetingBars = LevelMeter::litBars(meeting);
    const bool moving = isMoving();
    const auto settled = [moving](const Row& row, qreal bars) { return row.to == bars && (moving || row.shown == bars); };
    if (seeded_ && settled(micRow_, micBars) && settled(meetingRow_, meetingBars)) {
        if (repaint) update();
        return;
    }
    // The first levels are where the meter starts, not a change; a hidden meter has nothing to
    // move (it shows its bars when it shows again).
    const bool atOnce = !seeded_ || ViewEnvironment::of(this).reduceMotion() || !isVisible() || FrameClock::isFixed();
    seeded_ = true;
    if (atOnce) {
        stepper_->stop();
        const bool moved = micRow_.shown != micBars || meetingRow_.shown != meetingBars;
        micRow_ = {micBars, micBars, micBars};
        meetingRow_ = {meetingBars, meetingBars, meetingBars};
        if (moved || repaint) update();
        return;
    }
    // Both rows set out from where they are shown now, together.
    micRow_ = {micRow_.shown, micBars, micRow_.shown};
    meetingRow_ = {meetingRow_.shown, meetingBars, meetingRow_.shown};
    stepsTaken_ = 0;
    // The beats nearest to the middle and the end of the course.
    stepper_->start(kDurationMs / kSteps, BeatTimer::Rounding::nearest);
    if (repaint) update();
}

void PillLevelMeter::step() {
    ++stepsTaken_;
    const qreal progress = qreal(stepsTaken_) / kSteps;
    bool moved = false;
    for (Row* row : {&micRow_, &meetingRow_}) {
        const qreal next = stepsTaken_ >= kSteps ? row->to : row->from + (row->to - row->from) * progress;
        moved = moved || next != row->shown;
        row->shown = next;
    }
    if (stepsTaken_ < kSteps) stepper_->start(kDurationMs / kSteps, BeatTimer::Rounding::nearest);
    if (moved) update();
}

bool PillLevelMeter::isMoving() const {
    return stepper_->isActive();
}

void PillLevelMeter::paintEvent(QPaintEvent*) {
    const QColor lit = Color::fromHex(ThemePalette::current().primaryHex);
    QColor unlit = onDark_ ? Color::ink().resolve(Appearance::Dark) : Color::ink().resolve(this);
    unlit.setAlphaF(0.14);
    const qreal ratio = devicePixelRatioF();
    const Picture key{micRow_.shown, meetingRow_.shown, lit.rgba(), unlit.rgba(), ratio, size(), {}};
    // The rows take few values (whole bars, and halfway between while stepping): each picture is
    // drawn once.
    auto found = std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.sameAs(key); });
    if (found == pictures_.end()) {
        if (pictures_.size() >= kPictures) pictures_.erase(pictures_.begin());
        Picture picture = key;
        picture.pixmap = QPixmap(size() * ratio);
        picture.pixmap.setDevicePixelRatio(ratio);
        picture.pixmap.fill(Qt::transparent);
        QPainter painter(&picture.pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        constexpr qreal kScale = 0.75;
        constexpr qreal kBarWidth = 2 * kScale;
        constexpr qreal kGap = 1.5 * kScale;
        const auto row = [&](qreal shown, qreal bottom) {
            for (int bar = 0; bar < 5; ++bar) {
                const qreal h = LevelMeter::barHeight(bar) * kScale;
                const QRectF rect(bar * (kBarWidth + kGap), bottom - h, kBarWidth, h);
                // Moving between levels, the bar at the edge takes the fraction it has reached.
                painter.setBrush(Kit::mix(unlit, lit, std::clamp(shown - bar, 0.0, 1.0)));
                painter.drawRoundedRect(rect, kBarWidth / 2, kBarWidth / 2);
            }
        };
        row(micRow_.shown, 10);
        row(meetingRow_.shown, 22);
        painter.end();
        pictures_.push_back(std::move(picture));
        found = pictures_.end() - 1;
    }
    QPainter painter(this);
    backdrop_.draw(painter);
    painter.drawPixmap(0, 0, found->pixmap);
}

void PillLevelMeter::hideEvent(QHideEvent* event) {
    backdrop_.clear();
    QWidget::hideEvent(event);
}

// ---- HoldToTalkButton

HoldToTalkButton::HoldToTalkButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("holdToTalk"));
    setFixedSize(28, 28);
    icon_ = new SignalIcon(15, false, false, std::nullopt, this);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setGeometry(QRect(QPoint((28 - 15) / 2, (28 - 15) / 2), QSize(15, 15)));
    setToolTip(L10n::string(QStringLiteral("Hold to ask Oru privately")));
    KitAccessibility::setName(this, toolTip());
    // Held like the pointer's press: Space while it has the keyboard.
    KitAccessibility::setRole(this, QAccessible::Button);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void HoldToTalkButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return QWidget::keyPressEvent(event);
    event->accept();
    if (!event->isAutoRepeat()) setPressing(true);
}

void HoldToTalkButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return QWidget::keyReleaseEvent(event);
    event->accept();
    if (!event->isAutoRepeat()) setPressing(false);
}

void HoldToTalkButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setPressing(false);
}

void HoldToTalkButton::setInputs(bool active, const QColor& tint, const QColor& activeTint,
                                 std::function<void(bool)> onChange) {
    active_ = active;
    tint_ = tint;
    activeTint_ = activeTint;
    onChange_ = std::move(onChange);
    icon_->setActive(active);
    icon_->setForeground(active ? activeTint : tint);
}

void HoldToTalkButton::setPressing(bool pressing) {
    if (pressing == pressing_) return;
    pressing_ = pressing;
    if (onChange_) onChange_(pressing);
}

void HoldToTalkButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    setPressing(true);
}

void HoldToTalkButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    setPressing(false); // wherever the pointer is now
}

void HoldToTalkButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setPressing(false);
}

bool HoldToTalkButton::event(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse) setPressing(false);
    return QWidget::event(event);
}

PillCrossFade::PillCrossFade(QWidget* target, const QString& name)
    : QWidget(target->parentWidget()), target_(target), line_(new QTimeLine(Animation::quick().durationMs, this)) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    line_->setObjectName(name + QStringLiteral("Steps"));
    line_->setEasingCurve(Animation::quick().easing);
    line_->setUpdateInterval(kCrossFadeStepMs);
    connect(line_, &QTimeLine::valueChanged, this, [this](qreal value) {
        applyProgress(value);
        // Also when a held time line is moved to its end.
        if (line_->currentTime() >= line_->duration()) finish();
    });
    connect(line_, &QTimeLine::finished, this, [this] { finish(); });
}

bool PillCrossFade::isFading() const {
    return line_->state() != QTimeLine::NotRunning;
}

void PillCrossFade::prepare(const QString& key) {
    if (key_ == key) return;
    const bool first = !key_;
    key_ = key;
    if (first) return;
    finish();
    if (ViewEnvironment::of(target_).reduceMotion() || !target_->isVisible() || FrameClock::isFixed() ||
        target_->size().isEmpty())
        return;
    // Taken before anything changes and with no fade on the target, so it is the old content whole.
    outgoing_ = target_->grab();
    setGeometry(target_->geometry());
    auto* effect = new QGraphicsOpacityEffect(target_);
    target_->setGraphicsEffect(effect);
    applyProgress(0);
    show();
    raise();
    line_->setCurrentTime(0);
    line_->start();
}

void PillCrossFade::applyProgress(qreal value) {
    progress_ = value;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target_->graphicsEffect())) effect->setOpacity(value);
    update();
}

void PillCrossFade::finish() {
    line_->stop();
    progress_ = 1;
    outgoing_ = QPixmap();
    hide();
    // Only our own effect: a target that shows at rest carries none.
    if (qobject_cast<QGraphicsOpacityEffect*>(target_->graphicsEffect())) target_->setGraphicsEffect(nullptr);
}

void PillCrossFade::paintEvent(QPaintEvent*) {
    if (outgoing_.isNull()) return;
    QPainter painter(this);
    painter.setOpacity(1 - progress_);
    painter.drawPixmap(0, 0, outgoing_);
}

} // namespace pemmo
