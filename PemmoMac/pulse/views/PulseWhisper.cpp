#include "pulse/views/PulseWhisper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseViewKit.h"
#include "ui/KitAccessibility.h"
#include "ui/OruOrbView.h"
#include "ui/InkText.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"

namespace pemmo {

using namespace pulseview;

namespace {

// The count on a capsule of the accent's primary colour, in the readable colour for that fill.
class WhisperBadge final : public QWidget {
public:
    explicit WhisperBadge(int count) : count_(count) {
        KitAccessibility::setName(this, trCount(QStringLiteral("%lld new"), count));
        setObjectName(QStringLiteral("whisperBadge"));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(badgeFont());
        return QSize(int(std::ceil(metrics.horizontalAdvance(QString::number(count_)) + 10)),
                     int(std::ceil(metrics.height() + 3)));
    }
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        const quint32 fill = ThemePalette::current().primaryHex;
        painter.fillPath(path, Color::fromHex(fill));
        painter.setPen(Color::fromHex(contrastingTextHex(fill)));
        painter.setFont(badgeFont());
        painter.drawText(box, Qt::AlignCenter, QString::number(count_));
    }

private:
    QFont badgeFont() const {
        return readingFont(this, 10, FontWeight::Semibold);
    }
    int count_;
};

} // namespace

PulseWhisper::PulseWhisper(PulseService& pulse, std::function<void()> onOpen, bool compact, QWidget* parent)
    : QWidget(parent), pulse_(&pulse), onOpen_(std::move(onOpen)), compact_(compact) {
    setObjectName(QStringLiteral("pulseWhisper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&pulse, &PulseService::changed, this, &PulseWhisper::rebuild);
    rebuild();
}

void PulseWhisper::rebuild() {
    if (!pulse_) return;
    const std::optional<QString> line = pulse_->whisperLine();
    const int fresh = pulse_->newCount();
    const QString when = !compact_ && pulse_->lastRefreshAt()
                             ? trText(QStringLiteral("Oru · %@"),
                                      {formatRelativeTime(*pulse_->lastRefreshAt(), pulse_->clock().now())})
                             : QString();
    QString key;
    if (line) key = *line + u'\x1f' + QString::number(fresh) + u'\x1f' + when + QString::number(int(pulse_->state()));
    if (built_ && key == shown_) return;
    built_ = true;
    shown_ = key;
    clearLayout(layout());
    button_ = nullptr;
    if (!line) {
        hide();
        return;
    }

    auto* plate = new Plate(12, [](const QWidget*) { return primary(0.07); }, [](const QWidget*) { return primary(0.18); });
    auto* content = new QHBoxLayout(plate);
    const int pad = compact_ ? 8 : 10;
    content->setContentsMargins(pad, pad, pad, pad);
    content->setSpacing(10);
    content->addWidget(new OruOrbView(pulse_->state(), compact_ ? 22 : 28, false), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* sentence = text(*line, compact_ ? 12 : 13, FontWeight::Medium, Ink::primary, !compact_);
    sentence->setObjectName(QStringLiteral("whisperLine"));
    if (!compact_) {
        // At most two lines, the second ending in an ellipsis when the sentence needs more.
        inktext::keepToLines(sentence, *line, 2);
    } else {
        // One line, ending in an ellipsis when the row is narrower than the sentence.
        sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        sentence->installEventFilter(this);
        sentence->setProperty("fullText", *line);
    }
    texts->addWidget(sentence);
    if (!when.isEmpty()) {
        QLabel* time = text(when, 11, FontWeight::Regular, Ink::secondary);
        time->setObjectName(QStringLiteral("whisperTime"));
        texts->addWidget(time);
    }
    content->addLayout(texts, 1);
    if (fresh >= 1) content->addWidget(new WhisperBadge(fresh), 0, Qt::AlignVCenter);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.right"), 9, FontWeight::Semibold);
    chevron->setForeground(Ink::tertiary);
    content->addWidget(chevron, 0, Qt::AlignVCenter);

    QPointer<PulseWhisper> self(this);
    button_ = plainButton(plate, [self] {
        if (self && self->onOpen_) self->onOpen_();
    }, QStringLiteral("whisperButton"));
    button_->setToolTip(l10n(QStringLiteral("Open Oru Pulse")));
    KitAccessibility::setName(button_, *line);
    layout()->addWidget(button_);
    button_->show();
    pulseview::restyle(this);
    // A whisper without a parent is a window of its own (a preview): its owner shows it.
    if (parentWidget() && isHidden()) show();
}

bool PulseWhisper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            const QString full = label->property("fullText").toString();
            label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pemmo
