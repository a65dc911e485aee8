#include "meetings/views/VideoCaptureStatusRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "meetings/views/EndlessAnimation.h"
#include "platform/x11/ShareableContent.h"
#include "ui/FrameClock.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/WrappedLabel.h"

namespace pemmo {

namespace {

constexpr qreal kVideoDisc = 28;
constexpr double kVideoPulseSeconds = 1.6;

QColor videoTintColor(VideoCaptureStatusRow::Tint tint, const ViewEnvironment& environment) {
    switch (tint) {
    case VideoCaptureStatusRow::Tint::warning: return Color::warning().resolve(environment);
    case VideoCaptureStatusRow::Tint::liveRed: return Color::liveRed();
    case VideoCaptureStatusRow::Tint::accent: break;
    }
    return Color::fromHex(ThemePalette::current().primaryHex);
}

QColor videoSecondaryInk(const ViewEnvironment& environment) {
    QColor ink = Color::ink().resolve(environment);
    ink.setAlphaF(environment.increaseContrast() ? 0.90f : 0.76f);
    return ink;
}

void videoSetInk(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

// The tinted disc with the symbol, and the recording ring around it.
class VideoCaptureStatusDisc final : public QWidget {
public:
    explicit VideoCaptureStatusDisc(QWidget* parent) : QWidget(parent) {
        setFixedSize(int(kVideoDisc), int(kVideoDisc));
        pulse_ = new EndlessAnimation(this, [this] { return ringing && !ViewEnvironment::of(this).reduceMotion(); });
    }
    QString symbol;
    VideoCaptureStatusRow::Tint tint = VideoCaptureStatusRow::Tint::accent;
    bool ringing = false;
    void refresh() {
        pulse_->refresh();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        const QColor color = videoTintColor(tint, environment);
        QColor soft = color;
        soft.setAlphaF(0.16f);
        const QRectF disc(0, 0, kVideoDisc, kVideoDisc);
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawEllipse(disc);
        const QColor ink =
            tint == VideoCaptureStatusRow::Tint::accent ? Color::themeAccent().resolve(environment) : color;
        Symbols::paint(p, QRectF(8, 8, 12, 12), symbol, FontWeight::Semibold, ink);
        if (!ringing) return;
        const auto ring = VideoCaptureStatusRow::ringAt(FrameClock::now(), environment.reduceMotion());
        QColor red = Color::liveRed();
        red.setAlphaF(float(ring.opacity));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(red, 1.5));
        const qreal side = (kVideoDisc - 1.5) * ring.scale;
        p.drawEllipse(QRectF((kVideoDisc - side) / 2, (kVideoDisc - side) / 2, side, side));
    }

private:
    EndlessAnimation* pulse_;
};

// Digits drawn in equal cells so that a growing percentage does not jitter.
class NumericTextLabel final : public QWidget {
public:
    explicit NumericTextLabel(QWidget* parent) : QWidget(parent) {
        setFont(Font::brand(11, FontWeight::Medium));
    }
    QString text;
    void setText(const QString& value) {
        if (value == text) return;
        text = value;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        return QSize(int(std::ceil(numericTextWidth(text, font()))) + 1, QFontMetrics(font()).height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF metrics(font());
        drawNumericText(p, QPointF(0, (height() + metrics.ascent() - metrics.descent()) / 2), text, font());
    }
};

// The sentence: it keeps at least the height its lines need at its width.
class VideoCaptureSentence final : public QLabel {
public:
    explicit VideoCaptureSentence(QWidget* parent) : QLabel(parent) {}
    void fitHeight() {
        if (!isVisible()) return; // its width is known once laid out
        fitWrappedHeight(*this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fitHeight();
    }
};

// A thin rounded bar filled to its value, in the accent.
class VideoCaptureProgressLine final : public QWidget {
public:
    explicit VideoCaptureProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(4); }
    double value = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QColor track = Color::ink().resolve(environment);
        track.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        const QRectF bar(0, 0, width(), height());
        p.drawRoundedRect(bar, 2, 2);
        if (value <= 0) return;
        p.setBrush(Color::fromHex(ThemePalette::current().primaryHex));
        p.drawRoundedRect(QRectF(0, 0, width() * value, height()), 2, 2);
    }
};

std::optional<VideoCaptureStatusRow::Look> VideoCaptureStatusRow::look(const VideoRecorder::State& state) {
    using Kind = VideoRecorder::State::Kind;
    const auto make = [](const char* title, const char* sentence, const char* symbol, Tint tint) {
        return Look{L10n::string(QString::fromUtf8(title)), L10n::string(QString::fromUtf8(sentence)),
                    QString::fromLatin1(symbol), tint};
    };
    switch (state.kind()) {
    case Kind::off: return std::nullopt;
    case Kind::searching:
        // On Wayland the video waits for what the person shares, and a share they stopped does
        // not come back by itself.
        if (ShareableContent::isWaylandSession())
            return make("Video waiting",
                        "Video shows the window or screen you share in your desktop's sharing dialog. If sharing stopped, "
                        "pause and resume the recording to share again.",
                        "video.badge.ellipsis", Tint::warning);
        return make("Video waiting", "No meeting window on screen. Video continues when it is back.",
                    "video.badge.ellipsis", Tint::warning);
    case Kind::recording:
        return make("Recording video", "The meeting window is being saved as video with this recording.", "video.fill",
                    Tint::liveRed);
    case Kind::paused: return make("Video paused", "Video is paused with the recording.", "pause.fill", Tint::accent);
    case Kind::stopped:
        return make("Video not saved", "Video capture stopped. Your recording continues with audio only.",
                    "video.slash.fill", Tint::warning);
    case Kind::saving: return make("Saving video", "Finishing the video upload.", "arrow.up.circle", Tint::accent);
    case Kind::saved:
        return make("Video saved", "The video was added to this recording.", "checkmark.circle.fill", Tint::accent);
    case Kind::uploaded:
        return make("Video saved", "The video is uploaded and joins the recording once it is saved.",
                    "checkmark.circle.fill", Tint::accent);
    case Kind::failed:
        return make("Video not saved", "The video could not be saved. The recording has audio only.",
                    "video.slash.fill", Tint::warning);
    }
    return std::nullopt;
}

std::optional<int> VideoCaptureStatusRow::percent(const VideoRecorder::State& state) {
    if (!state.isSaving() || !(state.progress() > 0)) return std::nullopt;
    return int(std::lround(std::min(state.progress(), 1.0) * 100));
}

double VideoCaptureStatusRow::barValue(const VideoRecorder::State& state) {
    const double progress = state.progress();
    if (!std::isfinite(progress)) return 0;
    return std::clamp(progress, 0.0, 1.0);
}

VideoCaptureStatusRow::Ring VideoCaptureStatusRow::ringAt(double seconds, bool reduceMotion) {
    if (reduceMotion) return Ring{};
    const double t = EndlessAnimation::easedPhase(seconds, kVideoPulseSeconds);
    return Ring{0.55 * (1 - t), 1.0 + 0.35 * t};
}

VideoCaptureStatusRow::VideoCaptureStatusRow(VideoRecorder::State state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("videoCaptureStatusRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    disc_ = new VideoCaptureStatusDisc(this);
    row->addWidget(disc_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("videoStatusTitle"));
    percent_ = new NumericTextLabel(this);
    titleLine->addWidget(title_);
    titleLine->addWidget(percent_);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    sentence_ = new VideoCaptureSentence(this);
    sentence_->setTextFormat(Qt::PlainText);
    sentence_->setWordWrap(true);
    sentence_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sentence_->setObjectName(QStringLiteral("videoStatusSentence"));
    column->addWidget(sentence_);
    bar_ = new VideoCaptureProgressLine(this);
    column->addSpacing(3);
    column->addWidget(bar_);
    row->addLayout(column, 1);
    built_ = true;
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { restyle(); });
    apply();
}

void VideoCaptureStatusRow::setState(const VideoRecorder::State& state) {
    if (state == state_) return;
    state_ = state;
    apply();
}

QString VideoCaptureStatusRow::titleText() const {
    return title_->text();
}

QString VideoCaptureStatusRow::sentenceText() const {
    return sentence_->text();
}

QString VideoCaptureStatusRow::percentText() const {
    return percent_->isHidden() ? QString() : percent_->text;
}

bool VideoCaptureStatusRow::showsProgress() const {
    return !bar_->isHidden();
}

void VideoCaptureStatusRow::apply() {
    const auto shown = look(state_);
    // Never shown as a window of its own: a row without a parent yet only records that it hides.
    if (!shown) {
        if (!isHidden() || !parentWidget()) hide();
        return;
    }
    if (isHidden() && parentWidget() && testAttribute(Qt::WA_WState_ExplicitShowHide)) show();
    title_->setText(shown->title);
    sentence_->setText(shown->sentence);
    static_cast<VideoCaptureSentence*>(sentence_)->fitHeight();
    const auto share = percent(state_);
    percent_->setVisible(share.has_value());
    if (share) percent_->setText(QString::number(*share) + u'%');
    bar_->setVisible(state_.isSaving());
    bar_->value = barValue(state_);
    bar_->update();
    disc_->symbol = shown->symbol;
    disc_->tint = shown->tint;
    disc_->ringing = state_.kind() == VideoRecorder::State::Kind::recording;
    disc_->refresh();
    KitAccessibility::setName(this, shown->title + QStringLiteral(", ") + shown->sentence);
    restyle();
}

void VideoCaptureStatusRow::restyle() {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    title_->setFont(readingFont(title_, 13, FontWeight::Semibold));
    sentence_->setFont(readingFont(sentence_, 13, FontWeight::Regular));
    videoSetInk(title_, Color::textPrimary().resolve(environment));
    videoSetInk(sentence_, videoSecondaryInk(environment));
    videoSetInk(percent_, videoSecondaryInk(environment));
    disc_->update();
}

} // namespace pemmo
