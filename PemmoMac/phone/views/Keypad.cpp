#include "phone/views/Keypad.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "phone/views/PhoneStyle.h"
#include "platform/Clock.h"
#include "ui/Avatar.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace phoneui;

// ---- KeypadKey

KeypadKey::KeypadKey(QString digit, QString letters, int height, std::function<void()> onTap,
                     std::function<void()> onLongPress, Clock& clock, QWidget* parent)
    : QWidget(parent), digit_(std::move(digit)), letters_(std::move(letters)), height_(height), onTap_(std::move(onTap)),
      onLongPress_(std::move(onLongPress)), clock_(clock) {
    setObjectName(QStringLiteral("key") + digit_);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KitAccessibility::setName(this, L10n::format(L10n::string(QStringLiteral("Key %@")), {digit_}));
    // A key is a button to a reader, whose press types the digit as a tap does.
    KitAccessibility::setRole(this, QAccessible::Button);
    KitAccessibility::setPressHandler(this, [this] {
        if (onTap_) onTap_();
    });
}

KeypadKey::~KeypadKey() {
    longPress_.cancel();
}

QSize KeypadKey::sizeHint() const {
    return {60, height_};
}

QSize KeypadKey::minimumSizeHint() const {
    return {10, height_};
}

void KeypadKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (pressed_) {
        // Shrinks a little about its centre while held.
        const QPointF c = r.center();
        r = QRectF(c.x() - r.width() * 0.485, c.y() - r.height() * 0.485, r.width() * 0.97, r.height() * 0.97);
    }
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    const qreal fill = pressed_ ? 0.16 : hover_ ? 0.10 : 0.06;
    p.fillPath(shape, Color::ink().opacity(fill).resolve(environment));
    p.setPen(QPen(Color::tintedPanel(environment).resolve(environment), 1));
    p.drawPath(shape);

    QFont digitFont = readingFont(this, 18, FontWeight::Medium);
    QFont letterFont = readingFont(this, 10, FontWeight::Semibold);
    letterFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const QFontMetricsF dm(digitFont), lm(letterFont);
    const qreal total = dm.height() + (letters_.isEmpty() ? 0 : 1 + lm.height());
    qreal y = r.center().y() - total / 2;
    p.setFont(digitFont);
    p.setPen(inkColor(Ink::primary, this));
    p.drawText(QRectF(r.left(), y, r.width(), dm.height()), Qt::AlignCenter, digit_);
    if (!letters_.isEmpty()) {
        y += dm.height() + 1;
        p.setFont(letterFont);
        p.setPen(inkColor(Ink::tertiary, this));
        p.drawText(QRectF(r.left(), y, r.width(), lm.height()), Qt::AlignCenter, letters_);
    }
}

void KeypadKey::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    longFired_ = false;
    pressAt_ = event->position().toPoint();
    longPress_.cancel();
    if (onLongPress_) {
        longPress_ = CancellationToken();
        spawn(this, waitLongPress(longPress_), "key long press");
    }
    update();
}

QCoro::Task<void> KeypadKey::waitLongPress(CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(longPressDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled() || !pressed_) co_return;
    longFired_ = true;
    if (onLongPress_) onLongPress_();
}

void KeypadKey::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && (event->position().toPoint() - pressAt_).manhattanLength() > longPressSlop) longPress_.cancel();
    QWidget::mouseMoveEvent(event);
}

void KeypadKey::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPress_.cancel();
    update();
    if (std::exchange(longFired_, false)) return; // the long press already acted
    if (onTap_) onTap_();
}

void KeypadKey::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QWidget::enterEvent(event);
}

void KeypadKey::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QWidget::leaveEvent(event);
}

void KeypadKey::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        pressed_ = false;
        longPress_.cancel();
    }
    QWidget::changeEvent(event);
}

// ---- Keypad

const std::array<Keypad::KeyFace, 12>& Keypad::keys() {
    static const std::array<KeyFace, 12> table{{{"1", ""},
                                                {"2", "ABC"},
                                                {"3", "DEF"},
                                                {"4", "GHI"},
                                                {"5", "JKL"},
                                                {"6", "MNO"},
                                                {"7", "PQRS"},
                                                {"8", "TUV"},
                                                {"9", "WXYZ"},
                                                {"*", ""},
                                                {"0", "+"},
                                                {"#", ""}}};
    return table;
}

Keypad::Keypad(std::function<void(const QString&)> onDigit, std::function<void()> onLongZero, bool compact, Clock& clock,
               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Keypad"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    int index = 0;
    for (const KeyFace& face : keys()) {
        const QString digit = QString::fromUtf8(face.digit);
        std::function<void()> longPress;
        if (digit == QLatin1String("0")) longPress = onLongZero;
        auto* key = new KeypadKey(digit, QString::fromUtf8(face.letters), compact ? 40 : 50,
                                  [onDigit, digit] { if (onDigit) onDigit(digit); }, longPress, clock, this);
        grid->addWidget(key, index / 3, index % 3);
        ++index;
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
}

KeypadKey* Keypad::key(const QString& digit) const {
    for (KeypadKey* key : findChildren<KeypadKey*>()) {
        if (key->digit() == digit) return key;
    }
    return nullptr;
}

// ---- RecentCallsList

QString RecentCallsList::directionLabel(RecentCall::Kind kind) {
    switch (kind) {
    case RecentCall::Kind::inbound: return L10n::tr("Inbound");
    case RecentCall::Kind::outbound: return L10n::tr("Outbound");
    case RecentCall::Kind::missed: return L10n::tr("Missed");
    case RecentCall::Kind::voicemail: return L10n::tr("Voicemail");
    }
    return {};
}

QString RecentCallsList::symbol(RecentCall::Kind kind) {
    switch (kind) {
    case RecentCall::Kind::inbound: return QStringLiteral("phone.arrow.down.left");
    case RecentCall::Kind::outbound: return QStringLiteral("phone.arrow.up.right");
    case RecentCall::Kind::missed: return QStringLiteral("phone.badge.waveform");
    case RecentCall::Kind::voicemail: return QStringLiteral("recordingtape");
    }
    return {};
}

QString RecentCallsList::detailText(const RecentCall& call, const QDateTime& now) {
    QString text = directionLabel(call.kind());
    if (call.createdAt) text += QStringLiteral(" · ") + formatRelativeTime(*call.createdAt, now);
    if (call.durationSeconds >= 1) text += QStringLiteral(" · ") + formatDuration(call.durationSeconds);
    return text;
}

namespace {
Ink kindInk(RecentCall::Kind kind) {
    switch (kind) {
    case RecentCall::Kind::inbound: return Ink::success;
    case RecentCall::Kind::outbound: return Ink::info;
    case RecentCall::Kind::missed: return Ink::danger;
    case RecentCall::Kind::voicemail: return Ink::warning;
    }
    return Ink::secondary;
}
} // namespace

RecentCallsList::RecentCallsList(const QList<RecentCall>& rows, bool canDial, std::function<void(const RecentCall&)> onCall,
                                 const QDateTime& now, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RecentCallsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* header = text(L10n::tr("Recent calls").toUpper(), 11, FontWeight::Medium, Ink::tertiary, this);
    column->addWidget(header);
    column->addSpacing(4);
    for (const RecentCall& call : rows.mid(0, maxRows)) {
        if (rowCount_ > 0) {
            auto* divider = new QWidget(this);
            divider->setObjectName(QStringLiteral("divider"));
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, Color::tintedPanel(ViewEnvironment::of(this)).resolve(this));
            divider->setPalette(palette);
            column->addWidget(divider);
        }
        ++rowCount_;
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("recentRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(10);
        const QString name = call.displayName();
        layout->addWidget(new Avatar(name, std::nullopt, 30, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* title = text(name, 13, FontWeight::Medium, Ink::primary, row);
        title->setObjectName(QStringLiteral("recentName"));
        texts->addWidget(title);
        auto* detail = new QHBoxLayout;
        detail->setSpacing(4);
        const RecentCall::Kind kind = call.kind();
        auto* icon = new SymbolIcon(symbol(kind), 9, FontWeight::Semibold, row);
        icon->setForeground(kindInk(kind));
        detail->addWidget(icon);
        QLabel* kindLabel = text(directionLabel(kind), 11, FontWeight::Regular, kindInk(kind), row);
        kindLabel->setObjectName(QStringLiteral("recentKind"));
        detail->addWidget(kindLabel);
        QString when;
        if (call.createdAt) when += QStringLiteral("· ") + formatRelativeTime(*call.createdAt, now);
        if (call.durationSeconds >= 1) when += (when.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("· ") +
                                               formatDuration(call.durationSeconds);
        if (!when.isEmpty()) detail->addWidget(text(when, 11, FontWeight::Regular, Ink::tertiary, row));
        detail->addStretch();
        texts->addLayout(detail);
        layout->addLayout(texts, 1);
        auto* back = new IconButton(QStringLiteral("phone.fill"), Color::onAccent(), Color::themeAccent(), 30,
                                    L10n::format(L10n::tr("Call back %@"), {name}), [onCall, call] { if (onCall) onCall(call); },
                                    row);
        back->setObjectName(QStringLiteral("callBack"));
        back->setEnabled(canDial);
        layout->addWidget(back);
        column->addWidget(row);
    }
    restyle(this);
}

} // namespace pemmo
