#include "panel/LiveCaptionLane.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/L10n.h"
#include "panel/PanelStyle.h"
#include "panel/TailTicker.h"
#include "platform/UserDefaults.h"
#include "ui/DotView.h"
#include "ui/FrameClock.h"
#include "ui/FrameTicker.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"
#include "ui/DrawingKey.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr double kBreathSeconds = 1.1;
constexpr double kBreathLow = 0.55;

int laneRound(double value) { return int(std::round(value)); }

QColor whiteAt(double opacity) {
    QColor white(Qt::white);
    white.setAlphaF(float(opacity));
    return white;
}

// The breathing "Listening…": one line painted at the opacity its function gives.
class ListeningText final : public QWidget {
public:
    explicit ListeningText(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const QString& text, const QFont& font, const QColor& color) {
        text_ = text;
        font_ = font;
        color_ = color;
        updateGeometry();
        update();
    }
    std::function<double()> opacity;
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font_);
        return QSize(int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height())));
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setOpacity(opacity ? opacity() : 1.0);
        painter.setFont(font_);
        painter.setPen(color_);
        const QString shown = QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

// The 6 × 6 speaker dot.
void setLabelLook(QLabel* label, const QString& text, const QFont& font, const QColor& color) {
    label->setText(text);
    label->setFont(font);
    // Every line passes the speaker's look again: the same look repaints nothing (a new palette
    // would repaint the tag, and in the see-through panel the glass under it, once a line).
    const QPalette& current = label->palette();
    if (current.color(QPalette::WindowText) == color && current.color(QPalette::ButtonText) == color &&
        current.color(QPalette::Text) == color)
        return;
    // Inside a button a label takes the button's text role: set every text role.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

} // namespace

LiveCaptionLane::LiveCaptionLane(std::function<void()> onOpenTranscript, UserDefaults& defaults, QWidget* parent)
    : PemmoButton(std::move(onOpenTranscript), new QWidget(), parent), defaults_(defaults) {
    content_ = label();
    // It fills the width it is given; a long line scrolls inside instead of widening the strip.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);

    status_ = new QLabel(content_);
    status_->setTextFormat(Qt::PlainText);
    status_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* listening = new ListeningText(content_);
    listening->opacity = [this] { return isBreathing() ? breathingOpacity(FrameClock::now()) : 1.0; };
    placeholder_ = listening;

    speakerTag_ = new QWidget(content_);
    speakerTag_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* tag = new QHBoxLayout(speakerTag_);
    tag->setContentsMargins(0, 0, 0, 0);
    tag->setSpacing(5);
    dot_ = new DotView(6, QColor(), speakerTag_);
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    speakerName_ = new QLabel(speakerTag_);
    speakerName_->setTextFormat(Qt::PlainText);
    tag->addWidget(dot_, 0, Qt::AlignVCenter);
    tag->addWidget(speakerName_, 0, Qt::AlignVCenter);

    column_ = new QWidget(content_);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* lines = new QVBoxLayout(column_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    source_ = new TailTicker(column_);
    translation_ = new TailTicker(column_);
    lines->addWidget(source_);
    lines->addWidget(translation_);

    ticker_ = new TailTicker(content_);

    row->addWidget(status_, 0, Qt::AlignVCenter);
    row->addWidget(placeholder_, 1, Qt::AlignVCenter);
    row->addWidget(speakerTag_, 0, Qt::AlignVCenter);
    row->addWidget(column_, 1, Qt::AlignVCenter);
    row->addWidget(ticker_, 1, Qt::AlignVCenter);

    // About 15 frames a second, as the caret blinks: a slow fade between two close opacities
    // looks the same at that rate, and in the see-through panel each frame repaints the glass.
    breathing_ = new FrameTicker(placeholder_, 66, [this] { return isBreathing(); });

    KitAccessibility::setName(this, L10n::string(QStringLiteral("Live caption")));
    setToolTip(L10n::string(QStringLiteral("Open the live transcript")));
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &LiveCaptionLane::rebuild);
    // The settings window writes the display setting while the strip shows: it applies at once.
    connect(&defaults_, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kDisplayKey) && display() != display_) rebuild();
    });
    rebuild();
}

LiveCaptionLane::~LiveCaptionLane() = default;

QSize LiveCaptionLane::minimumSizeHint() const { return QSize(0, minimumHeight()); }

LiveCaptionLane::Shows LiveCaptionLane::decide(const Inputs& inputs, const QString& display) {
    if (inputs.paused) return Shows::status;
    if (!inputs.caption) return Shows::placeholder;
    const LiveCaption& caption = *inputs.caption;
    if (caption.translation && !caption.translation->isEmpty() && !caption.isPartial && display != u"source")
        return Shows::translated;
    return Shows::caption;
}

QString LiveCaptionLane::display() const {
    const QString raw = defaults_.string(QString::fromLatin1(kDisplayKey)).value_or(QStringLiteral("both"));
    return raw == u"source" || raw == u"translated" ? raw : QStringLiteral("both");
}

void LiveCaptionLane::setInputs(Inputs inputs) {
    // The capsule hands its inputs on at every clock tick: the same words, in the same setting,
    // are not laid out or painted again.
    if (inputs == inputs_ && builtFor_ == drawingKey(ViewEnvironment::of(this))) return;
    inputs_ = std::move(inputs);
    rebuild();
}

QString LiveCaptionLane::accessibleValue() const {
    if (inputs_.paused || !inputs_.caption) return inputs_.status;
    const LiveCaption& caption = *inputs_.caption;
    const QString words = caption.translation && !caption.translation->isEmpty() ? *caption.translation : caption.text;
    return caption.speaker + QStringLiteral(": ") + words;
}

bool LiveCaptionLane::isBreathing() const {
    return shows_ == Shows::placeholder && !ViewEnvironment::of(this).reduceMotion();
}

QString LiveCaptionLane::shortName(const QString& name, int limit) {
    const QString trimmed = name.trimmed();
    if (trimmed.size() <= limit) return trimmed;
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    const QString ellipsis = QStringLiteral("…");
    if (words.size() >= 2 && !words.last().isEmpty()) {
        const QString brief = words.first() + u' ' + words.last().front() + u'.';
        if (brief.size() <= limit) return brief;
        return words.first().left(limit - 1) + ellipsis;
    }
    return trimmed.left(limit - 1) + ellipsis;
}

double LiveCaptionLane::breathingOpacity(double seconds) {
    const double period = 2 * kBreathSeconds;
    double phase = std::fmod(seconds, period);
    if (phase < 0) phase += period;
    const double progress = phase < kBreathSeconds ? phase / kBreathSeconds : (period - phase) / kBreathSeconds;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
    return 1.0 - (1.0 - kBreathLow) * eased;
}

void LiveCaptionLane::rebuild() {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    builtFor_ = drawingKey(environment);
    display_ = display();
    shows_ = decide(inputs_, display_);
    const bool dark = inputs_.onDark;
    const double scale = inputs_.scale;
    const double reading = environment.readingScale();
    const int base = std::max(laneRound(13 * scale), 12);
    const int small = std::max(laneRound(12 * scale), 11);
    const QColor primary = dark ? QColor(Qt::white) : PanelStyle::primaryText(environment);
    const QColor secondary = dark ? whiteAt(0.72) : PanelStyle::secondaryText(environment);
    const QColor dim = dark ? whiteAt(0.5) : PanelStyle::tertiaryText(environment);
    const QFont tickerFont = Font::brand(base * reading, FontWeight::Regular);
    const qreal tickerLine = base * reading * 1.4;

    const bool showStatus = shows_ == Shows::status;
    status_->setVisible(showStatus);
    if (showStatus)
        setLabelLook(status_, inputs_.status, readingFont(this, small, FontWeight::Medium),
                     inputs_.statusTint.value_or(secondary));

    placeholder_->setVisible(shows_ == Shows::placeholder);
    if (shows_ == Shows::placeholder) {
        QFont italic = readingFont(this, base, FontWeight::Regular);
        italic.setItalic(true);
        static_cast<ListeningText*>(placeholder_)
            ->set(L10n::string(QStringLiteral("Listening…")), italic, secondary);
    }

    const bool tagged = shows_ == Shows::translated || shows_ == Shows::caption;
    speakerTag_->setVisible(tagged);
    if (tagged) {
        // The same speaker's dot repaints nothing.
        if (dotTint_ != inputs_.tint) {
            dotTint_ = inputs_.tint;
            static_cast<DotView*>(dot_)->setColor(inputs_.tint);
        }
        setLabelLook(speakerName_, shortName(inputs_.caption->speaker), readingFont(this, small, FontWeight::Medium),
                     primary);
    }

    column_->setVisible(shows_ == Shows::translated);
    if (shows_ == Shows::translated) {
        const double sourceSize = std::max(laneRound(0.86 * base), 11) * reading;
        const QFont sourceFont = Font::brand(sourceSize, FontWeight::Regular);
        source_->setVisible(display_ != u"translated");
        source_->setLine(inputs_.caption->text, sourceFont, dim, std::nullopt, sourceSize * 1.4);
        translation_->setLine(*inputs_.caption->translation, tickerFont, primary, std::nullopt, tickerLine);
    }

    const bool pausedWords = showStatus && inputs_.caption;
    ticker_->setVisible(shows_ == Shows::caption || pausedWords);
    if (pausedWords) {
        ticker_->setLine(inputs_.caption->text, tickerFont, dim, std::nullopt, tickerLine);
    } else if (shows_ == Shows::caption) {
        const LiveCaption& caption = *inputs_.caption;
        QColor color = primary;
        if (caption.isPartial && !isHovered()) color = secondary;
        ticker_->setLine(caption.text, tickerFont, color,
                         caption.isPartial ? std::optional<QColor>(inputs_.tint) : std::nullopt, tickerLine);
    }

    setMinimumHeight(int(std::ceil(std::max(base * reading * 1.4, 28.0))));
    KitAccessibility::setDescription(this, accessibleValue());
    breathing_->refresh();
    // The strip draws nothing of its own: each part repaints itself where it changed, so a new
    // line repaints the ticker (and a new speaker the tag), not the whole strip.
}

void LiveCaptionLane::showEvent(QShowEvent* event) {
    PemmoButton::showEvent(event);
    // Placed under another view environment since the last build (the host's, light or dark).
    rebuild();
}

void LiveCaptionLane::hoverChanged() {
    PemmoButton::hoverChanged();
    if (inputs_.caption && inputs_.caption->isPartial) rebuild();
}

} // namespace pemmo
