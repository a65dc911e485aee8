#include "ui/PemmoConfirm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "ui/AccentButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

constexpr qreal kConfirmCardMaxWidth = 380;
constexpr int kConfirmCardPadding = 20;
constexpr int kConfirmCardMargin = 24;
constexpr int kConfirmIcon = 32;
const char* const kConfirmCardName = "pemmo.confirm.card";

struct ConfirmTint {
    QColor tint;
    QColor glyph;
};

ConfirmTint confirmTint(bool destructive, const ViewEnvironment& env) {
    if (destructive) return {Color::liveRed(), Color::liveRed()};
    return {Color::fromHex(ThemePalette::current().primaryHex), Color::themeAccent().resolve(env)};
}

// The cards alive now. Assistive technology asks about every object, including other libraries'
// objects whose classes carry no type information (the web engine's), so the question is answered
// by address alone: no call is made on an object that is not one of ours.
QSet<const QObject*>& liveConfirmCards() {
    static QSet<const QObject*> cards;
    return cards;
}

// The card reads to assistive technology as a dialog holding its texts and buttons.
QAccessibleInterface* confirmCardAccessible(const QString&, QObject* object) {
    if (!liveConfirmCards().contains(object)) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

// The card: its rounded surface, border and icon; texts and buttons are its children.
class ConfirmCardWidget final : public QWidget {
public:
    ConfirmCardWidget(QString symbol, bool destructive, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), destructive_(destructive) {
        setObjectName(QLatin1String(kConfirmCardName));
        liveConfirmCards().insert(this);
    }
    ~ConfirmCardWidget() override { liveConfirmCards().remove(this); }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(Color::surface().resolve(env));
        p.drawRoundedRect(box, 16, 16);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Color::ink().opacity(env.increaseContrast() ? 0.52 : 0.18).resolve(env), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
        const ConfirmTint tint = confirmTint(destructive_, env);
        const QRectF icon(kConfirmCardPadding, kConfirmCardPadding, kConfirmIcon, kConfirmIcon);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::withOpacity(tint.tint, 0.14));
        p.drawEllipse(icon);
        Symbols::paint(p, QRectF(icon.center().x() - 7, icon.center().y() - 7, 14, 14), symbol_, FontWeight::Medium,
                       tint.glyph);
    }

private:
    QString symbol_;
    bool destructive_;
};

} // namespace

PemmoConfirm::PemmoConfirm(QString title_, QString message_, QString action_, QString cancel_, QString symbol_,
                           bool destructive_, std::optional<QString> alternate_,
                           std::function<void()> performAlternate_, std::function<void()> perform_)
    : title(std::move(title_)), message(std::move(message_)), action(std::move(action_)), cancel(std::move(cancel_)),
      symbol(std::move(symbol_)), destructive(destructive_), alternate(std::move(alternate_)),
      performAlternate(std::move(performAlternate_)), perform(std::move(perform_)) {}

PemmoConfirmOverlay::PemmoConfirmOverlay(QWidget* host)
    : QWidget(host), host_(host), presence_(new AnimatedValue(this, 0)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&confirmCardAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    hide();
    setGeometry(host->rect());
    host->installEventFilter(this);
    presence_->onSettled = [this] { settle(); };
}

PemmoConfirmOverlay* confirmOverlay(QWidget* host) {
    if (auto* existing = host->findChild<PemmoConfirmOverlay*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new PemmoConfirmOverlay(host);
}

bool PemmoConfirmOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        layoutCard();
        takeBackdrop();
    }
    if (watched == host_ && event->type() == QEvent::ChildAdded && isVisible()) raise();
    return QWidget::eventFilter(watched, event);
}

void PemmoConfirmOverlay::setRequest(std::optional<PemmoConfirm> request) {
    const bool sameCard = request && request_ && request->id == request_->id;
    request_ = std::move(request);
    if (sameCard) return;
    // The old card goes at once (later: it may be answering from inside one of its buttons).
    if (card_) {
        if (card_->isVisible()) snapshot_ = card_->grab();
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
        cancel_ = alternate_ = primary_ = nullptr;
    }
    const bool reduceMotion = ViewEnvironment::of(this).reduceMotion();
    // Reduce Motion keeps a plain fade; otherwise the spring also scales the card.
    const AnimationCurve& curve = reduceMotion ? Animation::quick() : Animation::panelSpring();
    if (request_) {
        buildCard();
        if (!isVisible()) previousFocus_ = QApplication::focusWidget();
        setGeometry(host_->rect());
        show();
        raise();
        layoutCard();
        snapshot_ = card_->grab();
        card_->hide();
        setFocus(Qt::OtherFocusReason);
        presence_->jumpTo(0);
        presence_->animateTo(1, curve, false);
    } else if (isVisible()) {
        presence_->animateTo(0, curve, false);
    }
}

void PemmoConfirmOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    takeBackdrop();
}

void PemmoConfirmOverlay::takeBackdrop() {
    // Lifted over a page of another process (AbovePages.h), the overlay is a window of its own:
    // nothing under it is drawn again as it fades in and out, so it draws what lies under it
    // itself, as our window draws it (the page's pixels are not ours to blend).
    // Not while the card shows: it would be taken along (a window resized meanwhile fades out
    // without).
    backdrop_ = QPixmap();
    if (!isVisible() || !testAttribute(Qt::WA_NativeWindow) || (card_ && card_->isVisible())) return;
    takingBackdrop_ = true;
    backdrop_ = host_->grab();
    takingBackdrop_ = false;
}

void PemmoConfirmOverlay::settle() {
    if (presence_->value() >= 1 && request_ && card_) {
        card_->show();
        snapshot_ = QPixmap();
    } else if (presence_->value() <= 0 && !request_) {
        snapshot_ = QPixmap();
        hide();
        if (focusAfterClose) focusAfterClose();
        else if (previousFocus_) previousFocus_->setFocus(Qt::OtherFocusReason);
    }
    update();
}

void PemmoConfirmOverlay::buildCard() {
    const PemmoConfirm& r = *request_;
    card_ = new ConfirmCardWidget(r.symbol, r.destructive, this);
    KitAccessibility::setName(card_, r.title);
    KitAccessibility::setDescription(card_, r.message);

    auto* title = new QLabel(r.title, card_);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(readingFont(this, 15, FontWeight::Medium));
    title->setWordWrap(true);
    auto* message = new QLabel(r.message, card_);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(readingFont(this, 13, FontWeight::Regular));
    message->setWordWrap(true);
    const auto ink = [this, title, message] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        for (QLabel* label : {title, message}) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText,
                             label == title ? Color::labelPrimary().resolve(env) : Color::labelSecondary().resolve(env));
            label->setPalette(palette);
        }
    };
    title->setTextFormat(Qt::PlainText);
    message->setTextFormat(Qt::PlainText);
    ink();
    // The texts keep their ink in their palette: a new appearance inks them again.
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, title, ink);

    PemmoSoftButtonStyle soft;
    cancel_ = new PemmoButton([this] { answer(Answer::Dismiss); }, r.cancel, card_);
    cancel_->setButtonStyle(soft);
    if (r.alternate) {
        alternate_ = new PemmoButton([this] { answer(Answer::Alternate); }, *r.alternate, card_);
        alternate_->setButtonStyle(soft);
    }
    primary_ = new AccentButton(r.action, r.symbol, r.destructive, false, false, false,
                                [this] { answer(Answer::Primary); }, card_);
}

void PemmoConfirmOverlay::layoutCard() {
    if (!card_) return;
    const int cardWidth = int(std::min<qreal>(kConfirmCardMaxWidth, width() - 2 * kConfirmCardMargin));
    const int content = std::max(0, cardWidth - 2 * kConfirmCardPadding);
    auto* title = card_->findChild<QLabel*>(QStringLiteral("title"));
    auto* message = card_->findChild<QLabel*>(QStringLiteral("message"));
    const int textX = kConfirmCardPadding + kConfirmIcon + 12;
    const int textWidth = std::max(1, content - kConfirmIcon - 12);
    const int titleH = title->heightForWidth(textWidth);
    const int messageH = message->text().isEmpty() ? 0 : message->heightForWidth(textWidth);
    title->setGeometry(textX, kConfirmCardPadding, textWidth, titleH);
    message->setGeometry(textX, kConfirmCardPadding + titleH + 6, textWidth, messageH);
    const int headerH = std::max(kConfirmIcon, titleH + (messageH > 0 ? 6 + messageH : 0));

    // The preferred row, when it fits: space, cancel, alternate, primary; else a stack with the
    // primary action on top, all at the trailing edge.
    std::vector<PemmoButton*> row{cancel_};
    if (alternate_) row.push_back(alternate_);
    row.push_back(primary_);
    int rowWidth = 0, rowHeight = 0;
    for (PemmoButton* b : row) {
        rowWidth += b->sizeHint().width();
        rowHeight = std::max(rowHeight, b->sizeHint().height());
    }
    rowWidth += 10 * int(row.size() - 1);
    stacked_ = rowWidth > content;
    const int buttonsTop = kConfirmCardPadding + headerH + 14;
    const int right = kConfirmCardPadding + content;
    int buttonsH = 0;
    if (!stacked_) {
        int x = right;
        for (auto it = row.rbegin(); it != row.rend(); ++it) {
            const QSize s = (*it)->sizeHint();
            x -= s.width();
            (*it)->setGeometry(x, buttonsTop + (rowHeight - s.height()) / 2, s.width(), s.height());
            x -= 10;
        }
        buttonsH = rowHeight;
    } else {
        std::vector<PemmoButton*> stack{primary_};
        if (alternate_) stack.push_back(alternate_);
        stack.push_back(cancel_);
        int y = buttonsTop;
        for (PemmoButton* b : stack) {
            const QSize s = b->sizeHint();
            const int w = std::min(s.width(), content);
            b->setGeometry(right - w, y, w, s.height());
            y += s.height() + 8;
        }
        buttonsH = y - 8 - buttonsTop;
    }
    const int cardHeight = buttonsTop + buttonsH + kConfirmCardPadding;
    card_->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

void PemmoConfirmOverlay::answer(Answer answer) {
    if (!request_) return;
    // The request is cleared first; its closure runs from this copy and may store a new one.
    const PemmoConfirm answered = *request_;
    setRequest(std::nullopt);
    if (answer == Answer::Primary && answered.perform) answered.perform();
    if (answer == Answer::Alternate && answered.performAlternate) answered.performAlternate();
}

void PemmoConfirmOverlay::keyPressEvent(QKeyEvent* event) {
    if (!request_) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape: answer(Answer::Dismiss); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!request_->destructive) answer(Answer::Primary);
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void PemmoConfirmOverlay::mousePressEvent(QMouseEvent* event) {
    // The card takes its own clicks; anything reaching here is on the scrim.
    event->accept();
    if (request_) answer(Answer::Dismiss);
}

void PemmoConfirmOverlay::paintEvent(QPaintEvent*) {
    if (takingBackdrop_) return;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const qreal presence = std::clamp(presence_->value(), 0.0, 1.0);
    QPainter p(this);
    if (!backdrop_.isNull()) p.drawPixmap(0, 0, backdrop_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(presence);
    p.fillRect(rect(), Color::ink().opacity(0.22).resolve(env));
    const QRectF cardRect = card_ ? QRectF(card_->geometry()) : QRectF(QPointF(), snapshot_.deviceIndependentSize()).translated(
        (width() - snapshot_.deviceIndependentSize().width()) / 2, (height() - snapshot_.deviceIndependentSize().height()) / 2);
    if (cardRect.isEmpty()) return;
    // The springing card grows from 96 % about its centre; a fade alone under Reduce Motion.
    const qreal scale = env.reduceMotion() ? 1.0 : Kit::lerp(0.96, 1.0, presence_->value());
    p.translate(cardRect.center());
    p.scale(scale, scale);
    p.translate(-cardRect.center());
    QPainterPath cardShape;
    cardShape.addRoundedRect(cardRect, 16, 16);
    Kit::paintShadow(p, cardShape, QColor::fromRgbF(0, 0, 0, 0.28f), 30, QPointF(0, 14));
    if (!snapshot_.isNull() && (!card_ || !card_->isVisible())) p.drawPixmap(cardRect.topLeft(), snapshot_);
}

} // namespace pemmo
