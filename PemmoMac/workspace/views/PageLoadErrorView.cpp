#include "workspace/views/PageLoadErrorView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "ui/AccentButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/ViewEnvironment.h"
#include "workspace/PageLoadFailure.h"
#include "workspace/views/WorkspaceTintView.h"

namespace pemmo {

namespace {

// The wifi symbol on a disc of ink at 6 %.
class PageLoadErrorMark final : public QWidget {
public:
    explicit PageLoadErrorMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(48, 48);
        KitAccessibility::setName(this, QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::withOpacity(Color::labelPrimary().resolve(this), 0.06));
        p.drawEllipse(rect());
        Symbols::paint(p, QRectF(14, 14, 20, 20), QStringLiteral("wifi.exclamationmark"), FontWeight::Medium,
                       Color::labelSecondary().resolve(this));
    }
};

QFont errorFont(const QWidget* widget, int pixels, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

PageLoadErrorView::PageLoadErrorView(const QString& detail, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), retry_(std::move(retry)) {
    setFocusPolicy(Qt::StrongFocus);
    auto* stack = new QWidget(this);
    stack_ = stack;
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addWidget(new PageLoadErrorMark(stack), 0, Qt::AlignHCenter);

    title_ = new QLabel(pageLoadErrorTitle(), stack);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setFont(errorFont(this, 17, QFont::DemiBold));
    column->addWidget(title_);

    // The engine's description: never markup.
    detail_ = new QLabel(detail, stack);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setWordWrap(true);
    detail_->setFont(errorFont(this, 13, QFont::Normal));
    column->addWidget(detail_);

    column->addSpacing(4);
    button_ = new AccentButton(L10n::string(QStringLiteral("Try again")), QStringLiteral("arrow.clockwise"), false, false,
                               false, false, [this] { this->retry(); }, stack);
    column->addWidget(button_, 0, Qt::AlignHCenter);


    // Return is the default action wherever the focus is in the window while the overlay shows.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &PageLoadErrorView::retry);
    }

    const auto recolour = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Color::labelPrimary().resolve(this));
        title_->setPalette(palette);
        palette.setColor(QPalette::WindowText, Color::labelSecondary().resolve(this));
        detail_->setPalette(palette);
        QWidget::update();
    };
    recolour();
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, recolour);
}

QString PageLoadErrorView::title() const {
    return title_->text();
}

QString PageLoadErrorView::detail() const {
    return detail_->text();
}

void PageLoadErrorView::retry() {
    if (retry_) retry_();
}

void PageLoadErrorView::resizeEvent(QResizeEvent* event) {
    // Centred, at most 460 wide: the reason wraps onto as many lines as that width needs.
    QWidget::resizeEvent(event);
    const int w = std::min(460, width());
    const int h = stack_->layout()->heightForWidth(w);
    stack_->setGeometry((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
}

void PageLoadErrorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), workspaceCanvasColor().resolve(this));
}

void PageLoadErrorView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        retry();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PageLoadErrorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

} // namespace pemmo
