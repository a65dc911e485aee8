#include "insights/views/CoachingNoticeRow.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "ui/DotView.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/Chip.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

constexpr quint32 kCoachingLime = 0x84CC16;
constexpr quint32 kCoachingLimeLight = 0xBEF264;

QString coachingBadgeSymbol(CoachingNotice::Kind kind) {
    switch (kind) {
    case CoachingNotice::Kind::feedbackRequested: return QStringLiteral("questionmark.bubble");
    case CoachingNotice::Kind::feedbackGiven: return QStringLiteral("text.bubble");
    case CoachingNotice::Kind::callScored: return QStringLiteral("checklist");
    }
    return {};
}

QColor coachingSecondary(const QWidget* widget) {
    const ViewEnvironment& environment = ViewEnvironment::of(widget);
    return Color::ink().opacity(environment.increaseContrast() ? 0.9 : 0.76).resolve(environment);
}

// The avatar with the notice's kind badge at its bottom-trailing corner, 4 points out.
class CoachingAvatar final : public QWidget {
public:
    CoachingAvatar(const QString& name, CoachingNotice::Kind kind, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(coachingBadgeSymbol(kind)) {
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        (new Avatar(name, std::nullopt, 30, this))->setGeometry(0, 0, 30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        const QRectF badge(19, 19, 15, 15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::accentInk().resolve(environment));
        painter.drawEllipse(badge);
        painter.setPen(QPen(Color::canvas().resolve(environment), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
        const QColor glyph = environment.isDark() ? Color::fromHex(contrastingTextHex(kCoachingLime)) : QColor(Qt::white);
        Symbols::paint(painter, QRectF(badge.center() - QPointF(4, 4), QSizeF(8, 8)), symbol_, FontWeight::Bold, glyph);
    }

private:
    QString symbol_;
};

class CoachingQuoteBar final : public QWidget {
public:
    explicit CoachingQuoteBar(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = Color::fromHex(kCoachingLime);
        color.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(0, 0, 2.5, height()), 1.5, 1.5);
    }
};

QLabel* coachingLabel(const QString& text, const QFont& font, bool wrap) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // names and quotes come from the service
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

void coachingSetColor(QLabel* label, const QColor& color) {
    if (!label) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color); // inside the header button
    label->setPalette(palette);
}

} // namespace

CoachingNoticeRow::CoachingNoticeRow(CoachingNotice notice, bool unread, std::optional<QDateTime> createdAt, bool answered,
                                     Actions actions, QWidget* parent)
    : QWidget(parent), notice_(std::move(notice)), unread_(unread), createdAt_(std::move(createdAt)), answered_(answered),
      actions_(std::move(actions)), now_([] { return QDateTime::currentDateTimeUtc(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(9);

    // Header: one button over avatar, texts and the trailing column.
    auto* headerContent = new QWidget;
    auto* headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(9);
    const QString actor = notice_.actorName.isEmpty() ? L10n::string(QStringLiteral("A teammate")) : notice_.actorName;
    headerRow->addWidget(new CoachingAvatar(actor, notice_.kind), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = coachingLabel(notice_.title(), readingFont(this, 13, unread_ ? FontWeight::Semibold : FontWeight::Regular), true);
    texts->addWidget(title_);
    auto* detailLine = new QHBoxLayout;
    detailLine->setSpacing(4);
    auto* detailIcon = new SymbolIcon(notice_.isPhoneCall ? QStringLiteral("phone") : QStringLiteral("waveform"), 9, FontWeight::Medium);
    detailIcon->setForeground(coachingSecondary(this));
    detailLine->addWidget(detailIcon);
    detail_ = coachingLabel(notice_.detail(), readingFont(this, 11, FontWeight::Regular), false);
    detailLine->addWidget(detail_, 1);
    texts->addLayout(detailLine);
    headerRow->addLayout(texts, 1);
    headerRow->addSpacing(6);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(5);
    trailing->setAlignment(Qt::AlignTop | Qt::AlignRight);
    auto* timeLine = new QHBoxLayout;
    timeLine->setSpacing(5);
    timeLine->addStretch(1);
    if (createdAt_) {
        time_ = coachingLabel(relativeTime(), readingFont(this, 11, FontWeight::Regular), false);
        timeLine->addWidget(time_);
    }
    if (unread_) timeLine->addWidget(new DotView(8, Color::themeAccent(kCoachingLime, kCoachingLimeLight)));
    trailing->addLayout(timeLine);
    if (const auto score = notice_.scoreText()) {
        trailing->addWidget(new Chip(*score, AdaptiveColor::fixed(Color::fromHex(kCoachingLime))), 0, Qt::AlignRight);
    } else if (answered_) {
        trailing->addWidget(new Chip(L10n::string(QStringLiteral("Answered")), Color::ink().opacity(0.7), QStringLiteral("checkmark")),
                            0, Qt::AlignRight);
    }
    headerRow->addLayout(trailing);

    auto* headerButton = new PemmoButton(actions_.open, headerContent);
    KitAccessibility::setName(headerButton, headerLabel());
    KitAccessibility::setDescription(headerButton, unread_ ? L10n::string(QStringLiteral("Unread")) : QString());
    header_ = headerButton;
    column->addWidget(headerButton);

    // Quote.
    if (!notice_.quote.isEmpty()) {
        auto* quoteRow = new QHBoxLayout;
        quoteRow->setSpacing(8);
        quoteRow->addWidget(new CoachingQuoteBar);
        quote_ = coachingLabel(QStringLiteral("\u201C") + notice_.quote + QStringLiteral("\u201D"),
                               readingFont(this, 12, FontWeight::Regular), true);
        quote_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        quote_->setMaximumHeight(QFontMetrics(quote_->font()).lineSpacing() * 4);
        quote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        quoteRow->addWidget(quote_, 1);
        column->addLayout(quoteRow);
    }

    // Actions line.
    auto* actionsLine = new QHBoxLayout;
    actionsLine->setSpacing(2);
    main_ = new AccentButton(notice_.actionTitle(answered_), QStringLiteral("arrow.up.right"), false, true, false, false, actions_.open);
    actionsLine->addWidget(main_);
    actionsLine->addSpacing(8);
    actionsLine->addStretch(1);
    const AdaptiveColor tint = Color::ink().opacity(0.76); // applyColors follows Increase Contrast
    if (actions_.markRead && unread_) {
        markReadButton_ = new IconButton(QStringLiteral("checkmark"), tint, std::nullopt, 28, L10n::string(QStringLiteral("Mark read")),
                                         actions_.markRead);
        actionsLine->addWidget(markReadButton_);
    }
    if (actions_.snooze) {
        snoozeButton_ = new IconButton(QStringLiteral("clock"), tint, std::nullopt, 28, L10n::string(QStringLiteral("Snooze 1 hour")),
                                       actions_.snooze);
        actionsLine->addWidget(snoozeButton_);
    }
    column->addLayout(actionsLine);

    applyColors();
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, &CoachingNoticeRow::applyColors,
            Qt::UniqueConnection);
    // A row shown under its own environment (a window's, the gallery's) follows that one too.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &CoachingNoticeRow::applyColors,
            Qt::UniqueConnection);
}

void CoachingNoticeRow::setNow(std::function<QDateTime()> now) {
    now_ = std::move(now);
    if (time_) time_->setText(relativeTime());
    if (auto* button = qobject_cast<PemmoButton*>(header_)) KitAccessibility::setName(button, headerLabel());
}

QString CoachingNoticeRow::relativeTime() const {
    return createdAt_ ? formatRelativeTime(*createdAt_, now_()) : QString();
}

QString CoachingNoticeRow::headerLabel() const {
    QStringList parts{notice_.title(), notice_.detail()};
    if (const auto score = notice_.scoreText()) parts << *score;
    if (answered_) parts << L10n::string(QStringLiteral("Answered"));
    if (createdAt_) parts << relativeTime();
    return parts.join(QStringLiteral(", "));
}

QMenu* CoachingNoticeRow::makeContextMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    const auto add = [menu](const QString& title, const Action& action) {
        QObject::connect(menu->addAction(literalText(title)), &QAction::triggered, menu, [action] {
            if (action) action();
        });
    };
    add(notice_.actionTitle(answered_), actions_.open);
    if (actions_.markRead && unread_) add(L10n::string(QStringLiteral("Mark read")), actions_.markRead);
    if (actions_.snooze) add(L10n::string(QStringLiteral("Snooze 1 hour")), actions_.snooze);
    if (actions_.copyLink || actions_.openInBrowser) menu->addSeparator();
    if (actions_.copyLink) add(L10n::string(QStringLiteral("Copy link")), actions_.copyLink);
    if (actions_.openInBrowser) add(L10n::string(QStringLiteral("Open in browser")), actions_.openInBrowser);
    return menu;
}

void CoachingNoticeRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CoachingNoticeRow::showEvent(QShowEvent* event) {
    // Placed under another environment since it was built: follow that one.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &CoachingNoticeRow::applyColors,
            Qt::UniqueConnection);
    applyColors();
    QWidget::showEvent(event);
}

void CoachingNoticeRow::applyColors() {
    coachingSetColor(title_, Color::textPrimary().resolve(this));
    coachingSetColor(detail_, coachingSecondary(this));
    coachingSetColor(time_, coachingSecondary(this));
    coachingSetColor(quote_, coachingSecondary(this));
    const AdaptiveColor tint = Color::ink().opacity(ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76);
    for (IconButton* button : {markReadButton_, snoozeButton_})
        if (button) button->setTint(tint);
    update();
}

void CoachingNoticeRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, Color::ink().opacity(0.04).resolve(this));
}

} // namespace pemmo
