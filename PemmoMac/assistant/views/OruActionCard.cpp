#include "assistant/views/OruActionCard.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "assistant/AssistantTools.h"
#include "assistant/OruThread.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "tasks/TaskService.h"
#include "ui/AccentButton.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

int cardRound(qreal v) {
    return int(std::round(v));
}

QColor cardInk(const QWidget* w, qreal normal, qreal contrast) {
    return Color::ink().opacity(ViewEnvironment::of(w).increaseContrast() ? contrast : normal).resolve(w);
}

QColor cardAccent(const QWidget* w) {
    const ThemePalette& palette = ThemePalette::current();
    return Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(w);
}

QLabel* cardText(const QString& text, const QFont& font, const QColor& color, bool wrap = true) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // texts come from the service
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TranslucentBackground);
    if (wrap) label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// A symbol at a size, with an optional circle behind it.
class CardGlyph final : public QWidget {
public:
    CardGlyph(QString symbol, qreal size, FontWeight weight, QColor color, std::optional<QColor> circle, QSize frame)
        : symbol_(std::move(symbol)), size_(size), weight_(weight), color_(std::move(color)),
          circle_(std::move(circle)) {
        setFixedSize(frame);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (circle_) {
            p.setPen(Qt::NoPen);
            p.setBrush(*circle_);
            p.drawEllipse(QRectF(rect()));
        }
        const QRectF glyph(rect().center().x() + 0.5 - size_ / 2, rect().center().y() + 0.5 - size_ / 2, size_, size_);
        if (SymbolIcon::drawsSignalBars(symbol_)) SignalIcon::paintBars(p, glyph, color_, std::nullopt);
        else Symbols::paint(p, glyph, symbol_, weight_, color_);
    }

private:
    QString symbol_;
    qreal size_;
    FontWeight weight_;
    QColor color_;
    std::optional<QColor> circle_;
};

// Text and a trailing arrow in the accent: a link that stays in line with the card's text.
class CardLinkButton final : public PemmoButton {
public:
    CardLinkButton(const QString& title, QString symbol, qreal size, int bodySize, std::function<void()> action_)
        : PemmoButton(nullptr), symbol_(std::move(symbol)), glyph_(size - 4) {
        action = std::move(action_);
        setText(title);
        KitAccessibility::setName(this, title);
        font_ = readingFont(this, bodySize, FontWeight::Medium);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font_);
        return QSize(int(std::ceil(m.horizontalAdvance(text()) + 4 + glyph_)), std::max(28, int(std::ceil(m.height()))));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = cardAccent(this);
        if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.45);
        else if (isHovered()) color = color.lighter(115);
        p.setFont(font_);
        p.setPen(color);
        const QFontMetricsF m(font_);
        const qreal textWidth = m.horizontalAdvance(text());
        p.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        Symbols::paint(p, QRectF(textWidth + 4, (height() - glyph_) / 2, glyph_, glyph_), symbol_, FontWeight::Semibold,
                       color);
    }

private:
    QString symbol_;
    qreal glyph_;
    QFont font_;
};

// A quiet outlined button.
class CardSecondaryButton final : public PemmoButton {
public:
    CardSecondaryButton(const QString& title, int bodySize, std::function<void()> action_) : PemmoButton(nullptr) {
        action = std::move(action_);
        setText(title);
        KitAccessibility::setName(this, title);
        font_ = readingFont(this, bodySize, FontWeight::Medium);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font_);
        return QSize(int(std::ceil(m.horizontalAdvance(text()) + 20)), std::max(30, int(std::ceil(m.height() + 8))));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (isHovered()) p.fillPath(path, Color::ink().opacity(0.05).resolve(this));
        p.setPen(QPen(cardInk(this, 0.18, 0.52), 1));
        p.drawPath(path);
        p.setFont(font_);
        p.setPen(cardInk(this, 0.76, 0.9));
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

private:
    QFont font_;
};

// The small indeterminate progress indicator, turning while shown.
class CardSpinner final : public QWidget {
public:
    CardSpinner() {
        setFixedSize(int(Kit::kSpinnerDiameter), int(Kit::kSpinnerDiameter));
        timer_.setInterval(33);
        QObject::connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent*) override {
        if (!FrameClock::isFixed()) timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintSpinner(p, QRectF(rect()).center(), Kit::kSpinnerDiameter, cardInk(this, 0.76, 0.9),
                          FrameClock::now());
    }

private:
    QTimer timer_;
};

// The rounded box behind a drafted e-mail's body.
class CardBodyBox final : public QWidget {
public:
    CardBodyBox() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, Color::ink().opacity(0.05).resolve(this));
    }
};

QHBoxLayout* cardRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QVBoxLayout* cardColumn(QWidget* owner, int spacing) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

OruActionCard::OruActionCard(OruThread* thread, QUuid messageID, OruClientAction action, qreal size,
                             OruThreadActions actions, QWidget* parent)
    : QWidget(parent), thread_(thread), messageID_(messageID), action_(std::move(action)), size_(size),
      actions_(std::move(actions)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (thread_) connect(thread_, &OruThread::changed, this, &OruActionCard::sync);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &OruActionCard::rebuild);
    rebuild();
}

int OruActionCard::captionSize(qreal size) { return std::max(cardRound(size - 4), 10); }
int OruActionCard::bodySize(qreal size) { return std::max(cardRound(size - 1), 11); }
int OruActionCard::errorSize(qreal size) { return std::max(cardRound(size - 1), 12); }

QString OruActionCard::emailBody(const OruClientAction& action) {
    if (!action.raw.isObject()) return {};
    if (const QString* body = action.raw[QStringLiteral("body")].asString()) return *body;
    return {};
}

void OruActionCard::sync() {
    if (!thread_) return;
    for (const OruMessage& message : thread_->messages()) {
        if (message.id != messageID_) continue;
        for (const OruClientAction& action : message.actions) {
            if (action.id != action_.id) continue;
            if (action == action_) return;
            action_ = action;
            rebuild();
            return;
        }
    }
}

PemmoButton* OruActionCard::button(const QString& title) const {
    if (!content_) return nullptr;
    for (PemmoButton* b : content_->findChildren<PemmoButton*>())
        if (b->accessibleName() == title || b->text() == title) return b;
    return nullptr;
}

QStringList OruActionCard::texts() const {
    QStringList out;
    if (content_)
        for (QLabel* label : content_->findChildren<QLabel*>()) out.append(label->text());
    return out;
}

namespace {

// The host's task service creates the task; one that went away meanwhile creates nothing.
QCoro::Task<bool> createWith(QPointer<TaskService> tasks, TaskDraft draft) {
    if (!tasks) co_return false;
    const bool created = co_await tasks->create(std::move(draft));
    co_return created;
}

} // namespace

void OruActionCard::create() {
    if (!actions_.tasks || !thread_) return;
    QPointer<TaskService> tasks = actions_.tasks;
    OruThread::TaskCreator creator = [tasks](TaskDraft draft) { return createWith(tasks, std::move(draft)); };
    // The thread reads the action's state itself: a second click while saving does nothing.
    spawn(thread_.data(), thread_->saveTask(action_, messageID_, std::move(creator)), "create proposed task");
}

void OruActionCard::rebuild() {
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (QLayoutItem* item = outer->takeAt(0)) {
        // The old content may hold the button whose click led here: let it finish first.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    QWidget* inner = nullptr;
    switch (action_.kind) {
    case OruClientAction::Kind::receipt: inner = receiptContent(); break;
    case OruClientAction::Kind::createTask: inner = taskContent(); break;
    case OruClientAction::Kind::draftEmail: inner = emailContent(); break;
    case OruClientAction::Kind::open: inner = openContent(); break;
    }
    inner->setContentsMargins(11, 11, 11, 11);
    inner->setAttribute(Qt::WA_TranslucentBackground);
    content_ = inner;
    outer->addWidget(glassPlate(inner, 12, 0));
}

void OruActionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool receipt = action_.kind == OruClientAction::Kind::receipt;
    const QColor tint = Color::success().resolve(this);
    QColor fill = receipt ? tint : Color::ink().resolve(this);
    fill.setAlphaF(fill.alphaF() * (receipt ? 0.09 : 0.04));
    QColor stroke = receipt ? tint : Color::ink().resolve(this);
    stroke.setAlphaF(stroke.alphaF() * (receipt ? 0.28 : 0.1));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, fill);
    p.setPen(QPen(stroke, 1));
    p.drawPath(path);
}

void OruActionCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (revealed_) return;
    revealed_ = true;
    if (FrameClock::isFixed()) return;
    // Cards fade in as they appear (and rise 4 points unless Reduce Motion is on).
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    const bool still = ViewEnvironment::of(this).reduceMotion();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(Animation::quick().durationMs);
    animation->setEasingCurve(Animation::quick().easing);
    const QMargins margins = layout()->contentsMargins();
    connect(animation, &QVariantAnimation::valueChanged, this, [this, effect, still, margins](const QVariant& v) {
        const qreal t = v.toReal();
        effect->setOpacity(t);
        if (!still) layout()->setContentsMargins(margins.left(), margins.top() + cardRound(4 * (1 - t)), margins.right(),
                                                 std::max(0, margins.bottom() - cardRound(4 * (1 - t))));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, margins] {
        setGraphicsEffect(nullptr);
        layout()->setContentsMargins(margins);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QFont OruActionCard::captionFont() const {
    QFont caption = readingFont(this, captionSize(size_), FontWeight::Semibold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    caption.setCapitalization(QFont::AllUppercase);
    return caption;
}

QWidget* OruActionCard::accentGlyph(const QString& symbol, const QColor& accent) const {
    return new CardGlyph(symbol, size_, FontWeight::Medium, accent, std::nullopt,
                         QSize(cardRound(size_ + 2), cardRound(size_ + 2)));
}

// The caption over the card's text, and its title when asked.
QVBoxLayout* OruActionCard::headingColumn(bool withTitle) const {
    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(3);
    textColumn->addWidget(cardText(action_.label, captionFont(), cardInk(this, 0.65, 0.82)));
    if (withTitle)
        textColumn->addWidget(cardText(action_.title.value_or(QString()), readingFont(this, size_, FontWeight::Medium),
                                       Color::textPrimary().resolve(this)));
    return textColumn;
}

QWidget* OruActionCard::receiptContent() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setSpacing(10);
    symbol_ = assistantToolSymbol(receiptToolName(action_.type));
    row->addWidget(new CardGlyph(symbol_, size_ - 3, FontWeight::Semibold, Qt::white, Color::successDeep(), QSize(24, 24)),
                   0, Qt::AlignTop);
    auto* columnHolder = new QWidget;
    auto* column = cardColumn(columnHolder, 3);
    const QFont caption = captionFont();
    column->addWidget(cardText(action_.label, caption, Color::success().resolve(this)));
    if (action_.title && !action_.title->isEmpty())
        column->addWidget(cardText(*action_.title, readingFont(this, size_, FontWeight::Medium),
                                   Color::textPrimary().resolve(this)));
    if (action_.detail && !action_.detail->isEmpty())
        column->addWidget(cardText(*action_.detail, readingFont(this, bodySize(size_), FontWeight::Regular),
                                   cardInk(this, 0.76, 0.9)));
    row->addWidget(columnHolder, 1, Qt::AlignTop);
    if (action_.path) {
        const QString path = *action_.path;
        auto open = actions_.openPath;
        row->addWidget(new CardLinkButton(L10n::string(QStringLiteral("View")), QStringLiteral("arrow.up.right"), size_,
                                          bodySize(size_), [open, path] { if (open) open(path); }),
                       0, Qt::AlignTop);
    }
    return w;
}

QWidget* OruActionCard::taskContent() {
    auto* w = new QWidget;
    auto* column = cardColumn(w, 9);
    const QColor accent = cardAccent(this);
    auto* head = cardRow(10);
    symbol_ = QStringLiteral("checklist");
    head->addWidget(accentGlyph(symbol_, accent), 0, Qt::AlignTop);
    auto* textColumn = headingColumn(true);
    if (action_.detail)
        textColumn->addWidget(cardText(*action_.detail, readingFont(this, bodySize(size_), FontWeight::Regular),
                                       cardInk(this, 0.76, 0.9)));
    head->addLayout(textColumn, 1);
    column->addLayout(head);

    auto* status = cardRow(8);
    const QFont body = readingFont(this, bodySize(size_), FontWeight::Regular);
    switch (action_.status) {
    case OruClientAction::Status::proposed: {
        auto* createButton = new AccentButton(L10n::string(QStringLiteral("Create task")), QStringLiteral("checkmark"),
                                              false, true, false, false, [this] { create(); });
        KitAccessibility::setName(createButton, L10n::string(QStringLiteral("Create task")));
        createButton->setEnabled(!actions_.tasks.isNull());
        status->addWidget(createButton);
        QPointer<OruThread> thread = thread_;
        const QUuid messageID = messageID_, actionID = action_.id;
        status->addWidget(new CardSecondaryButton(L10n::string(QStringLiteral("Dismiss")), bodySize(size_),
                                                  [thread, messageID, actionID] {
                                                      if (thread) thread->dismissAction(messageID, actionID);
                                                  }));
        status->addStretch(1);
        break;
    }
    case OruClientAction::Status::saving:
        status->addWidget(new CardSpinner);
        status->addWidget(cardText(L10n::string(QStringLiteral("Creating…")), body, cardInk(this, 0.76, 0.9), false));
        status->addStretch(1);
        break;
    case OruClientAction::Status::done: {
        const QColor success = Color::success().resolve(this);
        status->addWidget(new CardGlyph(QStringLiteral("checkmark"), bodySize(size_), FontWeight::Medium, success,
                                        std::nullopt, QSize(bodySize(size_), bodySize(size_))));
        status->addWidget(cardText(L10n::string(QStringLiteral("Task created")),
                                   readingFont(this, bodySize(size_), FontWeight::Medium), success, false));
        status->addStretch(1);
        auto open = actions_.openPath;
        status->addWidget(new CardLinkButton(L10n::string(QStringLiteral("Open task")), QStringLiteral("arrow.up.right"),
                                             size_, bodySize(size_), [open] { if (open) open(QStringLiteral("/tasks")); }));
        break;
    }
    case OruClientAction::Status::error:
        status->addWidget(cardText(L10n::string(QStringLiteral("Couldn’t create it.")),
                                   readingFont(this, errorSize(size_), FontWeight::Regular),
                                   Color::failure().resolve(this), false));
        status->addWidget(new CardLinkButton(L10n::string(QStringLiteral("Retry")), QStringLiteral("arrow.clockwise"),
                                             size_, bodySize(size_), [this] { create(); }));
        status->addStretch(1);
        break;
    case OruClientAction::Status::dismissed:
        status->addWidget(cardText(L10n::string(QStringLiteral("Dismissed")), body, cardInk(this, 0.65, 0.82), false));
        status->addStretch(1);
        break;
    }
    column->addLayout(status);
    return w;
}

QWidget* OruActionCard::emailContent() {
    auto* w = new QWidget;
    auto* column = cardColumn(w, 9);
    auto* head = cardRow(10);
    symbol_ = QStringLiteral("envelope");
    head->addWidget(accentGlyph(symbol_, cardAccent(this)), 0, Qt::AlignTop);
    auto* textColumn = headingColumn(false);
    if (action_.detail) {
        const QFont font = readingFont(this, bodySize(size_), FontWeight::Regular);
        // One line: cut at the end.
        auto* detail = cardText(*action_.detail, font, cardInk(this, 0.76, 0.9), false);
        detail->setMinimumWidth(0);
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        textColumn->addWidget(detail);
    }
    textColumn->addWidget(cardText(action_.title.value_or(QString()), readingFont(this, size_, FontWeight::Medium),
                                   Color::textPrimary().resolve(this)));
    head->addLayout(textColumn, 1);
    column->addLayout(head);

    // The body in a box of at most 160 points, scrolling beyond.
    auto* bodyLabel = cardText(emailBody(action_), readingFont(this, bodySize(size_), FontWeight::Regular),
                               cardInk(this, 0.76, 0.9));
    bodyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bodyLabel->setContentsMargins(9, 9, 9, 9);
    bodyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("emailBody"));
    scroll->setWidget(bodyLabel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(160);
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->viewport()->setPalette(clear);
    bodyLabel->setAutoFillBackground(false);
    auto* box = new CardBodyBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(scroll);
    column->addWidget(box);

    auto* buttons = cardRow(8);
    QPointer<OruThread> thread = thread_;
    const QUuid messageID = messageID_;
    const OruClientAction action = action_;
    buttons->addWidget(new CardSecondaryButton(
        L10n::string(action_.copied ? QStringLiteral("Copied") : QStringLiteral("Copy")), bodySize(size_),
        [thread, messageID, action] {
            if (thread) thread->copyEmail(action, messageID);
        }));
    if (const std::optional<QUrl> mail = action_.mailtoURL()) {
        const QUrl url = *mail;
        buttons->addWidget(new CardSecondaryButton(L10n::string(QStringLiteral("Open in Mail")), bodySize(size_),
                                                   [url] { openOruURL(url); }));
    }
    buttons->addStretch(1);
    auto open = actions_.openPath;
    buttons->addWidget(new CardLinkButton(L10n::string(QStringLiteral("Compose in Pemmo")),
                                          QStringLiteral("arrow.up.right"), size_, bodySize(size_),
                                          [open] { if (open) open(QStringLiteral("/contacts?compose=1")); }));
    column->addLayout(buttons);
    return w;
}

QWidget* OruActionCard::openContent() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setSpacing(10);
    symbol_ = action_.type == u"open_record" ? QStringLiteral("arrow.up.right.square") : QStringLiteral("location");
    row->addWidget(accentGlyph(symbol_, cardAccent(this)), 0, Qt::AlignVCenter);
    auto* textColumn = headingColumn(true);
    row->addLayout(textColumn, 1);
    if (action_.path) {
        const QString path = *action_.path;
        auto open = actions_.openPath;
        auto* button = new AccentButton(L10n::string(QStringLiteral("Open")), QStringLiteral("arrow.up.right"), false, true,
                                        false, false, [open, path] { if (open) open(path); });
        KitAccessibility::setName(button, L10n::string(QStringLiteral("Open")));
        row->addWidget(button);
    }
    return w;
}

} // namespace pemmo
