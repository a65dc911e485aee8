#include "companionviews/CompanionNotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "foundation/L10n.h"
#include "ui/IconButton.h"
#include "ui/InkText.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
constexpr int kNoticeMinHeight = 36;
constexpr int kNoticeMaxLines = 2;
} // namespace

CompanionNotice::CompanionNotice(QString text, QString symbol, std::function<void()> undo, std::function<void()> dismiss,
                                 QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("companionNotice"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumHeight(kNoticeMinHeight);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(10, 0, dismiss ? 2 : 10, 0);

    symbol_ = new SymbolIcon(std::move(symbol), 12, FontWeight::Medium, this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    label_ = inktext::label(text_, 12, FontWeight::Regular, inktext::Ink::primary, inktext::Face::reading, this);
    label_->setObjectName(QStringLiteral("companionNoticeText"));
    KitAccessibility::setName(label_, text_);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    label_->installEventFilter(this);

    if (undo) {
        undoLabel_ = inktext::label(L10n::string(QStringLiteral("Undo")), 12, FontWeight::Medium, inktext::Ink::accent,
                                    inktext::Face::reading);
        undoLabel_->setAlignment(Qt::AlignCenter);
        undoLabel_->setContentsMargins(6, 0, 6, 0);
        undoButton_ = new PemmoButton(std::move(undo), undoLabel_, this);
        undoButton_->setObjectName(QStringLiteral("companionNoticeUndo"));
        KitAccessibility::setName(undoButton_, L10n::string(QStringLiteral("Undo")));
        undoButton_->setMinimumHeight(28);
        row->addWidget(undoButton_, 0, Qt::AlignVCenter);
    }
    if (dismiss) {
        dismissButton_ = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 28,
                                        L10n::string(QStringLiteral("Dismiss")), std::move(dismiss), this);
        dismissButton_->setObjectName(QStringLiteral("companionNoticeDismiss"));
        row->addWidget(dismissButton_, 0, Qt::AlignVCenter);
    }
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &CompanionNotice::restyle);
    restyle();
}

int CompanionNotice::heightForWidth(int width) const {
    const QMargins margins = layout()->contentsMargins();
    int taken = margins.left() + margins.right() + symbol_->sizeHint().width() + 8;
    if (undoButton_) taken += undoButton_->sizeHint().width() + 8;
    if (dismissButton_) taken += dismissButton_->sizeHint().width() + 8;
    const int lines = qMax(1, int(inktext::elideToLines(text_, label_->font(), qMax(1, width - taken), kNoticeMaxLines)
                                       .count(u'\n')) + 1);
    const int textHeight = lines * QFontMetrics(label_->font()).lineSpacing();
    return qMax(kNoticeMinHeight, textHeight + 12);
}

void CompanionNotice::restyle() {
    symbol_->setForeground(Color::themeAccent());
    if (dismissButton_) dismissButton_->setTint(Color::ink().opacity(ViewEnvironment::of(this).increaseContrast() ? 0.9 : 0.76));
    inktext::restyle(this);
    fitText();
    updateGeometry();
    update();
}

void CompanionNotice::fitText() {
    const int width = label_->width();
    label_->setText(width > 0 ? inktext::elideToLines(text_, label_->font(), width, kNoticeMaxLines) : text_);
}

bool CompanionNotice::eventFilter(QObject* watched, QEvent* event) {
    // The cut follows the label's own width, known once the row has laid it out.
    if (watched == label_ && event->type() == QEvent::Resize) fitText();
    return QWidget::eventFilter(watched, event);
}

void CompanionNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Color::fromHex(ThemePalette::current().primaryHex);
    fill.setAlphaF(0.08f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, fill);
}

} // namespace pemmo
