#include "popover/MeetingRow.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "popover/OnboardingKit.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "records/MeetingLink.h"
#include "ui/Chip.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PlatformGlyph.h"
#include "ui/PulseDot.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

constexpr auto kRowReview = "Review (verb)";
constexpr auto kRowOpenBrief = "Open full brief";
constexpr auto kRowListen = "Listen";
constexpr auto kRowSendNotetaker = "Send Pemmo Notetaker";

QColor rowPrimary(qreal opacity) {
    QColor colour = Color::fromHex(ThemePalette::current().primaryHex);
    colour.setAlphaF(float(opacity));
    return colour;
}

// The start time (or "All day") in the brand face with steady digits, trailing-aligned.
class RowTime final : public QWidget {
public:
    RowTime(QString text, bool isNow, QWidget* parent) : QWidget(parent), text_(std::move(text)), isNow_(isNow) {
        setObjectName(QStringLiteral("meetingRowTime"));
        // Times line up in a 60-pixel column; a longer word ("Toute la journée") widens its row.
        setFixedWidth(std::max(60, int(std::ceil(numericTextWidth(text_, textFont())))));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    QColor colour() const { return inktext::inkColor(isNow_ ? inktext::Ink::danger : inktext::Ink::secondary, this); }
    QFont textFont() const { return Font::brand(12, isNow_ ? FontWeight::Semibold : FontWeight::Regular); }
    QSize sizeHint() const override { return QSize(width(), QFontMetrics(textFont()).height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(colour());
        const QFont font = textFont();
        const qreal width = numericTextWidth(text_, font);
        const QFontMetricsF metrics(font);
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        drawNumericText(painter, QPointF(this->width() - width, baseline), text_, font);
    }

private:
    QString text_;
    bool isNow_;
};

// The timeline: a faint vertical line through the row with the meeting's dot on it.
class RowMarker final : public QWidget {
public:
    enum class Dot { live, review, noLink, accent };
    RowMarker(Dot dot, QWidget* parent) : QWidget(parent), dot_(dot) {
        setObjectName(QStringLiteral("meetingRowMarker"));
        setFixedWidth(14);
        setMinimumHeight(14);
        setAttribute(Qt::WA_TranslucentBackground);
        if (dot_ == Dot::live) {
            pulse_ = new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 6, true, this);
            pulse_->resize(pulse_->sizeHint());
        }
    }
    Dot dot() const { return dot_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (pulse_) pulse_->move((width() - pulse_->width()) / 2, (height() - pulse_->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal x = width() / 2.0;
        painter.fillRect(QRectF(x - 0.5, 0, 1, height()), rowPrimary(0.08));
        if (dot_ == Dot::live) return;
        QColor fill;
        if (dot_ == Dot::accent) {
            fill = rowPrimary(1);
        } else {
            fill = Color::ink().opacity(dot_ == Dot::review ? 0.76 * 0.35 : 0.76 * 0.60).resolve(this);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QPointF(x, height() / 2.0), 3, 3);
    }

private:
    Dot dot_;
    PulseDot* pulse_ = nullptr;
};

// The row's content as one button: a click anywhere on it opens the brief or the review. Its
// layout lets a two-line title claim its height.
class RowMainButton final : public QAbstractButton {
public:
    RowMainButton(std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("meetingRowMain"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) action();
        });
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

MeetingRowLook MeetingRow::look(const CalendarEvent& event, bool isRecording, bool isRecorded, bool canSendNotetaker,
                                bool canStart, bool hover, const QDateTime& now) {
    MeetingRowLook look;
    look.ended = event.endTime < now;
    look.reviewMode = look.ended || (isRecorded && !isRecording);
    look.isNow = event.startTime <= now && now < event.endTime && !look.reviewMode;
    look.offersListen = !look.reviewMode && !isRecording && canStart && event.allDay != true;
    const bool hasNotes = event.hasNotes == true;
    if (isRecording) {
        look.trailing = MeetingRowLook::Trailing::live;
    } else if (isRecorded) {
        look.trailing = hover ? MeetingRowLook::Trailing::review : MeetingRowLook::Trailing::recorded;
    } else if (look.reviewMode && hasNotes) {
        look.trailing = MeetingRowLook::Trailing::notes;
    } else if (look.offersListen) {
        look.trailing = MeetingRowLook::Trailing::listen;
    }
    look.menu << QString::fromLatin1(look.reviewMode ? kRowReview : kRowOpenBrief);
    if (look.offersListen) {
        look.menu << QString::fromLatin1(kRowListen);
        if (canSendNotetaker) look.menu << QString::fromLatin1(kRowSendNotetaker);
    }
    if (MeetingLink::forEvent(event)) {
        look.menu << QStringLiteral("-") << QStringLiteral("Open the meeting link") << QStringLiteral("Copy link");
    }
    return look;
}

QString MeetingRow::timeText(const CalendarEvent& event) {
    return event.allDay == true ? L10n::string(QStringLiteral("All day")) : formatShortTime(event.startTime);
}

QString MeetingRow::peopleText(const CalendarEvent& event) {
    const qsizetype count = event.attendees ? event.attendees->size() : 0;
    if (count <= 1) return {};
    return onboarding::filled("%lld people", {onboarding::number(count)});
}

MeetingRow::MeetingRow(Input input, Actions actions, QDateTime now, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), actions_(std::move(actions)), now_(std::move(now)) {
    setObjectName(QStringLiteral("meetingRow"));
    setAttribute(Qt::WA_Hover);
    // Preferred, not fixed: a two-line title takes the height it needs for the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout_ = new QHBoxLayout(this);
    layout_->setSpacing(6);
    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setEasingCurve(Animation::quick().easing);
    hoverAnimation_->setDuration(Animation::quick().durationMs);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverAmount_ = value.toReal();
        update();
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &MeetingRow::restyle);
    rebuild();
}

MeetingRowLook MeetingRow::currentLook() const {
    return look(input_.event, input_.isRecording, input_.isRecorded, input_.canSendNotetaker, input_.canStart, hover_, now_);
}

void MeetingRow::setNow(const QDateTime& now) {
    now_ = now;
    if (currentLook() != shown_) rebuild();
}

void MeetingRow::setHovered(bool hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    const qreal target = hover ? 1 : 0;
    hoverAnimation_->stop();
    if (ViewEnvironment::of(this).reduceMotion()) {
        hoverAmount_ = target;
        update();
    } else {
        hoverAnimation_->setStartValue(hoverAmount_);
        hoverAnimation_->setEndValue(target);
        hoverAnimation_->start();
    }
    if (currentLook() != shown_) rebuild();
}

void MeetingRow::restyle() {
    const bool compact = ViewEnvironment::of(this).readingDensity() == ReadingDensity::Compact;
    const int vertical = compact ? 5 : 9;
    layout_->setContentsMargins(6, vertical, 6, vertical);
    inktext::restyle(this);
    if (auto* title = findChild<QLabel*>(QStringLiteral("meetingRowTitle")))
        title->setMaximumHeight(2 * QFontMetrics(title->font()).lineSpacing() + 4);
    update();
}

void MeetingRow::rebuild() {
    onboarding::clearSection(layout_);
    shown_ = currentLook();
    const MeetingRowLook& look = shown_;
    const std::optional<MeetingLink> link = MeetingLink::forEvent(input_.event);

    auto* main = new RowMainButton(look.reviewMode ? actions_.onReview : actions_.onOpen, this);
    main->setToolTip(L10n::string(QString::fromLatin1(look.reviewMode ? kRowReview : kRowOpenBrief)));
    main->setMinimumHeight(40);
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QWidget* content = main;
    row->addWidget(new RowTime(timeText(input_.event), look.isNow, content), 0, Qt::AlignVCenter);
    const RowMarker::Dot dot = look.isNow ? RowMarker::Dot::live
                               : look.reviewMode ? RowMarker::Dot::review
                               : !link ? RowMarker::Dot::noLink
                                       : RowMarker::Dot::accent;
    row->addWidget(new RowMarker(dot, content));
    auto* glyph = new PlatformGlyph(link ? std::optional(link->platform) : std::nullopt, 18, content);
    if (look.reviewMode) {
        auto* faded = new QGraphicsOpacityEffect(glyph);
        faded->setOpacity(0.5);
        glyph->setGraphicsEffect(faded);
    }
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = inktext::label(input_.event.title, 13, look.isNow ? FontWeight::Semibold : FontWeight::Regular,
                                   look.reviewMode ? inktext::Ink::secondary : inktext::Ink::primary,
                                   inktext::Face::reading, content);
    title->setObjectName(QStringLiteral("meetingRowTitle"));
    title->setWordWrap(true);
    inktext::keepToLines(title, input_.event.title, 2);
    texts->addWidget(title);
    if (const QString people = peopleText(input_.event); !people.isEmpty()) {
        QLabel* line = inktext::label(people, 11, FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, content);
        line->setObjectName(QStringLiteral("meetingRowPeople"));
        texts->addWidget(line);
    }
    // Centred between stretches (an aligned layout would lose the title's height for its width).
    texts->insertStretch(0, 1);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Read as one button: the time, the title and who attends.
    QStringList spoken{timeText(input_.event), input_.event.title};
    if (const QString people = peopleText(input_.event); !people.isEmpty()) spoken << people;
    KitAccessibility::setName(main, spoken.join(QStringLiteral(", ")));
    layout_->addWidget(main, 1);

    const AdaptiveColor secondaryTint = Color::ink().opacity(0.76);
    switch (look.trailing) {
    case MeetingRowLook::Trailing::live: {
        auto* chip = new Chip(L10n::string(QStringLiteral("LIVE")), AdaptiveColor::fixed(Color::liveRed()), std::nullopt, this);
        chip->setObjectName(QStringLiteral("meetingRowLive"));
        layout_->addWidget(chip, 0, Qt::AlignVCenter);
        break;
    }
    case MeetingRowLook::Trailing::review: {
        PemmoButton* review = onboarding::softButton(QString::fromLatin1(kRowReview), actions_.onReview, this);
        review->setObjectName(QStringLiteral("meetingRowReview"));
        layout_->addWidget(review, 0, Qt::AlignVCenter);
        break;
    }
    case MeetingRowLook::Trailing::recorded: {
        auto* chip = new Chip(L10n::string(QStringLiteral("Recorded")), AdaptiveColor::fixed(rowPrimary(1)),
                              QStringLiteral("checkmark"), this);
        chip->setObjectName(QStringLiteral("meetingRowRecorded"));
        layout_->addWidget(chip, 0, Qt::AlignVCenter);
        break;
    }
    case MeetingRowLook::Trailing::notes: {
        auto* notes = new IconButton(QStringLiteral("doc.text.fill"), Color::themeAccent(), std::nullopt, 28,
                                     L10n::string(QStringLiteral("Open the notes")), actions_.onReview, this);
        notes->setObjectName(QStringLiteral("meetingRowNotes"));
        layout_->addWidget(notes, 0, Qt::AlignVCenter);
        break;
    }
    case MeetingRowLook::Trailing::listen: {
        if (input_.canSendNotetaker) {
            auto* send = new IconButton(QStringLiteral("person.wave.2.fill"), secondaryTint, std::nullopt, 28,
                                        L10n::string(QString::fromLatin1(kRowSendNotetaker)), actions_.onSendNotetaker, this);
            send->setObjectName(QStringLiteral("meetingRowSendNotetaker"));
            layout_->addWidget(send, 0, Qt::AlignVCenter);
        }
        PemmoButton* listen = onboarding::softButton(QString::fromLatin1(kRowListen), actions_.onListen, this);
        listen->setObjectName(QStringLiteral("meetingRowListen"));
        layout_->addWidget(listen, 0, Qt::AlignVCenter);
        break;
    }
    case MeetingRowLook::Trailing::none: break;
    }
    restyle();
}

QMenu* MeetingRow::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const MeetingRowLook look = currentLook();
    const auto run = [](const std::function<void()>& f) {
        return [f] {
            if (f) f();
        };
    };
    for (const QString& title : look.menu) {
        if (title == QLatin1String("-")) {
            menu->addSeparator();
        } else if (title == QLatin1String(kRowReview)) {
            menu->addAction(literalText(L10n::string(title)), run(actions_.onReview));
        } else if (title == QLatin1String(kRowOpenBrief)) {
            menu->addAction(literalText(L10n::string(title)), run(actions_.onOpen));
        } else if (title == QLatin1String(kRowListen)) {
            menu->addAction(literalText(L10n::string(title)), run(actions_.onListen));
        } else if (title == QLatin1String(kRowSendNotetaker)) {
            menu->addAction(literalText(L10n::string(title)), run(actions_.onSendNotetaker));
        } else if (title == QLatin1String("Open the meeting link")) {
            menu->addAction(literalText(L10n::string(title)), this, &MeetingRow::openLink);
        } else {
            menu->addAction(literalText(L10n::string(title)), this, &MeetingRow::copyLink);
        }
    }
    return menu;
}

void MeetingRow::openLink() const {
    if (const auto link = MeetingLink::forEvent(input_.event)) QDesktopServices::openUrl(link->url);
}

void MeetingRow::copyLink() const {
    const auto link = MeetingLink::forEvent(input_.event);
    if (!link) return;
    // Whatever the clipboard held goes: only the address stays, as plain text.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link->url.toString(QUrl::FullyEncoded));
    announce(L10n::string(QStringLiteral("Copied")), false);
}

QColor MeetingRow::timeColour() const {
    // RowTime has no meta-object of its own (findChild asks for one): found by name, then cast.
    const auto* time = dynamic_cast<const RowTime*>(findChild<QWidget*>(QStringLiteral("meetingRowTime")));
    return time ? time->colour() : QColor();
}

void MeetingRow::paintEvent(QPaintEvent*) {
    if (hoverAmount_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, rowPrimary(0.05 * hoverAmount_));
}

void MeetingRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void MeetingRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void MeetingRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace pemmo
