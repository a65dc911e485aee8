#include "commandbar/QuickComposerHeader.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/KitAccessibility.h"
#include "ui/SignalIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

QuickComposerHeader::QuickComposerHeader(QWidget* prompt, QWidget* controls, QWidget* actions, QWidget* context,
                                         QWidget* parent)
    : QWidget(parent), actions_(actions), context_(context) {
    setObjectName(QStringLiteral("composerHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 12, 18, 10);
    column->setSpacing(6);

    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("headerFirstRow"));
    first->setMinimumHeight(kFirstRowMinimum);
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    mark_ = new SignalIcon(22, false, false);
    mark_->setForeground(Color::themeAccent().resolve(this));
    KitAccessibility::setName(mark_, QString());
    mark_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    if (prompt) {
        // What the controls leave, however long the prompt's text.
        prompt->setSizePolicy(QSizePolicy::Ignored, prompt->sizePolicy().verticalPolicy());
        row->addWidget(prompt, 1);
    }
    if (controls) {
        controls->setSizePolicy(QSizePolicy::Fixed, controls->sizePolicy().verticalPolicy());
        row->addWidget(controls, 0, Qt::AlignVCenter);
    }
    column->addWidget(first);

    second_ = new QWidget;
    second_->setObjectName(QStringLiteral("headerSecondRow"));
    second_->setMinimumHeight(kSecondRowMinimum);
    // Its width is the header's: the arrangement adapts to it rather than widening the header.
    second_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid_ = new QGridLayout(second_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setColumnStretch(1, 1);
    column->addWidget(second_);
    place(false);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this,
            [this] { mark_->setForeground(Color::themeAccent().resolve(this)); });
}

bool QuickComposerHeader::fitsOneLine(int actionsWidth, int contextWidth, int available) {
    if (actionsWidth <= 0 || contextWidth <= 0) return true; // one piece alone always has its line
    return actionsWidth + kSecondRowSpacing + contextWidth <= available;
}

void QuickComposerHeader::place(bool wrapped) {
    if (placed_ && wrapped == wrapped_) return;
    placed_ = true;
    wrapped_ = wrapped;
    if (actions_) grid_->removeWidget(actions_);
    if (context_) grid_->removeWidget(context_);
    if (!wrapped) {
        grid_->setHorizontalSpacing(kSecondRowSpacing);
        grid_->setVerticalSpacing(0);
        if (actions_) grid_->addWidget(actions_, 0, 0, Qt::AlignVCenter | Qt::AlignLeft);
        if (context_) grid_->addWidget(context_, 0, 2, Qt::AlignVCenter | Qt::AlignRight);
    } else {
        grid_->setHorizontalSpacing(0);
        grid_->setVerticalSpacing(4);
        if (actions_) grid_->addWidget(actions_, 0, 0, 1, 3, Qt::AlignVCenter | Qt::AlignLeft);
        if (context_) grid_->addWidget(context_, 1, 2, Qt::AlignVCenter | Qt::AlignRight);
    }
    // The header's height changes with the arrangement: let the layouts above ask again.
    grid_->invalidate();
    second_->updateGeometry();
    updateGeometry();
}

void QuickComposerHeader::arrange() {
    // The pieces' layouts may still wait for a posted pass (chips just added): measure them now.
    // Activating a layout that is already in place does nothing, so a pass that finds everything
    // where it was asks for no further pass (this runs on every layout request the header gets).
    for (QWidget* piece : {actions_, context_})
        if (piece && !piece->isHidden() && piece->layout()) piece->layout()->activate();
    const auto visibleWidth = [](QWidget* w) {
        return w && !w->isHidden() ? std::max(w->sizeHint().width(), w->minimumWidth()) : 0;
    };
    const int available = width() - 36;
    if (available <= 0) return;
    place(!fitsOneLine(visibleWidth(actions_), visibleWidth(context_), available));
}

void QuickComposerHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool QuickComposerHeader::event(QEvent* event) {
    // A piece that grows or shrinks (chips appearing, a longer hint) may change what fits.
    if (event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::event(event);
}

} // namespace pemmo
