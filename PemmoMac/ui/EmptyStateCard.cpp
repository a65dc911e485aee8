#include "ui/EmptyStateCard.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The symbol on its tinted 40 × 40 tile.
class EmptyStateIcon final : public QWidget {
public:
    EmptyStateIcon(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemePalette& palette = ThemePalette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(tile, Kit::withOpacity(Color::fromHex(palette.primaryHex), 0.14));
        const qreal glyph = 17;
        const QRectF box(QRectF(rect()).center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
        Symbols::paint(painter, box, symbol_, FontWeight::Medium, Color::themeAccent().resolve(this));
    }

private:
    QString symbol_;
};

} // namespace

EmptyStateCard::EmptyStateCard(QString symbol, QString title, std::optional<QString> message,
                               std::optional<QString> actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 18, 14, 18);
    stack->setSpacing(8);
    stack->addWidget(new EmptyStateIcon(std::move(symbol), this), 0, Qt::AlignHCenter);

    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title_);
    QString spoken = title;
    if (message) {
        message_ = new QLabel(*message, this);
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        message_->setAlignment(Qt::AlignHCenter);
        stack->addWidget(message_);
        spoken += QStringLiteral(", ") + *message;
    }
    if (actionTitle && action) {
        button_ = new PemmoButton(std::move(action), *actionTitle, this);
        PemmoSoftButtonStyle style;
        style.compact = true;
        button_->setButtonStyle(style);
        stack->addSpacing(2);
        stack->addWidget(button_, 0, Qt::AlignHCenter);
    }
    KitAccessibility::setName(this, spoken);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum); // as tall as its content
    applyEnvironment();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        applyEnvironment();
        update();
    });
}

void EmptyStateCard::applyEnvironment() {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    title_->setFont(readingFont(this, 13, FontWeight::Medium));
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, Color::labelPrimary().resolve(environment));
    title_->setPalette(titlePalette);
    if (message_) {
        message_->setFont(readingFont(this, 12, FontWeight::Regular));
        QPalette messagePalette = message_->palette();
        messagePalette.setColor(QPalette::WindowText, Color::labelSecondary().resolve(environment));
        message_->setPalette(messagePalette);
    }
}

void EmptyStateCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Color::ink().opacity(0.14).resolve(this), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({4, 4});
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked just inside the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
}

} // namespace pemmo
