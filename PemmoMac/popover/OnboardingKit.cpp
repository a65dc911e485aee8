#include "popover/OnboardingKit.h"
#include "ui/InkText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/PemmoButton.h"
#include "ui/Symbols.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::onboarding {

QString number(qint64 n) {
    return QLocale(L10n::language()).toString(n);
}

QLabel* wrappedLabel(const QString& text, qreal size, FontWeight weight, inktext::Ink ink, QWidget* parent,
                     const char* name) {
    QLabel* label = inktext::label(text, size, weight, ink, inktext::Face::reading, parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

QString filled(const char* key, const QStringList& arguments) {
    return L10n::format(L10n::string(QString::fromUtf8(key)), arguments);
}

InkSymbol::InkSymbol(QString symbol, qreal size, FontWeight weight, inktext::Ink ink, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), weight_(weight), ink_(ink) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void InkSymbol::setInk(inktext::Ink ink) {
    ink_ = ink;
    update();
}

QSize InkSymbol::sizeHint() const {
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void InkSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(rect()), symbol_, weight_, inktext::inkColor(ink_, this));
}

SmallSpinner::SmallSpinner(QWidget* parent) : QWidget(parent), turn_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toReal();
        update();
    });
}

bool SmallSpinner::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

void SmallSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!ViewEnvironment::of(this).reduceMotion()) turn_->start();
}

void SmallSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_->stop();
}

void SmallSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor faint = inktext::inkColor(inktext::Ink::secondary, this);
    faint.setAlphaF(faint.alphaF() * 0.25f);
    painter.setPen(QPen(faint, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(inktext::inkColor(inktext::Ink::secondary, this), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int((90 - angle_) * 16), -100 * 16);
}

QWidget* symbolLabel(const QString& symbol, const QString& text, qreal size, FontWeight weight, inktext::Ink ink,
                     bool wraps, QWidget* parent, int spacing) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(new InkSymbol(symbol, size, weight, ink, box), 0, wraps ? Qt::AlignTop : Qt::AlignVCenter);
    QLabel* label = inktext::label(text, size, weight, ink, inktext::Face::reading, box);
    label->setObjectName(QStringLiteral("symbolLabelText"));
    label->setWordWrap(wraps);
    row->addWidget(label, 1);
    return box;
}

QLabel* symbolLabelText(QWidget* symbolLabel) {
    return symbolLabel ? symbolLabel->findChild<QLabel*>(QStringLiteral("symbolLabelText")) : nullptr;
}

PemmoButton* textLink(const QString& text, qreal size, FontWeight weight, inktext::Ink ink, std::function<void()> action,
                      QWidget* parent) {
    QLabel* label = inktext::label(text, size, weight, ink, inktext::Face::reading);
    auto* button = new PemmoButton(std::move(action), label, parent);
    button->setText(text); // not drawn (the label is): read by checks and assistive technology
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

PemmoButton* softButton(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* button = new PemmoButton(std::move(action), title, parent);
    button->setButtonStyle(inktext::compactSoftStyle());
    return button;
}

void clearSection(QLayout* layout) {
    inktext::detachLayout(layout);
}

} // namespace pemmo::onboarding
