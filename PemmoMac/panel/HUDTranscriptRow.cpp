#include "panel/HUDTranscriptRow.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <cmath>

#include "foundation/L10n.h"
#include "panel/HUDTranscriptView.h"
#include "panel/LiveCaret.h"
#include "panel/PanelStyle.h"
#include "panel/TranscriptRules.h"
#include "ui/AppearanceAudit.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kTrRowPadX = 10;
constexpr int kTrRowPadY = 7;
constexpr int kTrRowBarWidth = 3;
constexpr int kTrRowBarGap = 10;
constexpr int kTrRowHeaderGap = 4;
constexpr qreal kTrRowRadius = 12;

QLabel* trRowLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The "Copied" mark over a row's corner: a capsule on the panel's canvas that fades in when the
// line is copied and out when the mark clears. It stays a widget of its own so the fade covers
// the capsule and its label alike; under Reduce Motion (or when nothing is on screen) it simply
// shows or hides.
class TrCopiedBadge final : public QWidget {
public:
    explicit TrCopiedBadge(QWidget* row) : QWidget(row) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        fade_ = new QGraphicsOpacityEffect(this);
        fade_->setOpacity(0);
        setGraphicsEffect(fade_);
        animation_ = new QPropertyAnimation(fade_, "opacity", this);
        QObject::connect(animation_, &QAbstractAnimation::finished, this, [this] { settle(); });
        hide();
    }

    // Fades towards shown or hidden; `animated` false jumps there.
    void setShown(bool shown, bool animated) {
        const qreal target = shown ? 1.0 : 0.0;
        const bool running = animation_->state() == QAbstractAnimation::Running;
        if (running ? animation_->endValue().toReal() == target : fade_->opacity() == target) return;
        animation_->stop();
        if (shown) show();
        if (!animated || !parentWidget()->isVisible() || FrameClock::isFixed()) {
            fade_->setOpacity(target);
            settle();
            return;
        }
        // A fully shown badge draws without the effect; it comes back for the fade.
        fade_->setEnabled(true);
        animation_->setStartValue(fade_->opacity());
        animation_->setEndValue(target);
        animation_->setDuration(Animation::quick().durationMs);
        animation_->setEasingCurve(Animation::quick().easing);
        animation_->start();
    }
    qreal opacity() const { return fade_->opacity(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect());
        QPainterPath pill;
        pill.addRoundedRect(b, b.height() / 2, b.height() / 2);
        p.fillPath(pill, Kit::withOpacity(Color::canvas().resolve(ViewEnvironment::of(this)), 0.96));
    }

private:
    void settle() {
        const bool shown = fade_->opacity() > 0.5;
        fade_->setEnabled(!shown);
        setVisible(shown);
    }

    QGraphicsOpacityEffect* fade_;
    QPropertyAnimation* animation_;
};

} // namespace

// The line's words, wrapped to the width, with the height for a width kept until the text, font
// or width changes. Where the last line ends is where a partial line's caret goes.
class TranscriptText final : public QWidget {
public:
    TranscriptText() { setAttribute(Qt::WA_TransparentForMouseEvents); }

    void set(const QString& text, const QFont& font, const QColor& color) {
        if (text != text_ || font != font_) {
            // Read as a text by the appearance audit, as a label's would be.
            if (text != text_) setProperty(kPaintedText, text);
            text_ = text;
            font_ = font;
            width_ = -1;
            updateGeometry();
        }
        color_ = color;
        update();
    }
    int heightFor(int width) const {
        layoutFor(width);
        return height_;
    }
    // Where the last line ends and its baseline, in this widget.
    QPointF lastLineEnd() const {
        layoutFor(width());
        return end_;
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        layoutFor(width());
        QPainter p(this);
        p.setPen(color_);
        layout_.draw(&p, QPointF(0, 0));
    }

private:
    void layoutFor(int width) const {
        if (width == width_) return;
        width_ = width;
        layout_.setText(text_);
        layout_.setFont(font_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        const qreal leading = 2;
        layout_.beginLayout();
        qreal y = 0;
        QTextLine last;
        while (true) {
            QTextLine line = layout_.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height() + leading;
            last = line;
        }
        layout_.endLayout();
        height_ = int(std::ceil(std::max<qreal>(0, y - leading)));
        end_ = last.isValid() ? QPointF(last.naturalTextWidth(), last.y() + last.ascent()) : QPointF(0, 0);
    }

    QString text_;
    QFont font_;
    QColor color_;
    mutable QTextLayout layout_;
    mutable int width_ = -1;
    mutable int height_ = 0;
    mutable QPointF end_;
};

TranscriptRow::TranscriptRow(HUDTranscriptView& view) : QWidget(nullptr), view_(view) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Read as one line of the list: its speaker, time and words (the words are painted).
    KitAccessibility::setRole(this, QAccessible::ListItem);
    text_ = new TranscriptText;
    text_->setParent(this);
    ring_ = new AnimatedValue(this, 0);
}

void TranscriptRow::setLook(const Look& look) {
    if (!fresh_ && look == look_) return;
    const bool remeasure = fresh_ || look.line.text != look_.line.text || look.continues != look_.continues ||
                           look.textSize != look_.textSize || look.line.isPartial != look_.line.isPartial;
    const bool headerChanged = fresh_ || look.line.speaker != look_.line.speaker ||
                               look.line.startMs != look_.line.startMs || look.line.isPartial != look_.line.isPartial ||
                               look.voiceMenu != look_.voiceMenu || look.openAt != look_.openAt ||
                               look.textSize != look_.textSize || look.continues != look_.continues ||
                               look.inkLook != look_.inkLook;
    // The badge is inked once, as it is made: made again in another appearance.
    if (!fresh_ && look.inkLook != look_.inkLook && badge_) {
        delete badge_;
        badge_ = nullptr;
    }
    fresh_ = false;
    look_ = look;
    const ViewEnvironment& env = ViewEnvironment::of(&view_);
    if (headerChanged) rebuildHeader();
    // The ring fades in and out (ease-out, 0.4 s); at once under Reduce Motion.
    const AnimationCurve ringCurve{QEasingCurve(QEasingCurve::OutCubic), 400};
    if (ring_->target() != (look.highlighted ? 1.0 : 0.0))
        ring_->animateTo(look.highlighted ? 1.0 : 0.0, ringCurve, env.reduceMotion());
    text_->set(look.line.text, readingFont(&view_, look.textSize, FontWeight::Regular),
               look.line.isPartial ? PanelStyle::secondaryText(env) : PanelStyle::primaryText(env));
    if (look.line.isPartial) {
        if (!caret_) {
            caret_ = new LiveCaret(look.color, look.textSize * 0.95, this);
        }
        caret_->setTint(look.color);
        caret_->setCaretHeight(look.textSize * 0.95);
        caret_->show();
    } else if (caret_) {
        caret_->hide();
    }
    if (look.copied && !badge_) {
        auto* badge = new TrCopiedBadge(this);
        auto* row = new QHBoxLayout(badge);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(4);
        const QColor accent = PanelStyle::themeAccent(env);
        auto* icon = new SymbolIcon(QStringLiteral("checkmark"), transcript::smallSize(look.textSize), FontWeight::Semibold);
        icon->setForeground(accent);
        row->addWidget(icon);
        row->addWidget(trRowLabel(L10n::string(QStringLiteral("Copied")),
                                  readingFont(&view_, transcript::smallSize(look.textSize), FontWeight::Semibold), accent));
        badge->setObjectName(QStringLiteral("transcriptCopiedBadge"));
        badge_ = badge;
    }
    if (badge_) static_cast<TrCopiedBadge*>(badge_)->setShown(look.copied, !env.reduceMotion());
    KitAccessibility::setName(this, spokenText(look.line));
    if (remeasure) {
        cachedWidth_ = -1;
        updateGeometry();
    }
    place();
    update();
}

void TranscriptRow::rebuildHeader() {
    delete header_;
    header_ = nullptr;
    speakerLabel_ = nullptr;
    speakerButton_ = nullptr;
    speakerButtonText_ = nullptr;
    timeLabel_ = nullptr;
    timeButton_ = nullptr;
    timeButtonText_ = nullptr;
    speaking_ = nullptr;
    if (look_.continues) return;
    const ViewEnvironment& env = ViewEnvironment::of(&view_);
    const int small = transcript::smallSize(look_.textSize);
    header_ = new QWidget(this);
    header_->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QFont speakerFont = readingFont(&view_, small, FontWeight::Semibold);
    if (look_.voiceMenu) {
        auto* label = new QWidget;
        auto* inner = new QHBoxLayout(label);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(3);
        speakerButtonText_ = trRowLabel(look_.line.speaker, speakerFont, PanelStyle::primaryText(env));
        inner->addWidget(speakerButtonText_);
        auto* chevron = new SymbolIcon(QStringLiteral("chevron.down"), 7, FontWeight::Semibold);
        chevron->setForeground(PanelStyle::secondaryText(env));
        inner->addWidget(chevron, 0, Qt::AlignVCenter);
        const QString id = look_.line.id;
        speakerButton_ = new PemmoButton([this, id] {
            std::unique_ptr<QMenu> menu(view_.voiceMenu(id));
            if (menu && speakerButton_) menu->exec(speakerButton_->mapToGlobal(QPoint(0, speakerButton_->height())));
        }, label);
        speakerButton_->setObjectName(QStringLiteral("transcriptVoiceMenu"));
        const bool named = !view_.facts_.speakerNames.value(look_.line.speakerKey).trimmed().isEmpty();
        speakerButton_->setToolTip(L10n::string(named ? QStringLiteral("Change who this voice is")
                                                      : QStringLiteral("Who is speaking? Click to assign this voice")));
        row->addWidget(speakerButton_);
    } else {
        speakerLabel_ = trRowLabel(look_.line.speaker, speakerFont, PanelStyle::primaryText(env));
        row->addWidget(speakerLabel_);
    }
    const QString time = transcript::lineTime(look_.line.startMs);
    const QFont timeFont = Font::brand(small, FontWeight::Regular);
    if (look_.openAt) {
        auto* label = new QWidget;
        auto* inner = new QHBoxLayout(label);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(3);
        const QColor accent = PanelStyle::themeAccent(env);
        timeButtonText_ = trRowLabel(time, timeFont, accent);
        inner->addWidget(timeButtonText_);
        auto* play = new SymbolIcon(QStringLiteral("play.fill"), small - 2, FontWeight::Regular);
        play->setForeground(accent);
        inner->addWidget(play, 0, Qt::AlignVCenter);
        const qint64 seconds = std::max<qint64>(0, look_.line.startMs / 1000);
        timeButton_ = new PemmoButton([this, seconds] {
            if (view_.actions_.openAt) view_.actions_.openAt(seconds);
        }, label);
        timeButton_->setToolTip(L10n::string(QStringLiteral("Open the recording at this moment")));
        row->addWidget(timeButton_);
    } else {
        timeLabel_ = trRowLabel(time, timeFont, PanelStyle::secondaryText(env));
        row->addWidget(timeLabel_);
    }
    if (look_.line.isPartial) {
        speaking_ = trRowLabel(L10n::string(QStringLiteral("Speaking…")), readingFont(&view_, small, FontWeight::Regular),
                               PanelStyle::themeAccent(env));
        row->addWidget(speaking_);
    }
    row->addStretch(1);
    header_->show();
}

int TranscriptRow::heightFor(int width) const {
    if (width == cachedWidth_) return cachedHeight_;
    const int textWidth = std::max(1, width - kTrRowPadX * 2 - kTrRowBarWidth - kTrRowBarGap);
    int h = kTrRowPadY * 2 + text_->heightFor(textWidth);
    if (header_) h += header_->sizeHint().height() + kTrRowHeaderGap;
    cachedWidth_ = width;
    cachedHeight_ = h;
    return h;
}

void TranscriptRow::place() {
    const int left = kTrRowPadX + kTrRowBarWidth + kTrRowBarGap;
    const int textWidth = std::max(1, width() - left - kTrRowPadX);
    int y = kTrRowPadY;
    if (header_) {
        const int h = header_->sizeHint().height();
        header_->setGeometry(left, y, textWidth, h);
        y += h + kTrRowHeaderGap;
    }
    text_->setGeometry(left, y, textWidth, text_->heightFor(textWidth));
    if (caret_ && look_.line.isPartial) {
        const QPointF end = text_->lastLineEnd();
        const int h = int(std::lround(look_.textSize * 0.95));
        const int x = std::min(int(left + end.x() + 3), width() - kTrRowPadX);
        caret_->setGeometry(x, int(y + end.y() + 1 - h), int(LiveCaret::kWidth) + 1, h);
    }
    if (badge_) {
        const QSize s = badge_->sizeHint();
        badge_->setGeometry(width() - s.width() - 6, 6, s.width(), s.height());
        badge_->raise();
    }
}

void TranscriptRow::resizeEvent(QResizeEvent*) { place(); }

double TranscriptRow::backingStrength() const {
    return GlassPlate::strength(look_.panelOpacity, ViewEnvironment::of(this).reduceTransparency());
}

void TranscriptRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QRectF r = QRectF(rect());
    const double k = backingStrength();
    if (k > 0.001) GlassPlate::paintBacking(p, r, kTrRowRadius, k, env.appearance());
    if (look_.line.isPartial) {
        p.setPen(QPen(Kit::withOpacity(look_.color, 0.28), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kTrRowRadius, kTrRowRadius);
    }
    // The speaker bar, fainter while the line may still change.
    const QRectF bar(kTrRowPadX, kTrRowPadY + 2, kTrRowBarWidth, std::max<qreal>(0, height() - kTrRowPadY * 2 - 4));
    QPainterPath path;
    path.addRoundedRect(bar, 1.5, 1.5);
    p.fillPath(path, Kit::withOpacity(look_.color, look_.line.isPartial ? 0.5 : 0.9));
    if (ring_->value() > 0.001) {
        p.setPen(QPen(Kit::withOpacity(PanelStyle::accent(), 0.9 * ring_->value()), 1.5));
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), kTrRowRadius, kTrRowRadius);
    }
}

void TranscriptRow::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(view_.lineMenu(look_.line.id));
    if (menu) menu->exec(event->globalPos());
}

QString TranscriptRow::spokenText(const HUDTranscriptLine& line) {
    QStringList parts;
    if (!line.speaker.trimmed().isEmpty()) parts << line.speaker;
    parts << transcript::lineTime(line.startMs) << line.text;
    return parts.join(QStringLiteral(", "));
}

bool TranscriptRow::showsHeader() const { return header_ != nullptr; }
bool TranscriptRow::showsCaret() const { return caret_ && look_.line.isPartial; }
bool TranscriptRow::showsSpeaking() const { return speaking_ != nullptr; }
bool TranscriptRow::showsCopiedBadge() const { return badge_ && look_.copied; }
bool TranscriptRow::badgeOnScreen() const { return badge_ && badge_->isVisible(); }
qreal TranscriptRow::badgeOpacity() const { return badge_ ? static_cast<TrCopiedBadge*>(badge_)->opacity() : 0; }
QString TranscriptRow::timeText() const {
    if (timeButtonText_) return timeButtonText_->text();
    return timeLabel_ ? timeLabel_->text() : QString();
}
QString TranscriptRow::speakerText() const {
    if (speakerButtonText_) return speakerButtonText_->text();
    return speakerLabel_ ? speakerLabel_->text() : QString();
}

TranscriptListContent::TranscriptListContent(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TranscriptListContent::setRows(const QList<TranscriptRow*>& rows, const QList<int>& spacing) {
    rows_ = rows;
    spacing_ = spacing;
}

void TranscriptListContent::relayout(int width) {
    constexpr int kSide = 14;
    const int inner = std::max(1, width - kSide * 2);
    int y = 0;
    if (note_ && note_->isVisibleTo(this)) {
        const int h = note_->heightForWidth(inner - 20);
        note_->setGeometry(kSide + 10, 8, inner - 20, h);
        y = 8 + h;
    }
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        TranscriptRow* row = rows_[i];
        y += spacing_.value(i);
        const int h = row->heightFor(inner);
        row->setGeometry(kSide, y, inner, h);
        y += h;
    }
    y += 1 + kSide; // the bottom anchor and the padding under it
    height_ = y;
    if (size() != QSize(width, y)) resize(width, y);
}

} // namespace pemmo
